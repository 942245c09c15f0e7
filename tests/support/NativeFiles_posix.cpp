// POSIX side of the tests' own file checks.
#include "NativeFiles.h"

#include "archive/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads the modification time as whole seconds plus nanoseconds since the Unix epoch and hands one
// combined count to UnixNanosToFileTime, so the result is in the FILETIME form the header
// promises.
std::optional<uint64_t> ReadLastWriteTime(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // The seconds are widened to 64 bits before scaling. For example, tv_sec 1 and tv_nsec
    // 500000000 give 1500000000.
    const int64_t nanos = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return UnixNanosToFileTime(nanos);
}

namespace {
class PosixWriteHold : public WriteHold {
public:
    explicit PosixWriteHold(int fd) : fd_(fd) {}
    ~PosixWriteHold() override { close(fd_); }

private:
    int fd_;
};
} // namespace

std::unique_ptr<WriteHold> HoldOpenForWriting(const std::string& path) {
    // Without O_CREAT a missing file fails here and yields nullptr; otherwise the hold owns the
    // descriptor until its destructor closes it.
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PosixWriteHold>(fd);
}
