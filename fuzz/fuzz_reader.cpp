// libFuzzer target for the session archive reader: the input is a whole packaged file, served from memory.
// Besides plain extraction, runs steered by the input skip, rename, cancel and fail, and invariants are checked:
// among them, every completed file is checked against its entry by a one-shot inflate of its own.
#include "archive/ArchiveFormat.h"
#include "archive/FileSystem.h"
#include "archive/SessionChain.h"
#include "archive/VexExeAppender.h"
#include "base/Error.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kPackagedPath = "C:\\Program Files\\Show\\show.exe";
// A hostile Size inflates from a few KB to gigabytes; bounding the output keeps every run short.
constexpr uint64_t kWriteBudget = 2u << 20;

[[noreturn]] void Violated(const char* what) {
    std::fprintf(stderr, "fuzz_reader: invariant violated: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what) {
    if (!condition)
        Violated(what);
}

// Decisions drawn from a hash of the whole input: any mutation, wherever it lands, also varies the skips, cancels
// and failures, while the same input always replays the same run.
class Control {
public:
    Control(const uint8_t* data, size_t size) {
        state_ = 0xCBF29CE484222325ULL; // FNV-1a
        for (size_t i = 0; i < size; ++i)
            state_ = (state_ ^ data[i]) * 0x100000001B3ULL;
    }
    bool Bit() {
        if (left_ == 0) {
            uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL); // splitmix64
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            bits_ = z ^ (z >> 31);
            left_ = 64;
        }
        --left_;
        const bool bit = bits_ & 1;
        bits_ >>= 1;
        return bit;
    }
    // Roughly one time in eight, so most runs get past the first entries.
    bool Rarely() {
        const bool first = Bit();
        const bool second = Bit();
        const bool third = Bit();
        return first && second && third;
    }
    unsigned Pick(unsigned bits) {
        unsigned value = 0;
        for (unsigned i = 0; i < bits; ++i)
            value = value << 1 | (Bit() ? 1u : 0u);
        return value;
    }

private:
    uint64_t state_;
    uint64_t bits_ = 0;
    unsigned left_ = 0;
};

// What happened to each file the reader created, in order of creation.
struct CreatedFile {
    std::string path;
    uint64_t headerAt = 0; // offset of the entry header it was created for
    uint64_t written = 0;
    uLong crc = 0;       // of the bytes written
    bool mapped = false; // grown to its size and mapped whole before anything was written
    bool open = true;
    bool timeSet = false;
    bool deleted = false;
};

// Where the last read of a stream started and how many bytes it gave.
struct ReadRecord {
    uint64_t position = 0;
    size_t count = 0;
};

// The names Windows opens as devices, stated independently of the reader's own test.
bool IsReservedDeviceName(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (base == device)
            return true;
    for (char digit = '1'; digit <= '9'; ++digit)
        if (base == std::string("COM") + digit || base == std::string("LPT") + digit)
            return true;
    return false;
}

class MemoryFileSystem;

// A view onto bytes that outlive it.
class BufferView : public IMappedView {
public:
    explicit BufferView(uint8_t* data) : data_(data) {}
    uint8_t* Data() override { return data_; }

private:
    uint8_t* data_;
};

// The input, optionally followed by zeros that make the file larger than the inputs libFuzzer generates.
class MemoryReadStream : public IReadStream {
public:
    MemoryReadStream(const uint8_t* data, size_t size, int& live, uint64_t zeros = 0, ReadRecord* record = nullptr)
        : data_(data), size_(size), zeros_(zeros), live_(live), record_(record) {
        ++live_;
    }
    ~MemoryReadStream() override { --live_; }
    uint64_t Size() override { return size_ + zeros_; }
    void Seek(uint64_t position) override { position_ = position; }
    size_t Read(void* buffer, size_t count) override {
        if (record_)
            *record_ = ReadRecord{position_, 0};
        if (position_ >= Size())
            return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, Size() - position_));
        auto* out = static_cast<uint8_t*>(buffer);
        const size_t fromData = position_ < size_ ? std::min<size_t>(n, size_ - position_) : 0;
        if (fromData > 0)
            std::memcpy(out, data_ + position_, fromData);
        std::memset(out + fromData, 0, n - fromData);
        position_ += n;
        if (record_)
            record_->count = n;
        return n;
    }
    // Within the input only, as a platform maps only what the file holds; the bytes are never written.
    std::unique_ptr<IMappedView> MapForReading(uint64_t offset, size_t count) override {
        if (!mapping_ || count == 0 || offset > size_ || count > size_ - offset)
            return nullptr;
        return std::make_unique<BufferView>(const_cast<uint8_t*>(data_ + offset));
    }
    void AllowMapping() { mapping_ = true; }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t zeros_;
    int& live_;
    ReadRecord* record_;
    uint64_t position_ = 0;
    bool mapping_ = false;
};

class MemoryFileSystem : public IFileSystem {
public:
    MemoryFileSystem(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Starts one Extract: the reader whose state the checks consult, a fresh output budget, and whether files map.
    void Begin(const TVexExeAppender* reader, bool failCreate, uint64_t budget, bool mapping) {
        reader_ = reader;
        failCreate_ = failCreate;
        budget_ = budget;
        mapping_ = mapping;
        written_ = 0;
        files_.clear();
    }

    // Whatever way Extract ended: nothing left open, and every file either completed or deleted.
    void End() {
        Check(liveReads_ == 0, "archive left open");
        for (const CreatedFile& file : files_) {
            Check(!file.open, "output file left open");
            Check(file.timeSet || file.deleted, "incomplete output file left behind");
        }
    }

    std::unique_ptr<IReadStream> OpenRead(const std::string& path) override {
        if (path != kPackagedPath)
            return nullptr;
        auto stream = std::make_unique<MemoryReadStream>(data_, size_, liveReads_, 0, &lastRead_);
        if (mapping_)
            stream->AllowMapping();
        return stream;
    }

    std::unique_ptr<IWriteStream> Create(const std::string& path) override;
    // The reader never builds a file that it reads back.
    std::unique_ptr<IReadWriteStream> CreateNew(const std::string&) override {
        errno = EROFS;
        return nullptr;
    }

    bool Delete(const std::string& path) override {
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
            if (it->path == path) {
                // An open file cannot be deleted on Windows, so the partial file would stay.
                Check(!it->open, "output file deleted while still open");
                it->deleted = true;
                return true;
            }
        }
        return true;
    }

    std::string OwnExecutablePath() override { return kPackagedPath; }

    CreatedFile* Open() {
        for (CreatedFile& file : files_)
            if (file.open)
                return &file;
        return nullptr;
    }

    // A file about to get its time is complete: its entry must hold exactly what was written, raw or as one whole
    // zlib stream that ends at its StoredSize and inflates to its Size.
    void CheckComplete(const CreatedFile& file) const {
        const EntryHeader header = ParseEntryHeader(data_ + file.headerAt);
        const uint64_t dataAt = file.headerAt + EntryHeaderSize;
        Check(dataAt + header.StoredSize <= size_, "completed entry's data runs past the end of the file");
        const uint8_t* stored = data_ + dataAt;
        if (header.Size <= RawStoreLimit) {
            Check(header.StoredSize == header.Size, "raw entry completed with a StoredSize other than its Size");
            Check(crc32(0, stored, header.Size) == file.crc, "raw entry's bytes differ from what was written");
            return;
        }
        std::vector<uint8_t> expected(header.Size + 1u);
        uLongf produced = static_cast<uLongf>(expected.size());
        uLong consumed = header.StoredSize;
        const int result = uncompress2(expected.data(), &produced, stored, &consumed);
        Check(result == Z_OK && produced == header.Size && consumed == header.StoredSize,
              "completed entry is not one zlib stream of exactly its sizes");
        Check(crc32(0, expected.data(), static_cast<uInt>(produced)) == file.crc,
              "inflated bytes differ from a one-shot inflate of the entry");
    }

private:
    friend class CountingWriteStream;

    const uint8_t* data_;
    size_t size_;
    int liveReads_ = 0;
    ReadRecord lastRead_;
    const TVexExeAppender* reader_ = nullptr;
    bool failCreate_ = false;
    uint64_t budget_ = 0;
    bool mapping_ = false;
    uint64_t written_ = 0; // by this Extract, in all files
    std::vector<CreatedFile> files_;
};

// Counts and discards what is written; a write beyond the budget fails as a full disk would.
class CountingWriteStream : public IWriteStream {
public:
    CountingWriteStream(MemoryFileSystem& fileSystem, size_t index) : fileSystem_(fileSystem), index_(index) {}
    ~CountingWriteStream() override { File().open = false; }

    // Into a mapped file, at the position the mapping left at its start: over its bytes, which are kept here.
    size_t Write(const void* buffer, size_t count) override {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, fileSystem_.budget_));
        fileSystem_.budget_ -= n;
        if (File().mapped) {
            Check(position_ + n <= mapped_.size(), "write beyond the mapped file's size");
            std::memcpy(mapped_.data() + position_, buffer, n);
            position_ += n;
            return n;
        }
        File().written += n;
        File().crc = crc32(File().crc, static_cast<const Bytef*>(buffer), static_cast<uInt>(n));
        AddToSession(n);
        return n;
    }

    bool SetLastWriteTime(uint64_t) override {
        const TVexExeAppender* reader = fileSystem_.reader_;
        Check(File().written == static_cast<uint32_t>(reader->FileSize), "time set on an incomplete file");
        if (File().mapped)
            File().crc = crc32(0, mapped_.data(), static_cast<uInt>(mapped_.size()));
        fileSystem_.CheckComplete(File());
        File().timeSet = true;
        return true;
    }

    // Growing the file counts as writing all of it; only the first call on a file that holds nothing yet.
    std::unique_ptr<IMappedView> MapForWriting(size_t count) override {
        Check(File().written == 0 && !File().mapped, "a file mapped after it was written");
        if (!fileSystem_.mapping_ || count == 0 || count > fileSystem_.budget_)
            return nullptr;
        fileSystem_.budget_ -= count;
        mapped_.assign(count, 0);
        File().mapped = true;
        File().written = count;
        AddToSession(count);
        return std::make_unique<BufferView>(mapped_.data());
    }

private:
    CreatedFile& File() { return fileSystem_.files_[index_]; }

    void AddToSession(uint64_t n) {
        fileSystem_.written_ += n;
        Check(fileSystem_.written_ <= static_cast<uint64_t>(std::max(fileSystem_.reader_->TotalSize, 0)),
              "session wrote more than its TotalSize");
    }

    MemoryFileSystem& fileSystem_;
    size_t index_;
    std::vector<uint8_t> mapped_;
    size_t position_ = 0;
};

std::unique_ptr<IWriteStream> MemoryFileSystem::Create(const std::string& path) {
    Check(reader_->TotalSize != 0, "file created for a session whose total size is 0");
    Check(Open() == nullptr, "two output files open at once");
    // Nothing is read between an entry's header and the creation of its file.
    Check(lastRead_.count == EntryHeaderSize && IsValidEntryHeader(data_ + lastRead_.position),
          "file created without its entry header just read");
    const std::string name = ParseEntryHeader(data_ + lastRead_.position).FileName;
    Check(IsPlainFileName(name) && !IsReservedDeviceName(name), "file created for an entry whose name is refused");
    if (failCreate_)
        return nullptr;
    files_.push_back(CreatedFile{path, lastRead_.position});
    return std::make_unique<CountingWriteStream>(*this, files_.size() - 1);
}

void RunExtract(MemoryFileSystem& fileSystem, TVexExeAppender& reader, const std::string& sessionName,
                bool failCreate = false, uint64_t budget = kWriteBudget, bool mapping = false) {
    fileSystem.Begin(&reader, failCreate, budget, mapping);
    try {
        reader.Extract(sessionName);
    } catch (const Exception&) {
        // Every failure of hostile input is an Exception; anything else escapes and is a finding.
    }
    fileSystem.End();
}

void ExtractPlain(MemoryFileSystem& fileSystem, bool scan) {
    TVexExeAppender reader(fileSystem);
    reader.UseOwnExecutable = false;
    reader.SourceFile = kPackagedPath;
    reader.ScanForTrailer = scan;
    reader.DestDir = "C:\\Temp\\out\\";
    RunExtract(fileSystem, reader, "Session1");
}

void ExtractSteered(MemoryFileSystem& fileSystem, Control& control) {
    static const char* const kDestDirs[] = {"", "C:\\Temp\\out\\", "C:\\Temp\\out", "D:"};
    static const std::string kOtherNames[] = {"Session2", "session1", std::string(SessionNameMax + 1, 'S'), ""};
    TVexExeAppender reader(fileSystem);
    reader.ScanForTrailer = control.Bit();
    reader.UseOwnExecutable = control.Bit();
    if (!reader.UseOwnExecutable)
        reader.SourceFile = control.Rarely() ? "C:\\missing.exe" : kPackagedPath;
    reader.DestDir = kDestDirs[control.Pick(2)];
    const std::string sessionName = control.Rarely() ? kOtherNames[control.Pick(2)] : "Session1";
    const bool failCreate = control.Rarely();
    // Now and then the disk fills up within the first chunk.
    const uint64_t budget = control.Rarely() ? control.Pick(8) : kWriteBudget;
    // Half the runs map the archive and the files, so that compressed entries are decoded whole.
    const bool mapping = control.Bit();

    // Progress is only ever reported for a session with something to extract, and within the current file.
    reader.OnProgress = [&](TVexExeAppender& sender, const std::string& fileName, int32_t, bool& cancel) {
        Check(sender.TotalSize != 0, "progress reported for a session whose total size is 0");
        Check(fileName == sender.CurrentFileName, "progress names another file");
        cancel = control.Rarely();
    };
    reader.OnFileProgress = [&](TVexExeAppender& sender, const std::string& fileName, int32_t percent, bool& cancel) {
        Check(fileName == sender.CurrentFileName, "file progress names another file");
        Check(static_cast<uint32_t>(sender.FileDone) <= static_cast<uint32_t>(sender.FileSize),
              "more bytes written than the entry holds");
        // A mapped file holds all its bytes before the first chunk is reported.
        const CreatedFile* open = fileSystem.Open();
        Check(open != nullptr && (open->mapped ? open->written >= static_cast<uint32_t>(sender.FileDone)
                                               : open->written == static_cast<uint32_t>(sender.FileDone)),
              "file progress disagrees with the bytes written");
        // A Size above 2^31 - 1 reads as a negative FileSize, and MulDiv follows its sign.
        Check(sender.FileSize < 0 || (percent >= -1 && percent <= 100), "file percent out of range");
        cancel = control.Rarely();
    };
    reader.OnExtractFile = [&](TVexExeAppender&, std::string& fileName, std::string& directory, bool& skip) {
        skip = control.Bit();
        if (control.Rarely())
            fileName = "renamed.bin";
        switch (control.Pick(2)) {
        case 0:
            directory.clear();
            break;
        case 1:
            directory = "E:";
            break;
        default:
            break;
        }
    };
    RunExtract(fileSystem, reader, sessionName, failCreate, budget, mapping);
}

// The chain walk must always move towards the start of the file and report only real, valid trailers.
void WalkSessions(const uint8_t* data, size_t size, bool scan) {
    int live = 0;
    MemoryReadStream file(data, size, live);
    Check(ArchiveAreaEnd(file) <= size, "archive area ends beyond the file");
    uint64_t previous = UINT64_MAX;
    try {
        ForEachSession(file, scan, [&](const LocatedTrailer& located) {
            Check(located.Offset < previous, "session chain does not move towards the start");
            Check(located.Offset + TrailerSize <= size, "trailer beyond the end of the file");
            Check(IsValidTrailer(data + located.Offset), "reported trailer is not valid");
            Check(ParseTrailer(data + located.Offset).DataOffset == located.Trailer.DataOffset,
                  "reported trailer differs from the bytes at its offset");
            previous = located.Offset;
            return true;
        });
    } catch (const Exception&) {
    }
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Recomputes the checksum of every trailer and entry header whose two magic numbers are in place, so mutations of
// sizes, offsets and counts reach the code behind the validity test.
void FixChecksums(uint8_t* data, size_t size) {
    struct Layout {
        size_t size;
        size_t checksummed;
    };
    for (const Layout layout :
         {Layout{TrailerSize, TrailerChecksummed}, Layout{EntryHeaderSize, EntryHeaderChecksummed}}) {
        for (size_t at = 0; at + layout.size <= size; ++at) {
            uint8_t* p = data + at;
            if (GetU32(p) != ArchiveMagic || GetU32(p + layout.checksummed + 4) != ArchiveEndMagic)
                continue;
            const uint32_t sum = ArchiveChecksum(p, layout.checksummed);
            for (int i = 0; i < 4; ++i)
                p[layout.checksummed + i] = static_cast<uint8_t>(sum >> (8 * i));
        }
    }
}

// The backwards scan reads in blocks of 64 KiB; zeros after the input put a block boundary inside it. Zeros never
// complete a trailer (its last byte is 0x8C), so the scan must find the same trailer with them as without.
void ScanAcrossBlocks(const uint8_t* data, size_t size, Control& control) {
    // Without the zeros, a file of up to 2048 bytes has only its last window tested, with them only windows in the
    // zeros. The long scan costs several times a whole run, so it runs one time in sixteen.
    if (size <= TrailerScanFloor || !control.Rarely() || !control.Bit())
        return;
    const uint64_t zeros = 64 * 1024 + TrailerSize - control.Pick(12);
    int live = 0;
    MemoryReadStream plain(data, size, live);
    MemoryReadStream padded(data, size, live, zeros);
    std::optional<LocatedTrailer> expected, found;
    try {
        expected = FindTrailer(plain, size, true);
        found = FindTrailer(padded, size + zeros, true);
    } catch (const Exception&) {
        Violated("scan of a file larger than 2048 bytes failed");
    }
    Check(expected.has_value() == found.has_value() && (!expected || expected->Offset == found->Offset),
          "scan result depends on where the block boundaries fall");
}

} // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// Mostly keeps the structures valid after a mutation; one time in four leaves broken checksums for the reader.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 4 != 0)
        FixChecksums(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryFileSystem fileSystem(data, size);
    ExtractPlain(fileSystem, true);
    ExtractPlain(fileSystem, false);
    Control control(data, size);
    for (int pass = 0; pass < 2; ++pass)
        ExtractSteered(fileSystem, control);
    WalkSessions(data, size, true);
    WalkSessions(data, size, false);
    ScanAcrossBlocks(data, size, control);
    return 0;
}
