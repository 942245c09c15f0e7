// Extraction of a named session: entry by entry, raw or inflated, in 64 KiB chunks, with progress and cancel.
// A compressed entry is decoded whole between two file mappings where the platform maps them, and inflated chunk by
// chunk where it does not, or where the whole-buffer decoder rejects its data (zlib then words the error).
#include "archive/VexExeAppender.h"

#include "archive/ArchiveFormat.h"
#include "archive/SessionChain.h"
#include "base/Error.h"
#include "base/MulDiv.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

constexpr uint32_t kChunkSize = 65536;
constexpr size_t kInflateInput = 65536;

void ReadExactly(IReadStream& file, void* buffer, size_t count) {
    if (file.Read(buffer, count) != count)
        throw Exception("Stream read error");
}

// Sources of one entry's data, each confined to the entry's stored bytes. A file that ends too early raises
// "Stream read error"; data that does not fit the entry's sizes is reported as false, for the caller's message.
class EntrySource {
public:
    virtual ~EntrySource() = default;
    // Exactly count bytes, or false when the entry's data ends first.
    virtual bool Read(uint8_t* buffer, uint32_t count) = 0;
    // After the entry's last byte: whether its data ended exactly there, every stored byte used.
    virtual bool Finish() = 0;
};

// Raw entries hold as many stored bytes as they have bytes, which the caller checks first.
class RawSource : public EntrySource {
public:
    explicit RawSource(IReadStream& file) : file_(file) {}
    bool Read(uint8_t* buffer, uint32_t count) override {
        ReadExactly(file_, buffer, count);
        return true;
    }
    bool Finish() override { return true; }

private:
    IReadStream& file_;
};

// Reads ahead from the archive in blocks, so the caller repositions the archive once the entry is done. Stored
// sizes come from strangers: the stream may neither read beyond its entry nor stop short of it, and it counts only
// once zlib has reached its end, which also verifies its checksum.
class InflateSource : public EntrySource {
public:
    InflateSource(IReadStream& file, uint32_t storedSize) : file_(file), input_(kInflateInput), left_(storedSize) {
        if (inflateInit(&stream_) != Z_OK)
            throw Exception(ErrorText(Z_MEM_ERROR));
    }
    ~InflateSource() override { inflateEnd(&stream_); }

    bool Read(uint8_t* buffer, uint32_t count) override {
        stream_.next_out = buffer;
        stream_.avail_out = count;
        while (stream_.avail_out > 0) {
            if (ended_ || !Step())
                return false;
        }
        return true;
    }

    bool Finish() override {
        // One byte of room: a stream that still produces output is longer than its entry.
        uint8_t extra;
        while (!ended_) {
            stream_.next_out = &extra;
            stream_.avail_out = 1;
            if (!Step() || stream_.avail_out == 0)
                return false;
        }
        return stream_.avail_in == 0 && left_ == 0;
    }

private:
    // One inflate call, refilling the input from what is left of the entry; false once that is used up.
    bool Step() {
        if (stream_.avail_in == 0) {
            if (left_ == 0)
                return false;
            const size_t read = file_.Read(input_.data(), std::min<size_t>(input_.size(), left_));
            if (read == 0)
                throw Exception("Stream read error");
            left_ -= static_cast<uint32_t>(read);
            stream_.next_in = input_.data();
            stream_.avail_in = static_cast<uInt>(read);
        }
        const int result = inflate(&stream_, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            ended_ = true;
        else if (result != Z_OK)
            throw Exception(ErrorText(result));
        return true;
    }

    std::string ErrorText(int code) const { return stream_.msg ? stream_.msg : zError(code); }

    IReadStream& file_;
    std::vector<uint8_t> input_;
    uint32_t left_; // stored bytes not yet read from the archive
    bool ended_ = false;
    z_stream stream_{};
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// The entry's stored bytes decoded into its file, both mapped: true only when the stream is valid, fills the entry
// exactly and uses every stored byte. False leaves the archive's position and the file's written bytes as they were,
// for the chunk-by-chunk inflater (which the file's mapped length does not trouble: it writes every byte again).
bool DecodeMapped(IReadStream& archive, uint64_t dataStart, const EntryHeader& header, IWriteStream& file) {
    // Deflate makes at most 1032 bytes of one: an entry whose Size its stored bytes cannot reach is not worth a file
    // grown to that size.
    if (header.Size / 1032 > header.StoredSize)
        return false;
    const std::unique_ptr<IMappedView> input = archive.MapForReading(dataStart, header.StoredSize);
    if (!input)
        return false;
    const std::unique_ptr<IMappedView> output = file.MapForWriting(header.Size);
    if (!output)
        return false;
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        return false;
    size_t used = 0;
    size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.get(), input->Data(), header.StoredSize,
                                                                   output->Data(), header.Size, &used, &produced);
    return result == LIBDEFLATE_SUCCESS && used == header.StoredSize && produced == header.Size;
}

// Deletes a created file unless the entry completed.
class PartialFile {
public:
    PartialFile(IFileSystem& fileSystem, std::string path, std::unique_ptr<IWriteStream> stream)
        : fileSystem_(fileSystem), path_(std::move(path)), stream_(std::move(stream)) {}
    ~PartialFile() {
        if (stream_) {
            stream_.reset();
            fileSystem_.Delete(path_);
        }
    }
    IWriteStream& Stream() { return *stream_; }
    void Keep() { stream_.reset(); }

private:
    IFileSystem& fileSystem_;
    std::string path_;
    std::unique_ptr<IWriteStream> stream_;
};

} // namespace

TVexExeAppender::TVexExeAppender(IFileSystem& fileSystem) : fileSystem_(fileSystem) {}

bool TVexExeAppender::DoProgress() {
    bool cancel = false;
    if (OnProgress)
        OnProgress(*this, CurrentFileName, RoundedMulDiv(100, TotalDone, TotalSize), cancel);
    return cancel;
}

bool TVexExeAppender::DoFileProgress() {
    bool cancel = false;
    if (OnFileProgress)
        OnFileProgress(*this, CurrentFileName, RoundedMulDiv(100, FileDone, FileSize), cancel);
    return cancel;
}

void TVexExeAppender::Extract(const std::string& sessionName) {
    if (sessionName.size() > SessionNameMax)
        throw Exception("Session name too long");

    const std::string path = UseOwnExecutable ? fileSystem_.OwnExecutablePath() : SourceFile;
    const std::unique_ptr<IReadStream> archive = fileSystem_.OpenRead(path);
    if (!archive)
        throw Exception("Cannot open file " + path);

    std::optional<SessionTrailer> found;
    ForEachSession(*archive, ScanForTrailer, [&](const LocatedTrailer& located) {
        if (located.Trailer.SessionName != sessionName)
            return true;
        found = located.Trailer;
        return false;
    });
    if (!found)
        throw Exception("Session not found on extract from " + path);

    TotalSize = found->TotalSize;
    if (TotalSize == 0)
        return;
    TotalDone = 0;
    uint64_t position = found->DataOffset;
    archive->Seek(position);

    std::vector<uint8_t> chunk;
    uint64_t sizesSoFar = 0;
    for (int32_t index = 0; index < found->EntryCount; ++index) {
        uint8_t raw[EntryHeaderSize];
        ReadExactly(*archive, raw, sizeof raw);
        position += sizeof raw;
        if (!IsValidEntryHeader(raw))
            throw Exception("File prefix format error on extract from " + path);
        const EntryHeader header = ParseEntryHeader(raw);
        // A name with a directory in it could place the file anywhere, and a device name reaches a device.
        if (!IsPlainFileName(header.FileName))
            throw Exception("File prefix format error on extract from " + path);
        // The trailer's total bounds what the session may write, whatever its entries claim.
        sizesSoFar += header.Size;
        if (sizesSoFar > static_cast<uint64_t>(std::max(TotalSize, 0)))
            throw Exception("File prefix format error on extract from " + path);

        CurrentFileName = header.FileName;
        FileSize = static_cast<int32_t>(header.Size);
        CurrentFolder = header.Folder;
        if (DoProgress())
            return;

        bool skip = false;
        std::string directory = DestDir.empty() ? header.SourceDir : DestDir;
        if (OnExtractFile)
            OnExtractFile(*this, CurrentFileName, directory, skip);
        if (!directory.empty() && directory.back() != ':' && directory.back() != '\\')
            directory += '\\';

        if (skip) {
            position += header.StoredSize;
            archive->Seek(position);
        } else {
            // The inflater reads ahead, so the position is set from the header whether or not the entry completes.
            const bool abandoned = ExtractEntry(*archive, position, header, directory, chunk);
            position += header.StoredSize;
            archive->Seek(position);
            if (abandoned)
                return;
        }
        TotalDone = static_cast<int32_t>(static_cast<uint32_t>(TotalDone) + header.Size);
        if (DoProgress())
            return;
    }
}

bool TVexExeAppender::ExtractEntry(IReadStream& archive, uint64_t dataStart, const EntryHeader& header,
                                   const std::string& directory, std::vector<uint8_t>& chunk) {
    const std::string target = directory + CurrentFileName;
    const bool compressed = header.Size > RawStoreLimit;
    if (!compressed && header.StoredSize != header.Size)
        throw Exception("Extract error on " + target);
    std::unique_ptr<IWriteStream> created = fileSystem_.Create(target);
    if (!created)
        throw Exception("Cannot create file " + target);
    PartialFile file(fileSystem_, target, std::move(created));

    FileDone = 0;
    if (DoFileProgress())
        return true;

    if (compressed && DecodeMapped(archive, dataStart, header, file.Stream())) {
        // The same progress calls as chunk by chunk, each chunk being already in the file.
        uint32_t remaining = header.Size;
        while (remaining > 0) {
            const uint32_t length = std::min(remaining, kChunkSize);
            remaining -= length;
            FileDone = static_cast<int32_t>(static_cast<uint32_t>(FileDone) + length);
            if (DoFileProgress())
                return true;
        }
        file.Stream().SetLastWriteTime(header.FileTime);
        file.Keep();
        return false;
    }

    std::unique_ptr<EntrySource> source;
    if (compressed)
        source = std::make_unique<InflateSource>(archive, header.StoredSize);
    else
        source = std::make_unique<RawSource>(archive);

    chunk.resize(kChunkSize);
    uint32_t remaining = header.Size;
    while (remaining > 0) {
        const uint32_t length = std::min(remaining, kChunkSize);
        if (!source->Read(chunk.data(), length) || file.Stream().Write(chunk.data(), length) != length)
            throw Exception("Extract error on " + target);
        remaining -= length;
        FileDone = static_cast<int32_t>(static_cast<uint32_t>(FileDone) + length);
        if (DoFileProgress())
            return true;
    }
    if (!source->Finish())
        throw Exception("Extract error on " + target);
    source.reset();

    file.Stream().SetLastWriteTime(header.FileTime);
    file.Keep();
    return false;
}
