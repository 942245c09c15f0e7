// Writes one session: each entry header goes out as a placeholder, the data follows (raw or deflated in chunks),
// and the header is patched once the stored size is known; the trailer closes the session.
#include "SessionWriter.h"

#include "app/Error.h"
#include "archive/FileSystem.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kChunkSize = 65536;
// Every size and offset in a packaged file is a non-negative int32, so the whole file stays below 2 GiB.
constexpr uint64_t kFileLimit = INT32_MAX;

// 64-bit positions, so that an existing file already past 2 GiB is reported rather than misread.
int64_t Tell(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

bool SeekTo(std::FILE* file, int64_t position, int origin) {
#ifdef _WIN32
    return _fseeki64(file, position, origin) == 0;
#else
    return fseeko(file, static_cast<off_t>(position), origin) == 0;
#endif
}

std::string SystemError(int code) {
    return std::string(std::strerror(code)) + " (" + std::to_string(code) + ")";
}

[[noreturn]] void WriteFailed() {
    throw Exception("Cannot write the packaged file: " + SystemError(errno));
}

void WriteAll(std::FILE* file, const void* data, size_t count) {
    if (count > 0 && std::fwrite(data, 1, count, file) != count)
        WriteFailed();
}

void Reposition(std::FILE* file, uint64_t position) {
    if (!SeekTo(file, static_cast<int64_t>(position), SEEK_SET))
        WriteFailed();
}

[[noreturn]] void TooLarge() {
    throw Exception("The packaged file would reach 2 GiB");
}

// Writes the data of one entry from `start` on and keeps the whole file, trailer included, below the limit.
class DataSink {
public:
    DataSink(std::FILE* file, uint64_t start) : file_(file), start_(start) {}
    void Write(const void* data, size_t count) {
        if (start_ + written_ + count + TrailerSize > kFileLimit)
            TooLarge();
        WriteAll(file_, data, count);
        written_ += count;
    }
    uint64_t Written() const { return written_; }

private:
    std::FILE* file_;
    uint64_t start_;
    uint64_t written_ = 0;
};

void ReadChunk(IReadStream& content, uint8_t* buffer, size_t count, const std::string& fileName) {
    if (content.Read(buffer, count) != count)
        throw Exception("Cannot read all of " + fileName + " (the file changed or a read failed)");
}

void StoreRaw(IReadStream& content, uint32_t size, DataSink& sink, const std::string& fileName) {
    uint8_t buffer[RawStoreLimit];
    ReadChunk(content, buffer, size, fileName);
    sink.Write(buffer, size);
}

class Deflater {
public:
    Deflater() {
        // Level 9 with the default window gives the 78 DA stream header.
        if (deflateInit(&stream_, Z_BEST_COMPRESSION) != Z_OK)
            throw Exception("Cannot start compression: out of memory");
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Feed(const uint8_t* data, size_t count, bool last, std::vector<uint8_t>& output, DataSink& sink) {
        stream_.next_in = const_cast<uint8_t*>(data);
        stream_.avail_in = static_cast<uInt>(count);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        // Output space left over means deflate has taken all input (and, when finishing, ended the stream).
        do {
            stream_.next_out = output.data();
            stream_.avail_out = static_cast<uInt>(output.size());
            if (deflate(&stream_, flush) == Z_STREAM_ERROR)
                throw Exception("Compression failed");
            sink.Write(output.data(), output.size() - stream_.avail_out);
        } while (stream_.avail_out == 0);
    }

private:
    z_stream stream_{};
};

void StoreDeflated(IReadStream& content, uint32_t size, DataSink& sink, const std::string& fileName) {
    std::vector<uint8_t> input(kChunkSize);
    std::vector<uint8_t> output(kChunkSize);
    Deflater deflater;
    uint32_t remaining = size;
    while (remaining > 0) {
        const size_t length = std::min<size_t>(remaining, kChunkSize);
        ReadChunk(content, input.data(), length, fileName);
        remaining -= static_cast<uint32_t>(length);
        deflater.Feed(input.data(), length, remaining == 0, output, sink);
    }
}

class MemoryReadStream : public IReadStream {
public:
    explicit MemoryReadStream(const std::string& data) : data_(data) {}
    uint64_t Size() override { return data_.size(); }
    void Seek(uint64_t position) override { position_ = position; }
    size_t Read(void* buffer, size_t count) override {
        if (position_ >= data_.size())
            return 0;
        const size_t n = std::min<size_t>(count, data_.size() - static_cast<size_t>(position_));
        std::memcpy(buffer, data_.data() + position_, n);
        position_ += n;
        return n;
    }

private:
    const std::string& data_;
    uint64_t position_ = 0;
};

} // namespace

SessionWriter::SessionWriter(std::FILE* out) : out_(out) {
    int64_t end = -1;
    if (SeekTo(out_, 0, SEEK_END))
        end = Tell(out_);
    if (end < 0)
        throw Exception("Cannot find the end of the packaged file: " + SystemError(errno));
    if (static_cast<uint64_t>(end) + TrailerSize > kFileLimit)
        TooLarge();
    trailer_.DataOffset = static_cast<uint32_t>(end);
}

void SessionWriter::AddEntry(const std::string& fileName, const std::string& folder, uint64_t fileTime,
                             IReadStream& content) {
    if (fileName.size() > EntryPathMax)
        throw Exception("File name too long (more than 255 characters): " + fileName);
    if (!IsPlainFileName(fileName))
        throw Exception("Not a plain file name: \"" + fileName + "\"");
    if (folder.size() > EntryPathMax)
        throw Exception("Folder name too long (more than 255 characters): " + folder);

    const uint64_t size = content.Size();
    if (size > static_cast<uint64_t>(INT32_MAX - trailer_.TotalSize))
        throw Exception("The session's files would reach 2 GiB with " + fileName);
    content.Seek(0);

    const uint64_t headerAt = uint64_t{trailer_.DataOffset} + trailer_.DataSize;
    uint8_t header[EntryHeaderSize] = {};
    DataSink sink(out_, headerAt);
    Reposition(out_, headerAt);
    sink.Write(header, sizeof header);

    const uint32_t entrySize = static_cast<uint32_t>(size);
    if (entrySize <= RawStoreLimit)
        StoreRaw(content, entrySize, sink, fileName);
    else
        StoreDeflated(content, entrySize, sink, fileName);
    const uint64_t storedSize = sink.Written() - EntryHeaderSize;

    EntryHeader entry;
    entry.FileName = fileName;
    entry.Folder = folder;
    entry.Size = entrySize;
    entry.StoredSize = static_cast<uint32_t>(storedSize);
    entry.FileTime = fileTime;
    FormatEntryHeader(entry, header);
    Reposition(out_, headerAt);
    WriteAll(out_, header, sizeof header);

    trailer_.DataSize += static_cast<uint32_t>(sink.Written());
    trailer_.EntryCount += 1;
    trailer_.TotalSize += static_cast<int32_t>(entrySize);
}

void SessionWriter::AddEntry(const std::string& fileName, const std::string& folder, uint64_t fileTime,
                             const std::string& data) {
    MemoryReadStream content(data);
    AddEntry(fileName, folder, fileTime, content);
}

void SessionWriter::Finish(const std::string& sessionName) {
    if (sessionName.size() > SessionNameMax)
        throw Exception("Session name too long");
    trailer_.SessionName = sessionName;
    uint8_t bytes[TrailerSize];
    FormatTrailer(trailer_, bytes);
    Reposition(out_, uint64_t{trailer_.DataOffset} + trailer_.DataSize);
    WriteAll(out_, bytes, sizeof bytes);
    if (std::fflush(out_) != 0)
        WriteFailed();
}
