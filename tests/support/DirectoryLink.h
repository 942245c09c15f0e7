// Directory links for tests of code that must not follow them (Win32 only).
#pragma once

#include <string>

// Makes link a symbolic link to the directory target and returns whether the file system now reports link as a
// reparse point. Wine's CreateSymbolicLinkA does nothing, so under Wine the link is made on the host side instead.
bool MakeDirectoryLink(const std::string& link, const std::string& target);

// Removes a link made by MakeDirectoryLink, never what it points to.
bool RemoveDirectoryLink(const std::string& link);
