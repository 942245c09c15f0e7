// The C library's buffered stream as a read-write stream: its failures leave errno set, so the packaging tool's
// messages read the same on every platform. Only the 64-bit seek and tell differ between platforms.
#pragma once

#include "archive/FileSystem.h"

#include <cstdint>
#include <cstdio>
#include <memory>

// The platform's 64-bit fseek and ftell (archive/FileSystem_posix.cpp, archive/FileSystem_win.cpp).
int SeekStdio(std::FILE* file, int64_t offset, int origin);
int64_t TellStdio(std::FILE* file);

// A stream that closes the file when it is closed or destroyed.
std::unique_ptr<IReadWriteStream> OwnedStdioStream(std::FILE* file);
