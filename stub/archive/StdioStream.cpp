/*
 * Wraps a C library FILE in IReadWriteStream. The ownership flag decides whether ending the stream
 * closes the file or only flushes it, and the two factories differ only in that flag.
 */
#include "archive/StdioStream.h"

namespace {

class StdioStream : public IReadWriteStream {
public:
    StdioStream(std::FILE* file, bool owned) : file_(file), owned_(owned) {}
    ~StdioStream() override {
        if (file_ && owned_)
            std::fclose(file_);
    }
    StdioStream(const StdioStream&) = delete;
    StdioStream& operator=(const StdioStream&) = delete;

    int64_t SeekEnd() override { return SeekStdio(file_, 0, SEEK_END) == 0 ? TellStdio(file_) : -1; }
    bool Seek(uint64_t position) override { return SeekStdio(file_, static_cast<int64_t>(position), SEEK_SET) == 0; }
    size_t Read(void* buffer, size_t count) override { return std::fread(buffer, 1, count, file_); }
    size_t Write(const void* buffer, size_t count) override { return std::fwrite(buffer, 1, count, file_); }
    bool Flush() override { return std::fflush(file_) == 0; }
    // Clears file_ first so the destructor, which checks it, does not close the file a second
    // time. A borrowed file is only flushed and stays open for its owner.
    bool Close() override {
        std::FILE* file = file_;
        file_ = nullptr;
        return (owned_ ? std::fclose(file) : std::fflush(file)) == 0;
    }

private:
    std::FILE* file_;
    bool owned_;
};

} // namespace

std::unique_ptr<IReadWriteStream> OwnedStdioStream(std::FILE* file) {
    return std::make_unique<StdioStream>(file, true);
}

std::unique_ptr<IReadWriteStream> BorrowedStdioStream(std::FILE* file) {
    return std::make_unique<StdioStream>(file, false);
}
