// The contract with the hook library: object names for a run index, and the string fields of the shared view.
#include "contract/HookContract.h"

#include "base/Ascii.h"
#include "base/Path.h"

#include <algorithm>
#include <cstring>

// Index 0 uses the base suffix alone; any other index appends its decimal digits, so 3 gives the
// base followed by "3".
std::string InstanceSuffix(int32_t runIndex) {
    std::string suffix = kInstanceSuffixBase;
    if (runIndex != 0)
        suffix += std::to_string(runIndex);
    return suffix;
}

std::string MappingName(std::string_view instanceSuffix) {
    return std::string(kMappingNamePrefix).append(instanceSuffix);
}

std::string RunnerMessageName(std::string_view instanceSuffix) {
    return std::string(kRunnerMessagePrefix).append(instanceSuffix);
}

std::optional<int32_t> RunIndexFromHookLibraryName(std::string_view fileName) {
    // GetModuleFileName gives a full path.
    fileName = FileNameOf(fileName);

    const std::string_view stem = kHookLibraryStem;
    const std::string_view extension = kHookLibraryExtension;
    // The `<=` requires at least one character between stem and extension, so a name made of the
    // stem and extension alone yields no index. Both comparisons ignore ASCII case.
    if (fileName.size() <= stem.size() + extension.size() || !EqualsIgnoreCase(fileName.substr(0, stem.size()), stem) ||
        !EqualsIgnoreCase(fileName.substr(fileName.size() - extension.size()), extension))
        return std::nullopt;

    const std::string_view digits = fileName.substr(stem.size(), fileName.size() - stem.size() - extension.size());
    // A lone "0" passes this check and is read as index 0.
    if (digits.size() > 1 && digits[0] == '0')
        return std::nullopt; // the run never writes leading zeros, so "tamblerun01.dll" is not index 1
    int64_t index = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        index = index * 10 + (c - '0');
        // Checked after every digit, so "2147483648" is refused at its last digit. The int64
        // accumulator holds at most INT32_MAX * 10 + 9 before this check.
        if (index > INT32_MAX)
            return std::nullopt;
    }
    return static_cast<int32_t>(index);
}

void StoreMappingString(uint8_t* field, size_t width, std::string_view text) {
    if (width == 0)
        return;
    // The first byte holds the length, so the length is capped by 255 as well as by the room
    // behind that byte. A 300-character text in a 256-byte field keeps 255 characters.
    const size_t length = std::min({text.size(), width - 1, size_t{255}});
    field[0] = static_cast<uint8_t>(length);
    // Bytes after the copied text keep their old contents, and no terminator is written.
    std::memcpy(field + 1, text.data(), length);
}

std::string LoadMappingString(const uint8_t* field, size_t width) {
    if (width == 0)
        return std::string();
    // The stored count is clamped to the field's room, so a count byte larger than the field
    // cannot make the read go past it.
    const size_t length = std::min<size_t>(field[0], width - 1);
    return std::string(reinterpret_cast<const char*>(field + 1), length);
}
