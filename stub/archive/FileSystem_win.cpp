// Win32 files: the archive is opened denying nothing, extracted files are created replacing any old one, and the
// packaging tool builds its output through the C runtime.
#include "archive/FileSystem.h"
#include "archive/StdioStream.h"

#include "base/AnsiPath_win.h"
#include "base/Handle_win.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

// ReadFile and WriteFile take at most a DWORD; the reader never asks for more than 64 KiB at a time.
DWORD ClampCount(size_t count) {
    // A larger request moves at most 0x7FFFFFFF bytes per call; the stream's TransferAll asks
    // again for the rest.
    return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(count);
}

class Win32View : public IMappedView {
public:
    // base is the view's start as MapViewOfFile returned it, which UnmapViewOfFile needs. skip
    // leads from there to the requested offset.
    Win32View(void* base, size_t skip) : base_(base), skip_(skip) {}
    ~Win32View() override { UnmapViewOfFile(base_); }
    Win32View(const Win32View&) = delete;
    Win32View& operator=(const Win32View&) = delete;
    uint8_t* Data() override { return static_cast<uint8_t*>(base_) + skip_; }

private:
    void* base_;
    size_t skip_;
};

// count bytes from offset of a file mapping of mappedSize bytes (the file's size when 0), mapped from the
// allocation boundary at or before offset. The mapping's handle goes at once: the view keeps the mapping alive.
std::unique_ptr<IMappedView> MapFile(HANDLE file, uint64_t mappedSize, uint64_t offset, size_t count, bool writable) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // View offsets must be multiples of the allocation granularity. With 65536, offset 70000 gives
    // start 65536 and skip 4464. The view then spans count + 4464 bytes.
    const uint64_t start = offset - offset % system.dwAllocationGranularity;
    const size_t skip = static_cast<size_t>(offset - start);
    if (count == 0 || count > SIZE_MAX - skip)
        return nullptr;
    // The writer passes count, the size of the file it has just filled. The reader passes 0, which
    // maps the file at its present size.
    const UniqueKernelHandle mapping(CreateFileMappingA(file, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                                                        static_cast<DWORD>(mappedSize >> 32),
                                                        static_cast<DWORD>(mappedSize), nullptr));
    if (!mapping)
        return nullptr;
    // The 64-bit start is split into high and low DWORDs. FILE_MAP_WRITE grants reading as well as
    // writing.
    void* base = MapViewOfFile(mapping.get(), writable ? FILE_MAP_WRITE : FILE_MAP_READ,
                               static_cast<DWORD>(start >> 32), static_cast<DWORD>(start), count + skip);
    if (!base)
        return nullptr;
    return std::make_unique<Win32View>(base, skip);
}

class Win32ReadStream : public IReadStream {
public:
    explicit Win32ReadStream(HANDLE handle) : file_(handle) {}
    uint64_t Size() override {
        LARGE_INTEGER size;
        // A failed query reads as size 0, and MapForReading then refuses any range.
        return GetFileSizeEx(file_.get(), &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    }
    void Seek(uint64_t position) override {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(position);
        SetFilePointerEx(file_.get(), to, nullptr, FILE_BEGIN);
    }
    size_t Read(void* buffer, size_t count) override {
        return TransferAll(count, [&](size_t done) -> size_t {
            DWORD got = 0;
            // A failed ReadFile, and a read of 0 bytes at the end of the file, both return 0,
            // which ends the loop.
            return ReadFile(file_.get(), static_cast<char*>(buffer) + done, ClampCount(count - done), &got, nullptr)
                       ? got
                       : 0;
        });
    }
    std::unique_ptr<IMappedView> MapForReading(uint64_t offset, size_t count) override {
        const uint64_t size = Size();
        // Testing offset > size first keeps size - offset from wrapping, and refuses any range
        // reaching past the end.
        if (offset > size || count > size - offset)
            return nullptr;
        return MapFile(file_.get(), 0, offset, count, false);
    }

private:
    UniqueFile file_;
};

class Win32WriteStream : public IWriteStream {
public:
    explicit Win32WriteStream(HANDLE handle) : file_(handle) {}
    size_t Write(const void* buffer, size_t count) override {
        return TransferAll(count, [&](size_t done) -> size_t {
            DWORD put = 0;
            return WriteFile(file_.get(), static_cast<const char*>(buffer) + done, ClampCount(count - done), &put,
                             nullptr)
                       ? put
                       : 0;
        });
    }
    bool SetLastWriteTime(uint64_t fileTime) override {
        FILETIME time;
        time.dwLowDateTime = static_cast<DWORD>(fileTime);
        time.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
        // The null pointers leave the creation and last-access times as they were.
        return SetFileTime(file_.get(), nullptr, nullptr, &time) != FALSE;
    }
    std::unique_ptr<IMappedView> MapForWriting(size_t count) override {
        // A zero count writes and maps nothing. The file pointer goes back to the start whether or
        // not the fill succeeded.
        const bool filled = count > 0 && FillWithZeros(*this, count);
        LARGE_INTEGER start{};
        SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN);
        return filled ? MapFile(file_.get(), count, 0, count, true) : nullptr;
    }

private:
    UniqueFile file_;
};

class Win32FileSystem : public IFileSystem {
public:
    std::unique_ptr<IReadStream> OpenRead(const std::string& path) override {
        // Sharing both reading and writing lets other processes keep the archive open, even for
        // writing, while it is read. The flag hints at reading from front to back.
        const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return nullptr;
        return std::make_unique<Win32ReadStream>(h);
    }
    std::unique_ptr<IWriteStream> Create(const std::string& path) override {
        // Share mode 0 refuses any other open while the stream lives. GENERIC_READ is needed
        // alongside GENERIC_WRITE for a PAGE_READWRITE mapping. CREATE_ALWAYS truncates an
        // existing file.
        const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return nullptr;
        return std::make_unique<Win32WriteStream>(h);
    }
    // Through the C runtime rather than a handle, so that failures carry errno and read as the POSIX build's do.
    std::unique_ptr<IReadWriteStream> CreateNew(const std::string& path) override {
        // _O_EXCL fails with errno EEXIST when the name is taken. _O_BINARY stops the C runtime
        // translating line endings.
        const int fd = _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0)
            return nullptr;
        std::FILE* file = _fdopen(fd, "w+b");
        // Once _fdopen succeeds, the FILE owns the descriptor. Until then it is closed here.
        if (!file) {
            _close(fd);
            return nullptr;
        }
        return OwnedStdioStream(file);
    }
    bool Delete(const std::string& path) override { return DeleteFileA(path.c_str()) != FALSE; }
    // Taken in UTF-16: the ANSI form of a folder named outside the code page would hold question marks.
    std::string OwnExecutablePath() override {
        if (const std::optional<std::string> path = AnsiPath(OwnExecutablePathW()))
            return *path;
        char buffer[MAX_PATH + 1];
        // GetModuleFileNameA returns the full buffer size when it truncates, so n below sizeof
        // buffer keeps only a complete path. 0 means failure; both cases give an empty string.
        const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
        return (n > 0 && n < sizeof buffer) ? std::string(buffer, n) : std::string();
    }
};

} // namespace

std::optional<uint64_t> RegularFileLastWriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Directories are refused. Any other attributes are accepted.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    // Joins the two halves: the high DWORD shifted up 32 bits, ORed with the low DWORD.
    return static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

IFileSystem& PlatformFileSystem() {
    // Built on the first call and shared by every later caller.
    static Win32FileSystem fileSystem;
    return fileSystem;
}

int SeekStdio(std::FILE* file, int64_t offset, int origin) {
    // _fseeki64 and _ftelli64 take 64-bit offsets, where fseek's long is 32 bits on Windows, for
    // positions past 2 GiB.
    return _fseeki64(file, offset, origin);
}

int64_t TellStdio(std::FILE* file) {
    return _ftelli64(file);
}
