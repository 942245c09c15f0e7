// Paths that the stub's ANSI calls can reach: Windows gives an ANSI program a "?" for every character of a path that
// the system's code page cannot hold, so such a path is taken in UTF-16 and replaced by what the code page can hold.
#pragma once

#include <optional>
#include <string>

// The last component of a path's short (8.3) form; nothing when the volume keeps no short names.
using ShortNameLookup = std::optional<std::wstring> (*)(const std::wstring& path);
std::optional<std::wstring> SystemShortName(const std::wstring& path);

// The path in the system's ANSI code page, each component whose long name the code page cannot hold replaced by its
// short (8.3) name; nothing when a component has no short name that fits either (8.3 names disabled on its volume)
// or the path does not exist.
std::optional<std::string> AnsiPath(const std::wstring& path, ShortNameLookup shortName = SystemShortName);

// What the viewer is told when the program's own folder cannot be reached: the folder in its own characters, and
// what to do.
std::wstring UnreachableFolderText(const std::wstring& programPath);

// The text in the system's ANSI code page when every character has its own there.
std::optional<std::string> ExactAnsi(const std::wstring& text);
std::wstring WideFromAnsi(const std::string& text);

// The running program's own path, in UTF-16.
std::wstring OwnExecutablePathW();
