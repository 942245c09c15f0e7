// Files as the archive reader and writer reach them: one implementation per platform, and tests may add their own.
// Paths are Windows paths; the POSIX implementation reads a backslash as a directory separator.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Part of a file mapped into memory, for a decoder that takes a whole buffer; unmapped when destroyed, which must
// come before the stream that made it is closed.
class IMappedView {
public:
    virtual ~IMappedView() = default;
    virtual uint8_t* Data() = 0;
};

class IReadStream {
public:
    virtual ~IReadStream() = default;
    virtual uint64_t Size() = 0;
    // A position past the end is allowed; reads there return 0.
    virtual void Seek(uint64_t position) = 0;
    // Returns the number of bytes read: fewer than asked only at the end of the file or on an I/O error.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // The bytes from offset on, count of them, mapped for reading without moving the position; nullptr where the
    // stream cannot map them (they are then read instead), also when they reach beyond the end of the file.
    virtual std::unique_ptr<IMappedView> MapForReading(uint64_t /*offset*/, size_t /*count*/) { return nullptr; }
};

class IWriteStream {
public:
    virtual ~IWriteStream() = default; // closes the file
    // Returns the number of bytes written: fewer than asked only on failure (disk full, say).
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Sets only the last-write time; creation and last-access times stay as the system set them. A file written
    // through a mapping gets its time once the view is gone.
    virtual bool SetLastWriteTime(uint64_t fileTime) = 0;
    // The file, still empty, grown to count bytes and mapped for writing from its start; the stream's position stays
    // at the start. nullptr where it cannot be (it is then written instead).
    virtual std::unique_ptr<IMappedView> MapForWriting(size_t /*count*/) { return nullptr; }
};

// A file open for reading and writing, as the packaging tool builds its output: written in order, patched where a
// header was left open, read back whole. Positions are 64-bit, so that a file already past 2 GiB is told as it is
// rather than misread. A call that fails leaves errno set, for the message.
class IReadWriteStream {
public:
    virtual ~IReadWriteStream() = default; // closes the file if the stream owns it
    // Moves to the end of the file; its position, or -1.
    virtual int64_t SeekEnd() = 0;
    virtual bool Seek(uint64_t position) = 0;
    // The number of bytes read: fewer than asked only at the end of the file or on an I/O error.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // The number of bytes written: fewer than asked only on failure.
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // Hands what is buffered to the system.
    virtual bool Flush() = 0;
    // Flushes and closes the file, or only flushes one the stream does not own; the last call on the stream.
    virtual bool Close() = 0;
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // Opened for reading while other processes may read and write it; nullptr when it cannot be opened.
    virtual std::unique_ptr<IReadStream> OpenRead(const std::string& path) = 0;
    // Created for writing, replacing a file of that name; nullptr when it cannot be created.
    virtual std::unique_ptr<IWriteStream> Create(const std::string& path) = 0;
    // Created for reading and writing, only when no file has that name; nullptr when it cannot be, errno EEXIST when
    // the name is taken.
    virtual std::unique_ptr<IReadWriteStream> CreateNew(const std::string& path) = 0;
    virtual bool Delete(const std::string& path) = 0;
    virtual std::string OwnExecutablePath() = 0;
};

// Moves count bytes in as many calls of step(done) as it takes; step returns how many bytes it moved, 0 when it
// failed or reached the end, which ends the transfer. The number moved in all.
template <typename Step> size_t TransferAll(size_t count, Step step) {
    size_t done = 0;
    while (done < count) {
        const size_t moved = step(done);
        if (moved == 0)
            break;
        done += moved;
    }
    return done;
}

// Writes count zero bytes. A file grows through writes far faster than through a mapping's first writes to pages
// that it does not hold yet (200 MB: 0.06 s of writes and 0.05 s through the view, against 0.7 s through the view
// alone, under Wine on this project's machine), so a file is filled before it is mapped for writing.
inline bool FillWithZeros(IWriteStream& file, uint64_t count) {
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(count, 65536)));
    for (uint64_t left = count; left > 0;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
        if (file.Write(zeros.data(), length) != length)
            return false;
        left -= length;
    }
    return true;
}

// The file system of the platform the program was built for.
IFileSystem& PlatformFileSystem();

// A C stream of the caller's, open for reading and writing, as a read-write stream; the caller still closes it.
std::unique_ptr<IReadWriteStream> BorrowedStdioStream(std::FILE* file);

// Last-write time of a regular file as a FILETIME, at the platform's full precision; nullopt when there is none.
std::optional<uint64_t> RegularFileLastWriteTime(const std::string& path);

// Windows FILETIME (100 ns since 1601-01-01 UTC) and Unix time in nanoseconds.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;
inline int64_t FileTimeToUnixNanos(uint64_t fileTime) {
    return (static_cast<int64_t>(fileTime) - kFileTimeUnixEpoch) * 100;
}
inline uint64_t UnixNanosToFileTime(int64_t nanos) {
    return static_cast<uint64_t>(nanos / 100 + kFileTimeUnixEpoch);
}
