// Writes the reader fuzzer's seed corpus: small packaged files (a fake stub, then one or more sessions), some of
// them bent just past the reader's limits so that mutations start at those edges.
// Usage: fuzz_make_seeds <directory>
#include "SessionWriter.h"
#include "archive/ArchiveFormat.h"
#include "base/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kStubSize = 2100;
constexpr uint64_t kFileTime = 0x01D9A5C3E0F4B000ULL; // a moment in 2023
constexpr uint32_t kPeOffset = 0x80;
constexpr uint32_t kSecurityEntry = kPeOffset + 24 + 96 + 4 * 8; // PE32 data directory 4

struct Entry {
    std::string name;
    std::string folder;
    std::string data;
};

struct Session {
    std::string name;
    std::vector<Entry> entries;
};

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

// "MZ" and filler that differs with variant. With pe, a PE32 header whose security directory the caller fills in
// once it knows where the certificate table lands.
std::vector<uint8_t> FakeStub(uint8_t variant, bool pe) {
    std::vector<uint8_t> stub(kStubSize);
    uint32_t state = 0x2545F491u ^ variant;
    for (uint8_t& b : stub) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 24);
    }
    stub[0] = 'M';
    stub[1] = 'Z';
    PutU32(&stub[0x3C], pe ? kPeOffset : 0);
    if (pe) {
        uint8_t* header = &stub[kPeOffset];
        std::memset(header, 0, 24 + 224);
        std::memcpy(header, "PE\0\0", 4);
        PutU16(header + 4, 0x14C);    // i386
        PutU16(header + 4 + 16, 224); // size of the optional header
        PutU16(header + 24, 0x10B);   // PE32
        PutU32(header + 24 + 92, 16); // data directories
    }
    return stub;
}

std::string Text(size_t size) {
    static const char kWords[] = "window sound movie frame cursor palette stage cast script ";
    std::string text;
    while (text.size() < size)
        text += kWords;
    text.resize(size);
    return text;
}

std::string Binary(size_t size, uint8_t seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 37 + seed) ^ (i >> 3));
    return data;
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0)
        throw Exception("Cannot write " + path);
}

std::vector<uint8_t> ReadAll(std::FILE* file) {
    std::vector<uint8_t> bytes;
    std::rewind(file);
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

// The stub and the sessions as the packaging tool lays them out, plus optional bytes after the last trailer.
std::vector<uint8_t> Packaged(const std::vector<uint8_t>& stub, const std::vector<Session>& sessions) {
    std::FILE* file = std::tmpfile();
    if (!file)
        throw Exception("Cannot create a temporary file");
    std::fwrite(stub.data(), 1, stub.size(), file);
    for (const Session& session : sessions) {
        SessionWriter writer(file);
        for (const Entry& entry : session.entries)
            writer.AddEntry(entry.name, entry.folder, kFileTime, entry.data);
        writer.Finish(session.name);
    }
    std::fflush(file);
    std::vector<uint8_t> bytes = ReadAll(file);
    std::fclose(file);
    return bytes;
}

// A signature appended the way signing tools do it: zeros up to an 8-byte boundary, then the certificate table,
// named by the stub's security directory.
void AppendCertificate(std::vector<uint8_t>& bytes) {
    while (bytes.size() % 8 != 0)
        bytes.push_back(0);
    const uint32_t tableOffset = static_cast<uint32_t>(bytes.size());
    uint8_t table[24] = {};
    PutU32(table, sizeof table); // dwLength
    PutU16(table + 4, 0x0200);   // revision 2
    PutU16(table + 6, 0x0002);   // PKCS#7 signed data
    std::memcpy(table + 8, "0\x82\x01\x00signature", 13);
    bytes.insert(bytes.end(), table, table + sizeof table);
    PutU32(&bytes[kSecurityEntry], tableOffset);
    PutU32(&bytes[kSecurityEntry + 4], sizeof table);
}

// Offset of the header of entry index in the session starting at dataOffset.
size_t EntryOffset(const std::vector<uint8_t>& bytes, size_t dataOffset, int index) {
    size_t at = dataOffset;
    for (int i = 0; i < index; ++i)
        at += EntryHeaderSize + ParseEntryHeader(&bytes[at]).StoredSize;
    return at;
}

// Rewrites a field of an entry header, or of the last trailer, with its checksum, as a careless or hostile writer
// would leave it.
void ResealEntry(std::vector<uint8_t>& bytes, size_t header) {
    PutU32(&bytes[header + EntryHeaderChecksummed], ArchiveChecksum(&bytes[header], EntryHeaderChecksummed));
}

void PatchEntry(std::vector<uint8_t>& bytes, size_t header, size_t field, uint32_t value) {
    PutU32(&bytes[header + field], value);
    ResealEntry(bytes, header);
}

void PatchLastTrailer(std::vector<uint8_t>& bytes, size_t field, uint32_t value) {
    const size_t trailer = bytes.size() - TrailerSize;
    PutU32(&bytes[trailer + field], value);
    PutU32(&bytes[trailer + TrailerChecksummed], ArchiveChecksum(&bytes[trailer], TrailerChecksummed));
}

constexpr size_t kSizeField = 772;
constexpr size_t kStoredSizeField = 776;
constexpr size_t kTotalSizeField = 20;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    try {
        const Entry empty{"empty.txt", "", ""};
        const Entry five{"five.txt", ".", "hello"};
        const Entry raw{"raw.bin", "", Binary(108, 7)};
        const Entry packed{"data.bin", "", Text(200)};

        Write(dir + "one-session.bin", Packaged(FakeStub(0x00, false), {{"Session1", {empty, five, raw, packed}}}));

        Write(dir + "two-sessions.bin",
              Packaged(FakeStub(0x5B, false),
                       {{"Session1", {{"notes.txt", "docs", Text(200)}, five}}, {"Session2", {raw}}}));

        std::vector<uint8_t> trailing =
            Packaged(FakeStub(0xA7, false),
                     {{"Session0", {{"tool.exe", "QTOOL.Viewer", Binary(200, 3)}}}, {"Session1", {empty, five}}});
        const std::string junk = "bytes appended after the last trailer";
        trailing.insert(trailing.end(), junk.begin(), junk.end());
        Write(dir + "trailing-bytes.bin", trailing);

        Write(dir + "empty-first-session.bin",
              Packaged(FakeStub(0xE3, false), {{"Session1", {}}, {"Session2", {five, packed}}}));

        std::vector<uint8_t> signedFile = Packaged(FakeStub(0x3D, true), {{"Session1", {raw, packed}}});
        AppendCertificate(signedFile);
        Write(dir + "signed.bin", signedFile);

        // A device name: the packer refuses one, so a name of the same length is written and changed afterwards.
        std::vector<uint8_t> device = Packaged(FakeStub(0x61, false), {{"Session1", {five, {"xul.txt", "", "x"}}}});
        const size_t deviceHeader = EntryOffset(device, kStubSize, 1);
        device[deviceHeader + 5] = 'n';
        ResealEntry(device, deviceHeader);
        Write(dir + "device-name.bin", device);

        // One byte more in the stream than Size declares, then a stream that lacks its checksum, each followed by
        // a good entry.
        std::vector<uint8_t> overlong =
            Packaged(FakeStub(0x72, false), {{"Session1", {packed, five, {"more.bin", ".", Text(300)}, five}}});
        PatchEntry(overlong, EntryOffset(overlong, kStubSize, 0), kSizeField, 199);
        const size_t more = EntryOffset(overlong, kStubSize, 2);
        const uint32_t moreStored = ParseEntryHeader(&overlong[more]).StoredSize;
        const auto checksumAt = overlong.begin() + static_cast<std::ptrdiff_t>(more + EntryHeaderSize + moreStored - 4);
        overlong.erase(checksumAt, checksumAt + 4);
        PatchEntry(overlong, more, kStoredSizeField, moreStored - 4);
        Write(dir + "stream-sizes.bin", overlong);

        // Entries that add up to one byte more than the trailer's TotalSize.
        std::vector<uint8_t> total = Packaged(FakeStub(0x83, false), {{"Session1", {five, raw, packed}}});
        PatchLastTrailer(total, kTotalSizeField, 5 + 108 + 200 - 1);
        Write(dir + "total-size-short.bin", total);
    } catch (const Exception& e) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
