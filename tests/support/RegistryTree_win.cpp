// Removing test keys from the real registry, sub-keys first, as RegDeleteKey takes only keys without sub-keys.
#include "RegistryTree.h"

#include <gtest/gtest.h>

#include <vector>

// Child names are all collected before any is deleted, since deleting during index-based
// enumeration would shift the indices and skip keys. Each child is removed depth first, and the
// parent's entry goes last.
void DeleteTree(HKEY parent, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    std::vector<std::string> children;
    // Registry key names are at most 255 characters, so this buffer holds any name plus its
    // terminator.
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Reset on every pass, because RegEnumKeyExA takes the buffer size in and returns the
        // name's length, without the terminator, in the same variable.
        DWORD length = sizeof name;
        // Any failure ends the listing, usually ERROR_NO_MORE_ITEMS past the last child.
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.emplace_back(name, length);
    }
    for (const std::string& child : children)
        DeleteTree(key, child);
    RegCloseKey(key);
    RegDeleteKeyA(parent, path.c_str());
}

bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// ASSERT_EQ in a void helper marks the test failed and returns from this helper only; the caller
// keeps running.
void RawSet(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::string& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const LONG rc = RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size()));
    // The key is closed before the result is asserted, so a failed write still releases the
    // handle.
    RegCloseKey(key);
    ASSERT_EQ(rc, ERROR_SUCCESS);
}

std::optional<RawValue> RawGet(HKEY root, const std::string& path, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<RawValue> result;
    RawValue value{};
    DWORD size = 0;
    // Two-call pattern: the first query, with no buffer, reports the size, and the second fills a
    // buffer of that size. A failure in either leaves the result empty, and a zero-length value
    // gives empty Bytes.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &value.Type, nullptr, &size) == ERROR_SUCCESS) {
        value.Bytes.resize(size);
        if (RegQueryValueExA(key, name.c_str(), nullptr, &value.Type, reinterpret_cast<BYTE*>(value.Bytes.data()),
                             &size) == ERROR_SUCCESS) {
            // Trimmed to the size the second call reports having written.
            value.Bytes.resize(size);
            result = value;
        }
    }
    RegCloseKey(key);
    return result;
}

// Copies the four bytes in memory order, which is little-endian on Windows, the layout REG_DWORD
// uses. For example, 1 becomes 01 00 00 00.
std::string Dword(uint32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}
