// Crafts packaged files byte by byte for tests: a stub, sessions as the packer writes them, and hooks to bend any
// field or data byte so the reader's checks and failure paths can be reached.
#pragma once

#include "archive/ArchiveFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A last-write time with a sub-second part (2022-06-16 around 03:46 UTC).
constexpr uint64_t kSampleFileTime = 133001000001234567ULL;

// Deterministic content that zlib compresses somewhat; seed makes entries differ.
Bytes SampleContent(size_t size, uint32_t seed = 1);
Bytes BytesOf(const std::string& text);
// One zlib stream at best compression, as the packer stores entries above RawStoreLimit.
Bytes Compress(const Bytes& content);

uint32_t GetU32(const Bytes& bytes, size_t offset);
void PutU32(Bytes& bytes, size_t offset, uint32_t value);
void PutU16(Bytes& bytes, size_t offset, uint16_t value);

struct TestEntry {
    TestEntry(std::string fileName, Bytes content, std::string folder = "", uint64_t fileTime = kSampleFileTime,
              std::string sourceDir = "")
        : FileName(std::move(fileName)), Content(std::move(content)), Folder(std::move(folder)), FileTime(fileTime),
          SourceDir(std::move(sourceDir)) {}
    std::string FileName;
    Bytes Content;
    std::string Folder;
    uint64_t FileTime;
    std::string SourceDir;
};

class ArchiveBuilder {
public:
    // May change the header (Size, StoredSize, ...) and the stored data before they are written.
    using EntryAdjust = std::function<void(EntryHeader& header, Bytes& stored)>;
    using TrailerAdjust = std::function<void(SessionTrailer& trailer)>;

    // The stub: stubSize bytes of filler that hold no trailer.
    explicit ArchiveBuilder(size_t stubSize = 4096);
    explicit ArchiveBuilder(Bytes stub) : data_(std::move(stub)) {}

    // The session starts at the current end.
    void BeginSession();
    // Writes an entry header and its data; returns the header's offset.
    size_t AddEntry(const TestEntry& entry, const EntryAdjust& adjust = {});
    // Writes the trailer with fields derived from the entries written since BeginSession (after their
    // adjustments); adjust may then change any of them. Returns the trailer's offset.
    size_t EndSession(const std::string& sessionName, const TrailerAdjust& adjust = {});
    // BeginSession, AddEntry for each, EndSession.
    size_t AddSession(const std::string& sessionName, const std::vector<TestEntry>& entries);

    void Append(const Bytes& bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
    // Recomputes the checksum after a test changed a header or trailer in place.
    void ResealEntryHeader(size_t offset);
    void ResealTrailer(size_t offset);

    Bytes& Data() { return data_; }
    size_t Size() const { return data_.size(); }

private:
    Bytes data_;
    SessionTrailer session_;
};
