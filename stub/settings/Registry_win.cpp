// Registry key wrapper over the ANSI advapi32 calls, and the section store that keeps the viewer preferences.
#include "settings/Registry.h"

#include "base/Handle_win.h"
#include "settings/TextToNumber.h"

#include <cstring>
#include <vector>

namespace {

std::string GetDataFailed(const std::string& name) {
    return "Failed to get data for '" + name + "'";
}

std::string SetDataFailed(const std::string& name) {
    return "Failed to set data for '" + name + "'";
}

std::string InvalidDataType(const std::string& name) {
    return "Invalid data type for '" + name + "'";
}

// Where a path leads: a leading backslash means below the root; otherwise below the open key, or the root while
// no key is open.
struct KeyTarget {
    HKEY Base;
    std::string SubPath;
    bool BelowOpenKey;
};

KeyTarget ResolvePath(const THvRegistry& reg, const std::string& path) {
    if (!path.empty() && path[0] == '\\')
        return {reg.RootHandle, path.substr(1), false};
    if (reg.KeyHandle != nullptr)
        return {reg.KeyHandle, path, true};
    return {reg.RootHandle, path, false};
}

void CloseKeyHandle(HKEY key, bool flush) {
    if (flush)
        RegFlushKey(key);
    RegCloseKey(key);
}

// A section key stands in for the open key while one value is read or written; the previous key comes back on
// every way out, errors included.
class SectionScope {
public:
    SectionScope(THvRegistry& reg, HKEY sectionKey) : reg_(reg), savedKey_(reg.KeyHandle) {
        reg_.KeyHandle = sectionKey;
    }
    ~SectionScope() {
        CloseKeyHandle(reg_.KeyHandle, !reg_.CloseOnRelease);
        reg_.KeyHandle = savedKey_;
    }
    SectionScope(const SectionScope&) = delete;
    SectionScope& operator=(const SectionScope&) = delete;

private:
    THvRegistry& reg_;
    HKEY savedKey_;
};

bool OpenSectionKey(const THvRegistry& reg, const std::string& section, HKEY& key) {
    const KeyTarget target = ResolvePath(reg, section);
    return RegOpenKeyExA(target.Base, target.SubPath.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
}

bool OpenKeyAt(THvRegistry& reg, const std::string& path, REGSAM access, bool create) {
    const KeyTarget target = ResolvePath(reg, path);
    HKEY opened = nullptr;
    LONG rc;
    // An empty path names the base key itself, which is opened, never created.
    if (create && !target.SubPath.empty())
        rc = RegCreateKeyExA(target.Base, target.SubPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                             &opened, nullptr);
    else
        rc = RegOpenKeyExA(target.Base, target.SubPath.c_str(), 0, access, &opened);
    if (rc != ERROR_SUCCESS)
        return false;
    // The new key was opened below the old one, so the old one may only be released now.
    std::string newPath = target.BelowOpenKey ? reg.KeyPath + "\\" + target.SubPath : target.SubPath;
    reg.ReleaseKey();
    reg.KeyHandle = opened;
    reg.KeyPath = std::move(newPath);
    return true;
}

} // namespace

THvRegistry::THvRegistry() = default;

THvRegistry::~THvRegistry() {
    ReleaseKey();
    // An owned root would otherwise outlive its only owner.
    if (OwnsRoot)
        RegCloseKey(RootHandle);
}

void THvRegistry::SelectRoot(HKEY root) {
    if (root == RootHandle)
        return;
    if (OwnsRoot) {
        RegCloseKey(RootHandle);
        OwnsRoot = false;
    }
    RootHandle = root;
    ReleaseKey();
}

bool THvRegistry::OpenPath(const std::string& path, bool create) {
    return OpenKeyAt(*this, path, KEY_ALL_ACCESS, create);
}

bool THvRegistry::OpenPathReadOnly(const std::string& path) {
    return OpenKeyAt(*this, path, KEY_READ, false);
}

bool THvRegistry::MakePath(const std::string& path) {
    const KeyTarget target = ResolvePath(*this, path);
    HKEY created = nullptr;
    if (RegCreateKeyExA(target.Base, target.SubPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &created, nullptr) != ERROR_SUCCESS)
        throw Exception("Failed to create key " + path);
    UniqueKey(created).reset();
    return true;
}

void THvRegistry::ReleaseKey() {
    if (KeyHandle == nullptr)
        return;
    CloseKeyHandle(KeyHandle, !CloseOnRelease);
    KeyHandle = nullptr;
    KeyPath.clear();
}

bool THvRegistry::HasValue(const std::string& name) {
    return RegQueryValueExA(KeyHandle, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string THvRegistry::GetText(const std::string& name) {
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(KeyHandle, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND)
        return {};
    if (rc != ERROR_SUCCESS)
        throw Exception(GetDataFailed(name));
    if (size == 0)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw Exception(InvalidDataType(name));
    // The size asked for first is an upper bound for ANSI data; the second call gives the real length.
    std::vector<char> data(size);
    rc = RegQueryValueExA(KeyHandle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (rc != ERROR_SUCCESS)
        throw Exception(GetDataFailed(name));
    // Checked again, as the value may have been replaced between the two queries.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw Exception(InvalidDataType(name));
    // Stored strings need not end in a zero byte, and may hold one before their end.
    return std::string(data.data(), strnlen(data.data(), size));
}

void THvRegistry::PutText(const std::string& name, const std::string& text) {
    const DWORD size = static_cast<DWORD>(text.size() + 1);
    if (RegSetValueExA(KeyHandle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size) !=
        ERROR_SUCCESS)
        throw Exception(SetDataFailed(name));
}

int32_t THvRegistry::GetNumber(const std::string& name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(KeyHandle, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        throw Exception(GetDataFailed(name));
    if (type != REG_DWORD)
        throw Exception(InvalidDataType(name));
    DWORD value = 0;
    size = sizeof value;
    if (RegQueryValueExA(KeyHandle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
        throw Exception(GetDataFailed(name));
    if (type != REG_DWORD) // replaced between the two queries
        throw Exception(InvalidDataType(name));
    return static_cast<int32_t>(value);
}

void THvRegistry::PutNumber(const std::string& name, int32_t value) {
    const DWORD data = static_cast<DWORD>(value);
    if (RegSetValueExA(KeyHandle, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) !=
        ERROR_SUCCESS)
        throw Exception(SetDataFailed(name));
}

THvRegIniFile::THvRegIniFile(const std::string& basePath) : BasePath(basePath) {
    // Without the right to create or write, the preferences can still be read.
    if (!OpenPath(basePath, true))
        OpenPathReadOnly(basePath);
}

std::string THvRegIniFile::GetSectionText(const std::string& section, const std::string& name,
                                          const std::string& defaultValue) {
    HKEY sectionKey = nullptr;
    if (!OpenSectionKey(*this, section, sectionKey))
        return defaultValue;
    SectionScope scope(*this, sectionKey);
    if (!HasValue(name))
        return defaultValue;
    return GetText(name);
}

int32_t THvRegIniFile::GetSectionNumber(const std::string& section, const std::string& name, int32_t defaultValue) {
    // A missing value reads as empty text, which is no number either, so both give the default.
    const std::optional<int32_t> number = SettingTextToInt(GetSectionText(section, name, std::string()));
    return number ? *number : defaultValue;
}

bool THvRegIniFile::GetSectionFlag(const std::string& section, const std::string& name, bool defaultValue) {
    return GetSectionNumber(section, name, defaultValue ? 1 : 0) != 0;
}

void THvRegIniFile::PutSectionFlag(const std::string& section, const std::string& name, bool value) {
    MakePath(section);
    HKEY sectionKey = nullptr;
    if (!OpenSectionKey(*this, section, sectionKey))
        throw Exception(SetDataFailed(name));
    SectionScope scope(*this, sectionKey);
    PutText(name, value ? "1" : "0");
}
