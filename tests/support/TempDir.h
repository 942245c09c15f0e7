// A fresh directory under the system's temporary directory, removed with everything in it when the object goes.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Native path, without a trailing separator.
    const std::string& Path() const { return path_; }
    // Path of name inside the directory, joined with the native separator.
    std::string File(const std::string& name) const;

private:
    std::string path_;
};
