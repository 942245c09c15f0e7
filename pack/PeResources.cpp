// Every offset and count in a program image is checked against the image before it is followed: the packer reads
// whatever file it is given as the stub. The resource section is laid out as linkers do: directory tables, data
// entries, name strings, then the data, each piece 8-byte aligned.
#include "PeResources.h"

#include "base/Error.h"

#include <algorithm>
#include <functional>

namespace {

using PeImageDataLookup = std::function<size_t(uint32_t rva, size_t count)>;

constexpr size_t kSectionHeaderSize = 40;
constexpr int kCertificateDirectory = 4;
constexpr int kResourceDirectory = 2;
constexpr int kDebugDirectory = 6;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
// Directories may share tables, so the walk is bounded by what it visits, not by the file's size alone.
constexpr size_t kMaxEntriesVisited = 1 << 16;
// Shared data is copied once per entry that names it; a program's resources are far smaller than this.
constexpr size_t kMaxResourceBytes = 64 << 20;
constexpr uint32_t kSectionFlags = 0x40000040u; // initialized data, readable

uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

size_t Align8(size_t value) {
    return (value + 7) & ~size_t{7};
}

[[noreturn]] void Damaged(const std::string& what) {
    throw Exception("The stub is not a valid Windows program: " + what);
}

// Reads one resource directory level by level; base and limit bound the section.
class DirectoryReader {
public:
    DirectoryReader(const std::vector<uint8_t>& bytes, size_t base, size_t limit, const PeImageDataLookup& lookup)
        // Never past the file, and never below the directory's start, whatever the headers say.
        : bytes_(bytes), base_(base), limit_(std::max(base, std::min(limit, bytes.size()))), lookup_(lookup) {}

    ResourceTree Read() {
        ResourceTree tree;
        for (const Entry& type : Table(0)) {
            ResourceNames& names = tree[type.name];
            for (const Entry& name : Subtable(type)) {
                ResourceLanguages& languages = names[name.name];
                for (const Entry& language : Subtable(name)) {
                    if (!language.name.isId || language.subdirectory)
                        Damaged("a resource language is not a number with data");
                    languages[language.name.id] = Data(language.offset);
                }
            }
        }
        return tree;
    }

private:
    struct Entry {
        ResourceName name;
        bool subdirectory;
        uint32_t offset;
    };

    void Need(size_t offset, size_t count) const {
        if (offset > limit_ - base_ || count > limit_ - base_ - offset)
            Damaged("the resource directory runs past its section");
    }

    std::vector<Entry> Subtable(const Entry& entry) {
        if (!entry.subdirectory)
            Damaged("a resource type or name has data where a directory belongs");
        return Table(entry.offset);
    }

    std::vector<Entry> Table(uint32_t offset) {
        Need(offset, 16);
        const size_t count = size_t{Get16(bytes_, base_ + offset + 12)} + Get16(bytes_, base_ + offset + 14);
        visited_ += count;
        if (visited_ > kMaxEntriesVisited)
            Damaged("the resource directory has too many entries");
        Need(offset + 16, count * 8);
        std::vector<Entry> entries;
        for (size_t i = 0; i < count; ++i) {
            const size_t at = base_ + offset + 16 + i * 8;
            const uint32_t name = Get32(bytes_, at);
            const uint32_t target = Get32(bytes_, at + 4);
            Entry entry{ResourceName::Id(static_cast<uint16_t>(name)), (target & kSubdirectoryBit) != 0,
                        target & ~kSubdirectoryBit};
            if (name & kSubdirectoryBit)
                entry.name = ResourceName::Text(String(name & ~kSubdirectoryBit));
            else if (name > 0xFFFF)
                Damaged("a resource number is out of range");
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    std::u16string String(uint32_t offset) {
        Need(offset, 2);
        const size_t length = Get16(bytes_, base_ + offset);
        Need(offset + 2, length * 2);
        std::u16string text;
        for (size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(Get16(bytes_, base_ + offset + 2 + i * 2)));
        return text;
    }

    ResourceData Data(uint32_t offset) {
        Need(offset, 16);
        const uint32_t rva = Get32(bytes_, base_ + offset);
        const uint32_t size = Get32(bytes_, base_ + offset + 4);
        const size_t at = lookup_(rva, size);
        dataBytes_ += size;
        if (dataBytes_ > kMaxResourceBytes)
            Damaged("its resources add up to more than 64 MiB");
        ResourceData data;
        data.bytes.assign(bytes_.begin() + static_cast<ptrdiff_t>(at),
                          bytes_.begin() + static_cast<ptrdiff_t>(at + size));
        data.codePage = Get32(bytes_, base_ + offset + 8);
        return data;
    }

    const std::vector<uint8_t>& bytes_;
    size_t base_;
    size_t limit_;
    const PeImageDataLookup& lookup_;
    size_t visited_ = 0;
    size_t dataBytes_ = 0;
};

// The section's bytes for tree, its data entries addressed from sectionRva.
std::vector<uint8_t> LayOut(const ResourceTree& tree, uint32_t sectionRva) {
    // First pass: where every table, data entry, string and datum goes.
    size_t tables = 16 + 8 * tree.size();
    size_t dataEntries = 0;
    size_t strings = 0;
    auto countString = [&](const ResourceName& name) {
        if (!name.isId)
            strings += 2 + 2 * name.text.size();
    };
    for (const auto& [type, names] : tree) {
        countString(type);
        tables += 16 + 8 * names.size();
        for (const auto& [name, languages] : names) {
            countString(name);
            tables += 16 + 8 * languages.size();
            dataEntries += languages.size();
        }
    }
    const size_t dataEntriesAt = tables;
    const size_t stringsAt = dataEntriesAt + 16 * dataEntries;
    size_t dataAt = Align8(stringsAt + strings);
    size_t total = dataAt;
    for (const auto& [type, names] : tree)
        for (const auto& [name, languages] : names)
            for (const auto& [language, data] : languages)
                total = Align8(total + data.bytes.size());
    if (total > 0x7FFFFFFF)
        throw Exception("The program's resources would be too large");

    std::vector<uint8_t> out(total, 0);
    size_t nextTable = 0;
    size_t nextDataEntry = dataEntriesAt;
    size_t nextString = stringsAt;
    auto writeName = [&](size_t at, const ResourceName& name) {
        if (name.isId) {
            Put32(out, at, name.id);
            return;
        }
        Put32(out, at, static_cast<uint32_t>(nextString) | kSubdirectoryBit);
        Put16(out, nextString, static_cast<uint32_t>(name.text.size()));
        for (size_t i = 0; i < name.text.size(); ++i)
            Put16(out, nextString + 2 + 2 * i, name.text[i]);
        nextString += 2 + 2 * name.text.size();
    };
    // Tables breadth first: the root, every type's table, then every name's.
    auto openTable = [&](size_t named, size_t ids) {
        const size_t at = nextTable;
        Put16(out, at + 12, static_cast<uint32_t>(named));
        Put16(out, at + 14, static_cast<uint32_t>(ids));
        nextTable += 16 + 8 * (named + ids);
        return at + 16;
    };
    auto namedCount = [](const auto& map) {
        return static_cast<size_t>(
            std::count_if(map.begin(), map.end(), [](const auto& item) { return !item.first.isId; }));
    };

    size_t rootEntry = openTable(namedCount(tree), tree.size() - namedCount(tree));
    std::vector<size_t> typeEntryAt;
    for (size_t i = 0; i < tree.size(); ++i, rootEntry += 8)
        typeEntryAt.push_back(rootEntry);
    size_t index = 0;
    std::vector<std::pair<size_t, const ResourceLanguages*>> nameEntries;
    for (const auto& [type, names] : tree) {
        const size_t entryAt = typeEntryAt[index++];
        writeName(entryAt, type);
        Put32(out, entryAt + 4, static_cast<uint32_t>(nextTable) | kSubdirectoryBit);
        size_t nameEntry = openTable(namedCount(names), names.size() - namedCount(names));
        for (const auto& [name, languages] : names) {
            writeName(nameEntry, name);
            nameEntries.emplace_back(nameEntry, &languages);
            nameEntry += 8;
        }
    }
    for (const auto& [entryAt, languages] : nameEntries) {
        Put32(out, entryAt + 4, static_cast<uint32_t>(nextTable) | kSubdirectoryBit);
        size_t languageEntry = openTable(0, languages->size());
        for (const auto& [language, data] : *languages) {
            Put32(out, languageEntry, language);
            Put32(out, languageEntry + 4, static_cast<uint32_t>(nextDataEntry));
            Put32(out, nextDataEntry, sectionRva + static_cast<uint32_t>(dataAt));
            Put32(out, nextDataEntry + 4, static_cast<uint32_t>(data.bytes.size()));
            Put32(out, nextDataEntry + 8, data.codePage);
            std::copy(data.bytes.begin(), data.bytes.end(), out.begin() + static_cast<ptrdiff_t>(dataAt));
            dataAt = Align8(dataAt + data.bytes.size());
            nextDataEntry += 16;
            languageEntry += 8;
        }
    }
    return out;
}

} // namespace

bool ResourceName::operator<(const ResourceName& other) const {
    if (isId != other.isId)
        return !isId;
    return isId ? id < other.id : text < other.text;
}

PeImage::PeImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    ParseHeaders();
}

void PeImage::ParseHeaders() {
    const std::vector<uint8_t>& b = bytes_;
    if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z')
        Damaged("no MZ header");
    peAt_ = Get32(b, 0x3C);
    if (peAt_ > b.size() || b.size() - peAt_ < 24 || Get32(b, peAt_) != 0x00004550)
        Damaged("no PE header");
    const size_t sectionCount = Get16(b, peAt_ + 6);
    const size_t optionalSize = Get16(b, peAt_ + 20);
    optionalAt_ = peAt_ + 24;
    if (optionalSize < 96 || b.size() - optionalAt_ < optionalSize)
        Damaged("its optional header is cut short");
    const uint16_t magic = Get16(b, optionalAt_);
    if (magic != 0x10B && magic != 0x20B)
        Damaged("its optional header is neither PE32 nor PE32+");
    pe32Plus_ = magic == 0x20B;
    if (pe32Plus_ && optionalSize < 112)
        Damaged("its optional header is cut short");
    sectionAlignment_ = Get32(b, optionalAt_ + 32);
    fileAlignment_ = Get32(b, optionalAt_ + 36);
    if (fileAlignment_ == 0 || sectionAlignment_ == 0 || fileAlignment_ > 0x10000 || sectionAlignment_ > 0x10000000)
        Damaged("its alignments are out of range");
    const size_t tableAt = optionalAt_ + optionalSize;
    if (sectionCount > 96 || (b.size() - tableAt) / kSectionHeaderSize < sectionCount)
        Damaged("its section table is cut short");
    for (size_t i = 0; i < sectionCount; ++i) {
        const size_t at = tableAt + i * kSectionHeaderSize;
        sections_.push_back({at, Get32(b, at + 12), Get32(b, at + 8), Get32(b, at + 20), Get32(b, at + 16)});
    }
}

size_t PeImage::DirectoryAt(int index) const {
    const size_t countAt = optionalAt_ + (pe32Plus_ ? 108 : 92);
    const size_t directoriesAt = countAt + 4;
    const size_t optionalSize = Get16(bytes_, peAt_ + 20);
    const size_t fitting = (optionalAt_ + optionalSize - directoriesAt) / 8;
    if (static_cast<size_t>(index) >= std::min<size_t>(Get32(bytes_, countAt), fitting))
        return 0;
    return directoriesAt + static_cast<size_t>(index) * 8;
}

size_t PeImage::OffsetOf(uint32_t rva, size_t count) const {
    for (const Section& section : sections_) {
        if (rva < section.virtualAddress)
            continue;
        const uint64_t inSection = rva - section.virtualAddress;
        if (inSection + count > section.rawSize || uint64_t{section.rawAt} + section.rawSize > bytes_.size())
            continue;
        return static_cast<size_t>(section.rawAt + inSection);
    }
    Damaged("an address points outside its sections' data");
}

ResourceTree PeImage::Resources() const {
    const size_t directory = DirectoryAt(kResourceDirectory);
    if (directory == 0 || Get32(bytes_, directory) == 0)
        return {};
    const uint32_t rva = Get32(bytes_, directory);
    const size_t base = OffsetOf(rva, 16);
    // The directory may use all of its section from its start on, whatever size the header gives it.
    size_t limit = base + 16;
    for (const Section& section : sections_)
        if (section.rawAt <= base && base < uint64_t{section.rawAt} + section.rawSize)
            limit = static_cast<size_t>(std::min<uint64_t>(uint64_t{section.rawAt} + section.rawSize, bytes_.size()));
    const PeImageDataLookup lookup = [this](uint32_t dataRva, size_t count) { return OffsetOf(dataRva, count); };
    return DirectoryReader(bytes_, base, limit, lookup).Read();
}

void PeImage::ReplaceResources(const ResourceTree& tree) {
    std::vector<uint8_t>& b = bytes_;
    const size_t directory = DirectoryAt(kResourceDirectory);
    if (directory == 0)
        Damaged("it has no resource directory entry");
    const size_t certificate = DirectoryAt(kCertificateDirectory);
    if (certificate != 0 && Get32(b, certificate) != 0)
        throw Exception("The stub is signed; change its resources before signing, never after");

    // The new section header goes behind the last one, into space the headers already reserve.
    const size_t tableEnd =
        sections_.empty() ? optionalAt_ + Get16(b, peAt_ + 20) : sections_.back().headerAt + kSectionHeaderSize;
    size_t firstRaw = Get32(b, optionalAt_ + 60);
    for (const Section& section : sections_)
        if (section.rawSize > 0)
            firstRaw = std::min<size_t>(firstRaw, section.rawAt);
    if (tableEnd + kSectionHeaderSize > std::min(firstRaw, b.size()) ||
        std::any_of(b.begin() + static_cast<ptrdiff_t>(tableEnd),
                    b.begin() + static_cast<ptrdiff_t>(tableEnd + kSectionHeaderSize),
                    [](uint8_t x) { return x != 0; }))
        throw Exception("The stub has no room for another section header, so its resources cannot be changed");

    uint64_t virtualEnd = 0;
    uint64_t rawEnd = firstRaw;
    for (const Section& section : sections_) {
        virtualEnd = std::max<uint64_t>(virtualEnd, uint64_t{section.virtualAddress} +
                                                        std::max(section.virtualSize, section.rawSize));
        rawEnd = std::max<uint64_t>(rawEnd, uint64_t{section.rawAt} + section.rawSize);
    }
    if (rawEnd > b.size())
        Damaged("its last section runs past the end of the file");
    const uint64_t newRva = AlignUp(virtualEnd, sectionAlignment_);
    std::vector<uint8_t> data = LayOut(tree, static_cast<uint32_t>(newRva));
    const uint64_t newRawAt = AlignUp(rawEnd, fileAlignment_);
    const uint64_t rawSize = AlignUp(data.size(), fileAlignment_);
    const uint64_t newImageSize = AlignUp(newRva + data.size(), sectionAlignment_);
    if (newImageSize > 0x7FFFFFFF || newRawAt + rawSize > 0x7FFFFFFF)
        throw Exception("The stub would grow too large");
    const uint64_t shift = newRawAt + rawSize - rawEnd;

    // File offsets behind the sections move with the data they point at.
    const uint32_t symbols = Get32(b, peAt_ + 12);
    if (symbols >= rawEnd)
        Put32(b, peAt_ + 12, static_cast<uint32_t>(symbols + shift));
    const size_t debug = DirectoryAt(kDebugDirectory);
    if (debug != 0 && Get32(b, debug) != 0) {
        const uint32_t size = Get32(b, debug + 4);
        const size_t at = OffsetOf(Get32(b, debug), size);
        for (size_t entry = at; entry + 28 <= at + size; entry += 28) {
            const uint32_t pointer = Get32(b, entry + 24);
            if (pointer >= rawEnd)
                Put32(b, entry + 24, static_cast<uint32_t>(pointer + shift));
        }
    }

    // The old section is left in place, under another name so that only one is called .rsrc.
    const uint32_t oldRva = Get32(b, directory);
    for (const Section& section : sections_) {
        if (oldRva != 0 && section.virtualAddress <= oldRva && oldRva < section.virtualAddress + section.virtualSize &&
            std::equal(b.begin() + static_cast<ptrdiff_t>(section.headerAt),
                       b.begin() + static_cast<ptrdiff_t>(section.headerAt + 6), ".rsrc\0"))
            b[section.headerAt + 5] = '0';
    }

    const size_t header = tableEnd;
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::copy(name, name + 8, b.begin() + static_cast<ptrdiff_t>(header));
    Put32(b, header + 8, static_cast<uint32_t>(data.size()));
    Put32(b, header + 12, static_cast<uint32_t>(newRva));
    Put32(b, header + 16, static_cast<uint32_t>(rawSize));
    Put32(b, header + 20, static_cast<uint32_t>(newRawAt));
    Put32(b, header + 36, kSectionFlags);
    Put16(b, peAt_ + 6, static_cast<uint32_t>(sections_.size() + 1));
    Put32(b, optionalAt_ + 8, Get32(b, optionalAt_ + 8) + static_cast<uint32_t>(rawSize));
    Put32(b, optionalAt_ + 56, static_cast<uint32_t>(newImageSize));
    Put32(b, directory, static_cast<uint32_t>(newRva));
    Put32(b, directory + 4, static_cast<uint32_t>(data.size()));

    data.resize(static_cast<size_t>(rawSize), 0);
    std::vector<uint8_t> tail(b.begin() + static_cast<ptrdiff_t>(rawEnd), b.end());
    b.resize(static_cast<size_t>(rawEnd));
    b.resize(static_cast<size_t>(newRawAt), 0);
    b.insert(b.end(), data.begin(), data.end());
    b.insert(b.end(), tail.begin(), tail.end());
    sections_.push_back({header, static_cast<uint32_t>(newRva), static_cast<uint32_t>(data.size()),
                         static_cast<uint32_t>(newRawAt), static_cast<uint32_t>(rawSize)});
    PeChecksum checksum(ChecksumOffset());
    checksum.Add(b.data(), b.size());
    Put32(b, ChecksumOffset(), checksum.Final());
}

void PeChecksum::Add(const uint8_t* data, size_t count) {
    for (size_t i = 0; i < count; ++i, ++position_) {
        const uint8_t byte = position_ >= skipAt_ && position_ < skipAt_ + 4 ? 0 : data[i];
        if (pendingByte_ < 0) {
            pendingByte_ = byte;
            continue;
        }
        sum_ += static_cast<uint32_t>(pendingByte_) | uint32_t{byte} << 8;
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
        pendingByte_ = -1;
    }
}

uint32_t PeChecksum::Final() const {
    uint64_t sum = sum_;
    if (pendingByte_ >= 0)
        sum += static_cast<uint32_t>(pendingByte_);
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + position_);
}
