// Reads the bytes of a packaged file back into sessions for the tests, checking the layout rules on the way rather
// than trusting the counts that the writer put into the trailer.
#pragma once

#include "archive/ArchiveFormat.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that deflate cannot shrink much, different for each seed.
inline Bytes NoiseBytes(size_t size, uint32_t seed) {
    Bytes bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 23);
    }
    return bytes;
}

inline std::string AsText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct StoredEntry {
    uint64_t offset = 0; // of the entry header
    EntryHeader header;
    Bytes stored; // the StoredSize bytes after the header
};

struct StoredSession {
    uint64_t trailerOffset = 0;
    SessionTrailer trailer;
    std::vector<StoredEntry> entries;
};

// The session whose trailer ends at end: every header valid, entries back to back from DataOffset up to the trailer,
// DataSize and TotalSize as the entries add up.
inline StoredSession ParseSessionEndingAt(const Bytes& file, uint64_t end) {
    StoredSession session;
    if (end < TrailerSize || end > file.size()) {
        ADD_FAILURE() << "no room for a trailer ending at " << end;
        return session;
    }
    session.trailerOffset = end - TrailerSize;
    const uint8_t* trailer = file.data() + session.trailerOffset;
    EXPECT_TRUE(IsValidTrailer(trailer)) << "trailer at " << session.trailerOffset;
    session.trailer = ParseTrailer(trailer);

    uint64_t position = session.trailer.DataOffset;
    uint64_t totalSize = 0;
    for (int32_t i = 0; i < session.trailer.EntryCount; ++i) {
        if (position + EntryHeaderSize > session.trailerOffset) {
            ADD_FAILURE() << "entry " << i << " header runs into the trailer";
            return session;
        }
        StoredEntry entry;
        entry.offset = position;
        EXPECT_TRUE(IsValidEntryHeader(file.data() + position)) << "entry header at " << position;
        entry.header = ParseEntryHeader(file.data() + position);
        position += EntryHeaderSize;
        if (position + entry.header.StoredSize > session.trailerOffset) {
            ADD_FAILURE() << "entry " << i << " data runs into the trailer";
            return session;
        }
        entry.stored.assign(file.begin() + static_cast<std::ptrdiff_t>(position),
                            file.begin() + static_cast<std::ptrdiff_t>(position + entry.header.StoredSize));
        position += entry.header.StoredSize;
        totalSize += entry.header.Size;
        session.entries.push_back(std::move(entry));
    }
    EXPECT_EQ(position, session.trailerOffset) << "entries do not end where the trailer starts";
    EXPECT_EQ(uint64_t{session.trailer.DataOffset} + session.trailer.DataSize, session.trailerOffset);
    EXPECT_EQ(static_cast<uint64_t>(session.trailer.TotalSize), totalSize);
    return session;
}

// All sessions, first appended first, by following DataOffset back from the trailer that ends at end.
inline std::vector<StoredSession> ParseSessions(const Bytes& file, uint64_t end) {
    std::vector<StoredSession> sessions;
    while (end >= TrailerSize && IsValidTrailer(file.data() + end - TrailerSize)) {
        sessions.insert(sessions.begin(), ParseSessionEndingAt(file, end));
        const uint64_t previousEnd = sessions.front().trailer.DataOffset;
        if (previousEnd >= end)
            break;
        end = previousEnd;
    }
    return sessions;
}

// The content of an entry: raw up to RawStoreLimit bytes, otherwise exactly one zlib stream filling StoredSize.
inline Bytes EntryContent(const StoredEntry& entry) {
    if (entry.header.Size <= RawStoreLimit) {
        EXPECT_EQ(entry.header.StoredSize, entry.header.Size) << entry.header.FileName << " should be stored raw";
        return entry.stored;
    }
    Bytes content(entry.header.Size);
    uLongf contentSize = static_cast<uLongf>(content.size());
    uLong consumed = static_cast<uLong>(entry.stored.size());
    const int result = uncompress2(content.data(), &contentSize, entry.stored.data(), &consumed);
    EXPECT_EQ(result, Z_OK) << entry.header.FileName << " is not one complete zlib stream";
    EXPECT_EQ(contentSize, entry.header.Size) << entry.header.FileName;
    EXPECT_EQ(consumed, entry.stored.size()) << entry.header.FileName << " has bytes after its zlib stream";
    content.resize(contentSize);
    return content;
}
