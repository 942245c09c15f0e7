// The platform calls that tests use to check real files independently of the file system under test.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Last-write time as a Windows FILETIME (100 ns since 1601), or nothing when the file cannot be queried.
std::optional<uint64_t> ReadLastWriteTime(const std::string& path);

// Keeps a file open for reading and writing, sharing read and write with others, as a program appending to it would.
class WriteHold {
public:
    virtual ~WriteHold() = default;
};
// nullptr when the file cannot be opened.
std::unique_ptr<WriteHold> HoldOpenForWriting(const std::string& path);
