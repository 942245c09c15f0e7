// An IFileSystem that keeps files in memory, counts what the code under test does with them, and can be told to
// fail, so every failure path of the archive code runs deterministically without touching the disk.
#pragma once

#include "archive/FileSystem.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class MemoryFileSystem : public IFileSystem {
public:
    using Bytes = std::vector<uint8_t>;

    // Paths are compared as given: no separator mapping and case-sensitive, so tests see the exact paths built.
    void Put(const std::string& path, Bytes content);
    bool Has(const std::string& path) const;
    const Bytes& Content(const std::string& path) const; // the path must exist
    // The time set through SetLastWriteTime, or nothing when it was never set.
    std::optional<uint64_t> LastWriteTime(const std::string& path) const;
    std::vector<std::string> Paths() const;

    void SetOwnExecutablePath(const std::string& path) { ownExecutable_ = path; }
    // Create returns nullptr for this path.
    void FailCreate(const std::string& path) { failCreate_.insert(path); }
    // Write streams created from now on accept this many bytes in all, then report short writes.
    void LimitWrites(size_t bytes) { writeLimit_ = bytes; }
    // The bytes from..to-1 of this file cannot be read, as on a failing disk: a read stops before them and one
    // that starts among them returns 0. The file's size stays as it is.
    void FailReads(const std::string& path, uint64_t from, uint64_t to);
    // Streams opened from now on map what they are asked to, as the platforms' do, instead of refusing; a range
    // with unreadable bytes in it is refused, and a write limit that a file's growth would pass refuses it too.
    void AllowMapping() { mapping_ = true; }
    int OpenViews() const { return views_.open; }
    int ViewsMade() const { return views_.made; }
    // Bytes written through write streams, into any file.
    size_t StreamedBytes() const { return views_.streamed; }

    int OpenReadCalls() const { return openReadCalls_; }
    int OpenReadStreams() const { return openReadStreams_; }
    int OpenWriteStreams() const { return openWriteStreams_; }
    // Every Create and Delete call in order, also those that failed.
    const std::vector<std::string>& Created() const { return created_; }
    const std::vector<std::string>& Deleted() const { return deleted_; }

    std::unique_ptr<IReadStream> OpenRead(const std::string& path) override;
    std::unique_ptr<IWriteStream> Create(const std::string& path) override;
    // The archive code builds no file that it reads back, so memory holds none: refused as a read-only disk would.
    std::unique_ptr<IReadWriteStream> CreateNew(const std::string&) override {
        errno = EROFS;
        return nullptr;
    }
    // Like Windows, refuses to delete a file that is still open for writing.
    bool Delete(const std::string& path) override;
    std::string OwnExecutablePath() override { return ownExecutable_; }

    struct ViewCounts {
        int open = 0;
        int made = 0;
        size_t streamed = 0;
    };

    struct File {
        Bytes content;
        std::optional<uint64_t> lastWriteTime;
        uint64_t unreadableFrom = 0;
        uint64_t unreadableTo = 0;
        int writers = 0;
    };

private:
    std::map<std::string, std::shared_ptr<File>> files_;
    std::string ownExecutable_ = "C:\\Program Files\\Show\\show.exe";
    std::set<std::string> failCreate_;
    size_t writeLimit_ = SIZE_MAX;
    bool mapping_ = false;
    ViewCounts views_;
    int openReadCalls_ = 0;
    int openReadStreams_ = 0;
    int openWriteStreams_ = 0;
    std::vector<std::string> created_;
    std::vector<std::string> deleted_;
};
