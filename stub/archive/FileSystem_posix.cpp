// POSIX files for the native build (unit tests, fuzzing, the packaging tool). A backslash in a path is read as a
// directory separator, so Windows-style paths built by the reader work unchanged.
#include "archive/FileSystem.h"
#include "archive/StdioStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One read or write, started again while a signal interrupts it: what it moved, 0 on failure or at the end.
template <typename Call> size_t Retried(Call call) {
    // Repeats only for EINTR. Any other failure, and 0 at the end of the file, comes back as 0,
    // which ends TransferAll.
    for (;;) {
        const ssize_t n = call();
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
}

std::string NativePath(std::string path) {
    // Every backslash becomes a slash, so "dir\file" opens dir/file.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Owns the descriptor and closes it on destruction. Copying is deleted so that it is closed
// exactly once.
class PosixFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() { ::close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

class PosixView : public IMappedView {
public:
    // base and length describe the whole mapping, as munmap needs them. skip is how far into it
    // the requested offset lies.
    PosixView(void* base, size_t length, size_t skip) : base_(base), length_(length), skip_(skip) {}
    ~PosixView() override { ::munmap(base_, length_); }
    PosixView(const PosixView&) = delete;
    PosixView& operator=(const PosixView&) = delete;
    uint8_t* Data() override { return static_cast<uint8_t*>(base_) + skip_; }

private:
    void* base_;
    size_t length_;
    size_t skip_;
};

// count bytes from offset, mapped from the page that holds offset.
std::unique_ptr<IMappedView> MapFile(int fd, uint64_t offset, size_t count, int protection) {
    // mmap takes only page-aligned offsets. With 4096-byte pages, offset 10000 gives start 8192
    // and skip 1808. Then count + 1808 bytes are mapped, and Data() points 1808 bytes in.
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const uint64_t start = offset - offset % page;
    const size_t skip = static_cast<size_t>(offset - start);
    // A zero-length mapping cannot be made, and count + skip must not wrap size_t.
    if (count == 0 || count > SIZE_MAX - skip)
        return nullptr;
    // MAP_SHARED, so that stores through a writable view reach the file itself.
    void* base = ::mmap(nullptr, count + skip, protection, MAP_SHARED, fd, static_cast<off_t>(start));
    if (base == MAP_FAILED)
        return nullptr;
    return std::make_unique<PosixView>(base, count + skip, skip);
}

class PosixReadStream : public IReadStream {
public:
    explicit PosixReadStream(int fd) : file_(fd) {}
    uint64_t Size() override {
        struct stat st {};
        // A failed fstat reads as size 0, and MapForReading then refuses any range.
        return ::fstat(file_.Fd(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    void Seek(uint64_t position) override { ::lseek(file_.Fd(), static_cast<off_t>(position), SEEK_SET); }
    size_t Read(void* buffer, size_t count) override {
        return TransferAll(count, [&](size_t done) {
            return Retried([&] { return ::read(file_.Fd(), static_cast<char*>(buffer) + done, count - done); });
        });
    }
    // Pages beyond the end of the file would fault when read, so such a range is refused.
    std::unique_ptr<IMappedView> MapForReading(uint64_t offset, size_t count) override {
        const uint64_t size = Size();
        // Testing offset > size first keeps size - offset from wrapping. Example: with size 100,
        // offset 90 and count 20, count exceeds the 10 bytes left, so the range is refused.
        if (offset > size || count > size - offset)
            return nullptr;
        return MapFile(file_.Fd(), offset, count, PROT_READ);
    }

private:
    PosixFile file_;
};

class PosixWriteStream : public IWriteStream {
public:
    explicit PosixWriteStream(int fd) : file_(fd) {}
    size_t Write(const void* buffer, size_t count) override {
        return TransferAll(count, [&](size_t done) {
            return Retried([&] { return ::write(file_.Fd(), static_cast<const char*>(buffer) + done, count - done); });
        });
    }
    bool SetLastWriteTime(uint64_t fileTime) override {
        const int64_t nanos = FileTimeToUnixNanos(fileTime);
        int64_t seconds = nanos / 1000000000;
        // Integer division truncates toward zero, so a time before 1970 leaves a negative
        // remainder, which futimens rejects. Example: -1500000000 ns gives -1 s and -500000000,
        // corrected to -2 s and 500000000.
        int64_t rest = nanos % 1000000000;
        if (rest < 0) {
            --seconds;
            rest += 1000000000;
        }
        // times[0] is the access time, which UTIME_OMIT leaves unchanged. times[1] is the
        // modification time.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(rest)}};
        return ::futimens(file_.Fd(), times) == 0;
    }
    std::unique_ptr<IMappedView> MapForWriting(size_t count) override {
        // A zero count writes and maps nothing. The position is rewound whether or not the fill
        // succeeded.
        const bool filled = count > 0 && FillWithZeros(*this, count);
        ::lseek(file_.Fd(), 0, SEEK_SET);
        return filled ? MapFile(file_.Fd(), 0, count, PROT_READ | PROT_WRITE) : nullptr;
    }

private:
    PosixFile file_;
};

class PosixFileSystem : public IFileSystem {
public:
    std::unique_ptr<IReadStream> OpenRead(const std::string& path) override {
        const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat st {};
        // open succeeds on a directory for reading, so only regular files are kept.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<PosixReadStream>(fd);
    }
    std::unique_ptr<IWriteStream> Create(const std::string& path) override {
        // Read-write, not write-only, because a shared mapping with PROT_READ | PROT_WRITE needs a
        // descriptor open for reading as well.
        const int fd = ::open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return nullptr;
        return std::make_unique<PosixWriteStream>(fd);
    }
    std::unique_ptr<IReadWriteStream> CreateNew(const std::string& path) override {
        // O_EXCL makes open fail with EEXIST when the name is taken.
        const int fd = ::open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return nullptr;
        std::FILE* file = ::fdopen(fd, "w+b");
        // Once fdopen succeeds, the FILE owns the descriptor. Until then it is closed here.
        if (!file) {
            ::close(fd);
            return nullptr;
        }
        return OwnedStdioStream(file);
    }
    bool Delete(const std::string& path) override { return ::unlink(NativePath(path).c_str()) == 0; }
    std::string OwnExecutablePath() override {
        char buffer[PATH_MAX];
        // readlink adds no terminating null, so its count sets the string's length. On failure the
        // path is empty.
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
};

} // namespace

std::optional<uint64_t> RegularFileLastWriteTime(const std::string& path) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds are joined into one nanosecond count before the conversion to 100 ns
    // units.
    return UnixNanosToFileTime(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
}

IFileSystem& PlatformFileSystem() {
    // Built on the first call and shared by every later caller.
    static PosixFileSystem fileSystem;
    return fileSystem;
}

int SeekStdio(std::FILE* file, int64_t offset, int origin) {
    // fseeko and ftello take off_t rather than fseek's long, for the 64-bit positions the
    // read-write stream reports.
    return ::fseeko(file, static_cast<off_t>(offset), origin);
}

int64_t TellStdio(std::FILE* file) {
    return ::ftello(file);
}
