// The resources of a Windows program (PE32 or PE32+): read as a tree of type, name and language, and written back
// as a new resource section, with the image's sizes and header checksum kept consistent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A resource type or name: a number, or a string (names are compared as stored).
struct ResourceName {
    bool isId = true;
    uint16_t id = 0;
    std::u16string text;

    static ResourceName Id(uint16_t value) { return {true, value, {}}; }
    static ResourceName Text(const std::u16string& value) { return {false, 0, value}; }
    // The directory's order: strings first, by their code units, then numbers ascending.
    bool operator<(const ResourceName& other) const;
    bool operator==(const ResourceName& other) const {
        return isId == other.isId && id == other.id && text == other.text;
    }
};

struct ResourceData {
    std::vector<uint8_t> bytes;
    uint32_t codePage = 0;
};

using ResourceLanguages = std::map<uint16_t, ResourceData>;
using ResourceNames = std::map<ResourceName, ResourceLanguages>;
using ResourceTree = std::map<ResourceName, ResourceNames>;

namespace ResourceType {
constexpr uint16_t Icon = 3;
constexpr uint16_t GroupIcon = 14;
constexpr uint16_t Version = 16;
} // namespace ResourceType

// A program image held in memory. Parse and every edit raise Exception naming what is wrong.
class PeImage {
public:
    explicit PeImage(std::vector<uint8_t> bytes);

    ResourceTree Resources() const;
    // Writes tree as a new section after the last one and points the resource directory at it. The old resource
    // section stays where it is, renamed, as code may hold addresses inside it; data after the last section (a
    // symbol table) moves behind the new one.
    void ReplaceResources(const ResourceTree& tree);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Where the header checksum sits, for a checksum over the file as finally written.
    size_t ChecksumOffset() const { return optionalAt_ + 64; }

private:
    struct Section {
        size_t headerAt;
        uint32_t virtualAddress;
        uint32_t virtualSize;
        uint32_t rawAt;
        uint32_t rawSize;
    };
    void ParseHeaders();
    // The file offset of count bytes at rva, inside one section's raw data; raises when they are not all there.
    size_t OffsetOf(uint32_t rva, size_t count) const;
    size_t DirectoryAt(int index) const;

    std::vector<uint8_t> bytes_;
    size_t peAt_ = 0;
    size_t optionalAt_ = 0;
    bool pe32Plus_ = false;
    uint32_t sectionAlignment_ = 0;
    uint32_t fileAlignment_ = 0;
    std::vector<Section> sections_;
};

// The standard PE checksum, fed in pieces: the 32-bit sums of 16-bit words with their carries folded, plus the
// length. The 4 bytes at the checksum's own offset count as zero.
class PeChecksum {
public:
    explicit PeChecksum(uint64_t checksumOffset) : skipAt_(checksumOffset) {}
    void Add(const uint8_t* data, size_t count);
    uint32_t Final() const;

private:
    uint64_t skipAt_;
    uint64_t position_ = 0;
    uint64_t sum_ = 0;
    int pendingByte_ = -1;
};
