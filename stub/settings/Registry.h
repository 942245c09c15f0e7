// Registry access for the viewer preferences and the movie's registry commands: a key wrapper with absolute and
// relative paths, and an ini-like store of sections on top of it.
#pragma once

#include "base/Error.h"

#include <windows.h>

#include <cstdint>
#include <string>

// The viewer preferences' key under HKEY_CURRENT_USER; each packaged program has a section (sub-key) of its own.
constexpr char kPreferencesKey[] = "Software\\Halvane";

class THvRegistry {
public:
    THvRegistry();
    virtual ~THvRegistry();
    THvRegistry(const THvRegistry&) = delete;
    THvRegistry& operator=(const THvRegistry&) = delete;

    HKEY KeyHandle = nullptr;
    HKEY RootHandle = HKEY_CURRENT_USER;
    bool CloseOnRelease = true;
    std::string KeyPath;
    bool OwnsRoot = false;

    void SelectRoot(HKEY root);
    // A path beginning with a backslash is taken below RootHandle; any other below the open key, or RootHandle.
    bool OpenPath(const std::string& path, bool create);
    bool OpenPathReadOnly(const std::string& path);
    bool MakePath(const std::string& path); // raises "Failed to create key %s"
    void ReleaseKey();

    bool HasValue(const std::string& name);
    std::string GetText(const std::string& name);
    void PutText(const std::string& name, const std::string& text);
    int32_t GetNumber(const std::string& name);
    void PutNumber(const std::string& name, int32_t value);
};

class THvRegIniFile : public THvRegistry {
public:
    explicit THvRegIniFile(const std::string& basePath);

    std::string BasePath;

    std::string GetSectionText(const std::string& section, const std::string& name, const std::string& defaultValue);
    int32_t GetSectionNumber(const std::string& section, const std::string& name, int32_t defaultValue);
    bool GetSectionFlag(const std::string& section, const std::string& name, bool defaultValue);
    void PutSectionFlag(const std::string& section, const std::string& name, bool value);
};
