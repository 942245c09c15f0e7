// Removing test keys from the real registry.
#pragma once

#include <windows.h>

#include <string>

// Deletes the key at path below parent with everything under it; nothing happens when it does not exist.
void DeleteTree(HKEY parent, const std::string& path);
