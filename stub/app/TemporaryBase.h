// The temporary directory that a pass extracts under: the viewer's preference when it is a plain local directory,
// else the system's.
#pragma once

#include <string>
#include <string_view>

class TfrmMain;

// True for an absolute path on a local drive ("C:\..."). Empty, relative, drive-relative ("C:x"), UNC
// ("\\server\share") and device ("\\.\", "\\?\") paths are not, nor a path with characters no file name may hold, a
// stream colon or a ".." step: the caller falls back to the system's temporary path.
bool IsLocalAbsolutePath(std::string_view path);

// The viewer's temporary-directory preference, or the system's, with a trailing backslash.
std::string TemporaryBase(TfrmMain& host);
