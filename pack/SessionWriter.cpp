// Writes one session: each entry header goes out as a placeholder, the data follows (raw or deflated in chunks),
// and the header is patched once the stored size is known; the trailer closes the session.
#include "SessionWriter.h"

#include "ParallelDeflate.h"

#include "archive/FileSystem.h"
#include "base/Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Every size and offset in a packaged file is a non-negative int32, so the whole file stays below 2 GiB.
constexpr uint64_t kFileLimit = INT32_MAX;

// Joins errno's message with its number, for example "No space left on device (28)".
std::string SystemError(int code) {
    return std::string(std::strerror(code)) + " (" + std::to_string(code) + ")";
}

// Reads errno when it throws, so it must be called straight after the stream call that failed.
[[noreturn]] void WriteFailed() {
    throw Exception("Cannot write the packaged file: " + SystemError(errno));
}

// A zero count never reaches Write. A short write counts as a failure.
void WriteAll(IReadWriteStream& file, const void* data, size_t count) {
    if (count > 0 && file.Write(data, count) != count)
        WriteFailed();
}

void Reposition(IReadWriteStream& file, uint64_t position) {
    if (!file.Seek(position))
        WriteFailed();
}

[[noreturn]] void TooLarge() {
    throw Exception("The packaged file would reach 2 GiB");
}

// Writes the data of one entry from `start` on and keeps the whole file, trailer included, below the limit.
class DataSink {
public:
    DataSink(IReadWriteStream& file, uint64_t start) : file_(file), start_(start) {}
    // Checks before writing that everything up to this chunk, plus a trailer still to come, stays
    // within INT32_MAX. For example, with start_ at 2 000 000 000 this entry may add at most
    // INT32_MAX - 2 000 000 000 - TrailerSize bytes, header included.
    void Write(const void* data, size_t count) {
        if (start_ + written_ + count + TrailerSize > kFileLimit)
            TooLarge();
        WriteAll(file_, data, count);
        written_ += count;
    }
    uint64_t Written() const { return written_; }

private:
    IReadWriteStream& file_;
    uint64_t start_;
    uint64_t written_ = 0;
};

void ReadChunk(IReadStream& content, uint8_t* buffer, size_t count, const std::string& fileName) {
    if (content.Read(buffer, count) != count)
        throw Exception("Cannot read all of " + fileName + " (the file changed or a read failed)");
}

// Reads the whole entry into a stack buffer of RawStoreLimit bytes in one call. So size must not
// exceed RawStoreLimit, which AddEntry ensures.
void StoreRaw(IReadStream& content, uint32_t size, DataSink& sink, const std::string& fileName) {
    uint8_t buffer[RawStoreLimit];
    ReadChunk(content, buffer, size, fileName);
    sink.Write(buffer, size);
}

class MemoryReadStream : public IReadStream {
public:
    // Keeps a reference to data, so the string must outlive the stream, as it does inside
    // AddEntry.
    explicit MemoryReadStream(const std::string& data) : data_(data) {}
    uint64_t Size() override { return data_.size(); }
    void Seek(uint64_t position) override { position_ = position; }
    // Returns 0 at or past the end. Otherwise it copies what remains from position_, up to count
    // bytes.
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

SessionWriter::SessionWriter(IReadWriteStream& out, int level, unsigned threads)
    : out_(out), level_(level), threads_(threads) {
    Start();
}

SessionWriter::SessionWriter(std::FILE* out, int level, unsigned threads)
    : borrowed_(BorrowedStdioStream(out)), out_(*borrowed_), level_(level), threads_(threads) {
    Start();
}

// Both constructors end here. The level is checked before anything is written, and the session's
// data begins at the stream's current end, where the first entry header will go.
void SessionWriter::Start() {
    if (level_ < 1 || level_ > 9)
        throw Exception("Compression level must be 1 to 9, not " + std::to_string(level_));
    const int64_t end = out_.SeekEnd();
    if (end < 0)
        throw Exception("Cannot find the end of the packaged file: " + SystemError(errno));
    // Even a session with no entry must leave room for its trailer below the limit.
    if (static_cast<uint64_t>(end) + TrailerSize > kFileLimit)
        TooLarge();
    trailer_.DataOffset = static_cast<uint32_t>(end);
}

SessionWriter::~SessionWriter() = default;

void SessionWriter::AddEntry(const std::string& fileName, const std::string& folder, uint64_t fileTime,
                             IReadStream& content) {
    if (fileName.size() > EntryPathMax)
        throw Exception("File name too long (more than 255 characters): " + fileName);
    if (!IsPlainFileName(fileName))
        throw Exception("Not a plain file name: \"" + fileName + "\"");
    if (folder.size() > EntryPathMax)
        throw Exception("Folder name too long (more than 255 characters): " + folder);

    const uint64_t size = content.Size();
    // TotalSize is the sum of the sizes before compression. This test keeps it within int32 once
    // the entry is added.
    if (size > static_cast<uint64_t>(INT32_MAX - trailer_.TotalSize))
        throw Exception("The session's files would reach 2 GiB with " + fileName);
    // Reads content from its start, whatever the caller read from it before.
    content.Seek(0);

    // Each header follows the stored data of the entry before it, because DataOffset + DataSize
    // always points just past the last entry.
    const uint64_t headerAt = uint64_t{trailer_.DataOffset} + trailer_.DataSize;
    uint8_t header[EntryHeaderSize] = {};
    DataSink sink(out_, headerAt);
    Reposition(out_, headerAt);
    // The zeroed header reserves the space and is overwritten once StoredSize is known. Writing it
    // through the sink counts it against the file limit.
    sink.Write(header, sizeof header);

    const uint32_t entrySize = static_cast<uint32_t>(size);
    // before is the content total at the start of this entry. Progress reported during Compress is
    // before plus the input taken so far.
    const uint64_t before = contentDone_;
    if (entrySize <= RawStoreLimit) {
        StoreRaw(content, entrySize, sink, fileName);
    } else {
        // The deflater and its threads are made only for the first entry above RawStoreLimit and
        // are then reused. A session of small entries never starts them.
        if (!deflater_)
            deflater_ = std::make_unique<ParallelDeflater>(level_, threads_);
        deflater_->Compress(
            entrySize, [&](uint8_t* buffer, size_t count) { ReadChunk(content, buffer, count, fileName); },
            [&](const uint8_t* data, size_t count, uint64_t inputDone) {
                sink.Write(data, count);
                // Only increases are reported, so OnProgress never sees the count go back.
                if (OnProgress && before + inputDone > contentDone_) {
                    contentDone_ = before + inputDone;
                    OnProgress(contentDone_);
                }
            });
    }
    // Completes the report for entries stored raw, and for compressed ones whose last callback
    // fell short, without sending the same value twice.
    if (OnProgress && contentDone_ != before + entrySize)
        OnProgress(before + entrySize);
    contentDone_ = before + entrySize;
    // Written() includes the placeholder header, so it is subtracted to get the stored data alone.
    const uint64_t storedSize = sink.Written() - EntryHeaderSize;

    EntryHeader entry;
    entry.FileName = fileName;
    entry.Folder = folder;
    entry.Size = entrySize;
    entry.StoredSize = static_cast<uint32_t>(storedSize);
    entry.FileTime = fileTime;
    FormatEntryHeader(entry, header);
    // Seeks back to the placeholder and overwrites it. The next AddEntry or Finish seeks to its
    // own position, so the position left here does not matter.
    Reposition(out_, headerAt);
    WriteAll(out_, header, sizeof header);

    // DataSize grows by the header plus the stored data, which keeps DataOffset + DataSize
    // pointing at the next header or the trailer.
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
    // The trailer follows the last entry. With no entry it sits at DataOffset.
    Reposition(out_, uint64_t{trailer_.DataOffset} + trailer_.DataSize);
    WriteAll(out_, bytes, sizeof bytes);
    // The flush is checked so that a buffered write that fails only now still raises.
    if (!out_.Flush())
        WriteFailed();
}
