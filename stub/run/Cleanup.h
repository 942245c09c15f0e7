// In-use tests for files and directory trees: whether a leftover run directory still belongs to a running stub.
#pragma once

#include <string>

// True when the file can be opened for reading and writing with no sharing.
bool IsFileFree(const std::string& path);
// True when no file matching pattern, or below a matching directory, is in use (or read-only). Names beginning
// with a period are passed over. A pattern that matches nothing is free. A reparse point (junction or symbolic link)
// anywhere counts as in use and is never followed.
bool IsTreeFree(const std::string& pattern);
