// Windows paths as text: the one place that says where a file name, its extension and its directory begin. Windows
// ends a directory at "\", "/" or a drive's ":", so every split here takes all three.
#pragma once

#include <string>
#include <string_view>

// What follows the last separator; the whole path when there is none.
std::string_view FileNameOf(std::string_view path);
std::wstring_view FileNameOf(std::wstring_view path);

// Up to and including the last separator; empty when there is none.
std::string_view DirectoryOf(std::string_view path);

// From the last period on ("" when there is none). Given a whole path, a period in a directory name leaves a
// separator in the result, which then matches no extension.
std::string_view ExtensionOf(std::string_view fileName);

// The path with one trailing backslash; an empty path stays empty.
std::string AppendBackslash(const std::string& path);

// A folder that stays below the directory it is taken from: not absolute, no drive or stream (":"), and no part
// made of dots alone but "." (Windows drops trailing dots and blanks, so "... " acts like "..").
bool IsFolderInside(const std::string& folder);
