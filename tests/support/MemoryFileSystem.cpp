// In-memory files for the tests; streams keep their file alive, so a replaced or deleted file never dangles.
#include "MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

class MemoryReadStream : public IReadStream {
public:
    MemoryReadStream(std::shared_ptr<MemoryFileSystem::File> file, int& openCount)
        : file_(std::move(file)), openCount_(openCount) {
        ++openCount_;
    }
    ~MemoryReadStream() override { --openCount_; }

    uint64_t Size() override { return file_->content.size(); }
    void Seek(uint64_t position) override { position_ = position; }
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

private:
    std::shared_ptr<MemoryFileSystem::File> file_;
    int& openCount_;
    uint64_t position_ = 0;
};

class MemoryWriteStream : public IWriteStream {
public:
    MemoryWriteStream(std::shared_ptr<MemoryFileSystem::File> file, int& openCount, size_t limit)
        : file_(std::move(file)), openCount_(openCount), limit_(limit) {
        ++openCount_;
        ++file_->writers;
    }
    ~MemoryWriteStream() override {
        --file_->writers;
        --openCount_;
    }

    size_t Write(const void* buffer, size_t count) override {
        const size_t n = std::min(count, limit_ - written_);
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        file_->content.insert(file_->content.end(), bytes, bytes + n);
        written_ += n;
        return n;
    }
    bool SetLastWriteTime(uint64_t fileTime) override {
        file_->lastWriteTime = fileTime;
        return true;
    }

private:
    std::shared_ptr<MemoryFileSystem::File> file_;
    int& openCount_;
    size_t limit_;
    size_t written_ = 0;
};

} // namespace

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
    return std::make_unique<MemoryReadStream>(it->second, openReadStreams_);
}

std::unique_ptr<IWriteStream> MemoryFileSystem::Create(const std::string& path) {
    created_.push_back(path);
    if (failCreate_.count(path) != 0)
        return nullptr;
    const auto it = files_.find(path);
    if (it != files_.end() && it->second->writers > 0)
        return nullptr; // the file is already open for writing
    auto file = std::make_shared<File>();
    files_[path] = file;
    return std::make_unique<MemoryWriteStream>(file, openWriteStreams_, writeLimit_);
}

bool MemoryFileSystem::Delete(const std::string& path) {
    deleted_.push_back(path);
    const auto it = files_.find(path);
    if (it == files_.end() || it->second->writers > 0)
        return false;
    files_.erase(it);
    return true;
}
