// Packaged files for tests, written through the format's own serialisers plus zlib.
#include "ArchiveBuilder.h"

#include <zlib.h>

#include <stdexcept>

// The output depends only on size and seed, so a test can rebuild the expected bytes. Each byte
// takes four bits from the state after one multiply-and-add step.
Bytes SampleContent(size_t size, uint32_t seed) {
    Bytes content(size);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Sixteen distinct letters: compressible, yet far from a run of one byte.
        content[i] = static_cast<uint8_t>('a' + ((state >> 16) & 15));
    }
    return content;
}

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The buffer is sized by compressBound, which always suffices for compress2, and is then trimmed
// to the actual stream length. Any result other than Z_OK throws.
Bytes Compress(const Bytes& content) {
    uLongf length = compressBound(static_cast<uLong>(content.size()));
    Bytes stream(length);
    if (compress2(stream.data(), &length, content.data(), static_cast<uLong>(content.size()), Z_BEST_COMPRESSION) !=
        Z_OK)
        throw std::runtime_error("compress2 failed");
    stream.resize(length);
    return stream;
}

// Reads little-endian. at() throws out_of_range when the four bytes run past the end.
uint32_t GetU32(const Bytes& bytes, size_t offset) {
    return static_cast<uint32_t>(bytes.at(offset)) | static_cast<uint32_t>(bytes.at(offset + 1)) << 8 |
           static_cast<uint32_t>(bytes.at(offset + 2)) << 16 | static_cast<uint32_t>(bytes.at(offset + 3)) << 24;
}

void PutU32(Bytes& bytes, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(Bytes& bytes, size_t offset, uint16_t value) {
    bytes.at(offset) = static_cast<uint8_t>(value);
    bytes.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

// A filler pattern (i * 7 + 3, truncated to a byte), so the stub is not all zero.
ArchiveBuilder::ArchiveBuilder(size_t stubSize) : data_(stubSize) {
    for (size_t i = 0; i < stubSize; ++i)
        data_[i] = static_cast<uint8_t>(i * 7 + 3);
}

void ArchiveBuilder::BeginSession() {
    session_ = SessionTrailer{};
    // The first entry header of the session will start at this offset.
    session_.DataOffset = static_cast<uint32_t>(data_.size());
}

size_t ArchiveBuilder::AddEntry(const TestEntry& entry, const EntryAdjust& adjust) {
    EntryHeader header;
    header.FileName = entry.FileName;
    header.SourceDir = entry.SourceDir;
    header.Folder = entry.Folder;
    header.Size = static_cast<uint32_t>(entry.Content.size());
    header.FileTime = entry.FileTime;
    // Content larger than RawStoreLimit is stored compressed; content at or below it is stored
    // raw. Size is always the original length and StoredSize the length of the stored bytes, both
    // taken before adjust.
    Bytes stored = entry.Content.size() > RawStoreLimit ? Compress(entry.Content) : entry.Content;
    header.StoredSize = static_cast<uint32_t>(stored.size());
    if (adjust)
        adjust(header, stored);

    const size_t offset = data_.size();
    data_.resize(offset + EntryHeaderSize);
    FormatEntryHeader(header, data_.data() + offset);
    Append(stored);

    session_.EntryCount += 1;
    // Sums Size after adjust has run, so an adjusted header also changes the trailer total.
    session_.TotalSize += static_cast<int32_t>(header.Size);
    return offset;
}

size_t ArchiveBuilder::EndSession(const std::string& sessionName, const TrailerAdjust& adjust) {
    SessionTrailer trailer = session_;
    // Covers every byte from DataOffset to the trailer, including bytes a test appended between
    // entries.
    trailer.DataSize = static_cast<uint32_t>(data_.size() - trailer.DataOffset);
    trailer.SessionName = sessionName;
    trailer.InfoText = "made by the tests";
    if (adjust)
        adjust(trailer);
    const size_t offset = data_.size();
    data_.resize(offset + TrailerSize);
    FormatTrailer(trailer, data_.data() + offset);
    return offset;
}

size_t ArchiveBuilder::AddSession(const std::string& sessionName, const std::vector<TestEntry>& entries) {
    BeginSession();
    for (const TestEntry& entry : entries)
        AddEntry(entry);
    return EndSession(sessionName);
}

// The checksum covers the first EntryHeaderChecksummed bytes and is written in the four bytes
// right after them.
void ArchiveBuilder::ResealEntryHeader(size_t offset) {
    PutU32(data_, offset + EntryHeaderChecksummed, ArchiveChecksum(data_.data() + offset, EntryHeaderChecksummed));
}

void ArchiveBuilder::ResealTrailer(size_t offset) {
    PutU32(data_, offset + TrailerChecksummed, ArchiveChecksum(data_.data() + offset, TrailerChecksummed));
}
