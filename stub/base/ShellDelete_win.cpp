// Shell deletes.
#include "base/ShellDelete_win.h"

#include <windows.h>

#include <shellapi.h>

namespace {

// flags chooses between a plain delete and one sent to the recycle bin. The path may be a single
// file, a pattern or a tree.
bool ShellDelete(const std::string& path, FILEOP_FLAGS flags) {
    std::string from = path;
    // The string's own terminator supplies the second NUL, so pFrom reads "path\0\0" and names
    // exactly one entry.
    from.push_back('\0'); // the list ends with a second NUL
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = flags;
    // A zero return alone is not enough: if the shell reports an aborted operation, the delete
    // counts as failed.
    return SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted;
}

} // namespace

bool DeleteTreeQuietly(const std::string& path) {
    return ShellDelete(path, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI);
}

bool RecycleTreeQuietly(const std::string& path) {
    return ShellDelete(path, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_ALLOWUNDO);
}
