// Which temporary-directory preferences the run may extract under.
#pragma once

#include <string_view>

// True for an absolute path on a local drive ("C:\..."). Empty, relative, drive-relative ("C:x"), UNC
// ("\\server\share") and device ("\\.\", "\\?\") paths are not, nor a path with characters no file name may hold, a
// stream colon or a ".." step: the caller falls back to the system's temporary path.
bool IsLocalAbsolutePath(std::string_view path);
