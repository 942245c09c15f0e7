// Test keys in the real registry: made, read back as stored, and removed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

// Deletes the key at path below parent with everything under it; nothing happens when it does not exist.
void DeleteTree(HKEY parent, const std::string& path);

// A value as stored: its type and its bytes.
struct RawValue {
    DWORD Type;
    std::string Bytes;
    bool operator==(const RawValue& other) const { return Type == other.Type && Bytes == other.Bytes; }
};

bool KeyExists(HKEY root, const std::string& path);
// Creates the key when needed; a failure fails the test.
void RawSet(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::string& bytes);
// Nothing when the key or the value is missing.
std::optional<RawValue> RawGet(HKEY root, const std::string& path, const std::string& name);
std::string Dword(uint32_t value); // REG_DWORD bytes
