// Locating sessions: where the archive area ends, the backwards trailer scan and the walk along the chain.
#include "archive/SessionChain.h"

#include "archive/FileSystem.h"
#include "base/Error.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kScanBlock = 64 * 1024;

void ReadAt(IReadStream& file, uint64_t position, void* buffer, size_t count) {
    file.Seek(position);
    if (file.Read(buffer, count) != count)
        throw Exception("Stream read error");
}

uint32_t U16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return U16(p) | U16(p + 2) << 16;
}

// File offset and size of the Authenticode certificate table named by a PE image's security directory, if any.
std::optional<std::pair<uint64_t, uint64_t>> CertificateTable(IReadStream& file, uint64_t fileSize) {
    uint8_t dos[64];
    if (fileSize < sizeof dos)
        return std::nullopt;
    file.Seek(0);
    if (file.Read(dos, sizeof dos) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z')
        return std::nullopt;
    const uint64_t peOffset = U32(dos + 0x3C);
    // Signature, file header and the optional header up to the end of a PE32+ data directory table.
    uint8_t pe[24 + 112 + 16 * 8];
    if (peOffset + sizeof pe > fileSize)
        return std::nullopt;
    file.Seek(peOffset);
    if (file.Read(pe, sizeof pe) != sizeof pe || std::memcmp(pe, "PE\0\0", 4) != 0)
        return std::nullopt;
    const uint32_t optionalSize = U16(pe + 4 + 16);
    const uint8_t* optional = pe + 24;
    size_t countAt, directoriesAt;
    switch (U16(optional)) {
    case 0x10B:
        countAt = 92, directoriesAt = 96;
        break;
    case 0x20B:
        countAt = 108, directoriesAt = 112;
        break;
    default:
        return std::nullopt;
    }
    constexpr unsigned kSecurity = 4;
    const size_t securityAt = directoriesAt + kSecurity * 8;
    if (U32(optional + countAt) <= kSecurity || optionalSize < securityAt + 8)
        return std::nullopt;
    const uint64_t tableOffset = U32(optional + securityAt);
    const uint64_t tableSize = U32(optional + securityAt + 4);
    if (tableOffset == 0 || tableSize == 0 || tableOffset + tableSize > fileSize)
        return std::nullopt;
    return std::make_pair(tableOffset, tableSize);
}

bool LooksLikeTrailer(const uint8_t* p) {
    return U32(p) == ArchiveMagic && IsValidTrailer(p);
}

} // namespace

uint64_t ArchiveAreaEnd(IReadStream& file) {
    const uint64_t size = file.Size();
    const auto table = CertificateTable(file, size);
    if (!table)
        return size;
    // Signing tools align the table to 8 bytes with zeros; a trailer never ends in a zero byte.
    uint64_t end = table->first;
    uint8_t padding[7];
    const size_t count = static_cast<size_t>(std::min<uint64_t>(end, sizeof padding));
    file.Seek(end - count);
    if (file.Read(padding, count) != count)
        return end;
    for (size_t i = count; i > 0 && padding[i - 1] == 0; --i)
        --end;
    return end;
}

std::optional<LocatedTrailer> FindTrailer(IReadStream& file, uint64_t windowEnd, bool scan) {
    if (windowEnd < TrailerSize)
        throw Exception("Stream read error");
    uint8_t window[TrailerSize];
    ReadAt(file, windowEnd - TrailerSize, window, sizeof window);
    if (IsValidTrailer(window))
        return LocatedTrailer{windowEnd - TrailerSize, ParseTrailer(window)};
    if (!scan || windowEnd <= TrailerScanFloor)
        return std::nullopt;

    // Same windows as moving back one byte at a time (the last one ends at the floor), read in blocks.
    const uint64_t lowestStart = TrailerScanFloor - TrailerSize;
    std::vector<uint8_t> block(kScanBlock + TrailerSize);
    uint64_t highestEnd = windowEnd - 1;
    while (highestEnd >= TrailerScanFloor) {
        const uint64_t blockEnd = highestEnd;
        const uint64_t blockStart =
            std::max<uint64_t>(lowestStart, blockEnd - std::min<uint64_t>(blockEnd, block.size()));
        const size_t length = static_cast<size_t>(blockEnd - blockStart);
        ReadAt(file, blockStart, block.data(), length);
        for (size_t end = length; end >= TrailerSize; --end) {
            const uint8_t* candidate = block.data() + end - TrailerSize;
            if (LooksLikeTrailer(candidate))
                return LocatedTrailer{blockStart + end - TrailerSize, ParseTrailer(candidate)};
        }
        if (blockStart == lowestStart)
            break;
        highestEnd = blockStart + TrailerSize - 1;
    }
    return std::nullopt;
}

void ForEachSession(IReadStream& file, bool scan, const std::function<bool(const LocatedTrailer&)>& visit) {
    auto located = FindTrailer(file, ArchiveAreaEnd(file), scan);
    while (located && visit(*located)) {
        const uint64_t previousEnd = located->Trailer.DataOffset;
        // Only ever towards the start of the file; equal offsets belong to a session without entries.
        if (previousEnd < TrailerSize || previousEnd > located->Offset)
            return;
        located = FindTrailer(file, previousEnd, scan);
    }
}
