// In-memory files for the tests; streams keep their file alive, so a replaced or deleted file never dangles.
#include "MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// A view straight onto a file's bytes, which stay where they are while it lives.
class MemoryView : public IMappedView {
public:
    // Sharing ownership of the File keeps the bytes alive after the map entry is replaced or
    // erased. open is decremented on destruction, while made only ever grows.
    MemoryView(std::shared_ptr<MemoryFileSystem::File> file, size_t offset, MemoryFileSystem::ViewCounts& counts)
        : file_(std::move(file)), offset_(offset), openCount_(counts.open) {
        ++openCount_;
        ++counts.made;
    }
    ~MemoryView() override { --openCount_; }
    uint8_t* Data() override { return file_->content.data() + offset_; }

private:
    std::shared_ptr<MemoryFileSystem::File> file_;
    size_t offset_;
    int& openCount_;
};

class MemoryReadStream : public IReadStream {
public:
    MemoryReadStream(std::shared_ptr<MemoryFileSystem::File> file, int& openCount,
                     MemoryFileSystem::ViewCounts* openViews)
        : file_(std::move(file)), openCount_(openCount), openViews_(openViews) {
        ++openCount_;
    }
    ~MemoryReadStream() override { --openCount_; }

    uint64_t Size() override { return file_->content.size(); }
    void Seek(uint64_t position) override { position_ = position; }
    // Reads stop at the start of the failing range. With content of 100 bytes and reads failing
    // from 40 to 60, a read at 30 for 50 bytes returns 10, a read at 45 returns 0, and a read at
    // 60 works normally.
    size_t Read(void* buffer, size_t count) override {
        uint64_t end = file_->content.size();
        if (position_ < file_->unreadableTo)
            end = std::min(end, std::max(position_, file_->unreadableFrom));
        if (position_ >= end)
            return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, end - position_));
        std::memcpy(buffer, file_->content.data() + position_, n);
        position_ += n;
        return n;
    }
    std::unique_ptr<IMappedView> MapForReading(uint64_t offset, size_t count) override {
        const uint64_t size = file_->content.size();
        // Refused when mapping is off, when count is zero, when the range falls outside the file
        // (checked as size - offset so the sum cannot overflow), or when it overlaps the failing
        // range.
        if (!openViews_ || count == 0 || offset > size || count > size - offset ||
            (offset < file_->unreadableTo && offset + count > file_->unreadableFrom))
            return nullptr;
        return std::make_unique<MemoryView>(file_, static_cast<size_t>(offset), *openViews_);
    }

private:
    std::shared_ptr<MemoryFileSystem::File> file_;
    int& openCount_;
    MemoryFileSystem::ViewCounts* openViews_; // null: no mapping
    uint64_t position_ = 0;
};

class MemoryWriteStream : public IWriteStream {
public:
    MemoryWriteStream(std::shared_ptr<MemoryFileSystem::File> file, int& openCount, size_t limit,
                      MemoryFileSystem::ViewCounts& counts, bool mapping)
        : file_(std::move(file)), openCount_(openCount), limit_(limit), counts_(counts), mapping_(mapping) {
        ++openCount_;
        // While writers is nonzero, Create and Delete refuse the path.
        ++file_->writers;
    }
    ~MemoryWriteStream() override {
        --file_->writers;
        --openCount_;
    }

    // At the stream's position, which a mapping leaves where it was: over the mapped bytes, then beyond them.
    size_t Write(const void* buffer, size_t count) override {
        // limit caps everything this stream writes, through both Write and MapForWriting. For
        // example, with a limit of 10 and 8 already written, a Write of 5 returns 2.
        const size_t n = std::min(count, limit_ - written_);
        Bytes& content = file_->content;
        // Content only grows here; writing over existing bytes never shrinks it.
        if (position_ + n > content.size())
            content.resize(position_ + n);
        std::memcpy(content.data() + position_, buffer, n);
        position_ += n;
        written_ += n;
        counts_.streamed += n;
        return n;
    }
    bool SetLastWriteTime(uint64_t fileTime) override {
        file_->lastWriteTime = fileTime;
        return true;
    }
    std::unique_ptr<IMappedView> MapForWriting(size_t count) override {
        if (!mapping_ || count == 0 || count > limit_ - written_)
            return nullptr;
        // Sets the file length to count, starting from offset 0, and counts those bytes toward the
        // limit.
        file_->content.resize(count);
        written_ += count;
        return std::make_unique<MemoryView>(file_, 0, counts_);
    }

private:
    using Bytes = MemoryFileSystem::Bytes;
    std::shared_ptr<MemoryFileSystem::File> file_;
    int& openCount_;
    size_t limit_;
    MemoryFileSystem::ViewCounts& counts_;
    bool mapping_;
    size_t written_ = 0;
    size_t position_ = 0;
};

} // namespace

// A fresh File replaces any existing one, so open streams keep the old bytes.
void MemoryFileSystem::Put(const std::string& path, Bytes content) {
    auto file = std::make_shared<File>();
    file->content = std::move(content);
    files_[path] = std::move(file);
}

bool MemoryFileSystem::Has(const std::string& path) const {
    return files_.count(path) != 0;
}

const MemoryFileSystem::Bytes& MemoryFileSystem::Content(const std::string& path) const {
    const auto it = files_.find(path);
    if (it == files_.end())
        throw std::logic_error("no file " + path);
    return it->second->content;
}

std::optional<uint64_t> MemoryFileSystem::LastWriteTime(const std::string& path) const {
    const auto it = files_.find(path);
    return it == files_.end() ? std::nullopt : it->second->lastWriteTime;
}

std::vector<std::string> MemoryFileSystem::Paths() const {
    std::vector<std::string> paths;
    for (const auto& entry : files_)
        paths.push_back(entry.first);
    return paths;
}

void MemoryFileSystem::FailReads(const std::string& path, uint64_t from, uint64_t to) {
    const auto it = files_.find(path);
    if (it == files_.end())
        throw std::logic_error("no file " + path);
    it->second->unreadableFrom = from;
    it->second->unreadableTo = to;
}

std::unique_ptr<IReadStream> MemoryFileSystem::OpenRead(const std::string& path) {
    ++openReadCalls_;
    const auto it = files_.find(path);
    if (it == files_.end())
        return nullptr;
    // With mapping off the stream gets null counts, and MapForReading then always returns null.
    return std::make_unique<MemoryReadStream>(it->second, openReadStreams_, mapping_ ? &views_ : nullptr);
}

std::unique_ptr<IWriteStream> MemoryFileSystem::Create(const std::string& path) {
    // Every attempt is recorded, including refused ones.
    created_.push_back(path);
    if (failCreate_.count(path) != 0)
        return nullptr;
    const auto it = files_.find(path);
    if (it != files_.end() && it->second->writers > 0)
        return nullptr; // the file is already open for writing
    // Replacing the map entry leaves existing read streams on the old File and its old content.
    auto file = std::make_shared<File>();
    files_[path] = file;
    return std::make_unique<MemoryWriteStream>(file, openWriteStreams_, writeLimit_, views_, mapping_);
}

bool MemoryFileSystem::Delete(const std::string& path) {
    // Every attempt is recorded, including refused ones.
    deleted_.push_back(path);
    const auto it = files_.find(path);
    if (it == files_.end() || it->second->writers > 0)
        return false;
    files_.erase(it);
    return true;
}
