// The one text-to-number rule of the stub, shared by the settings file, the registry preferences and the commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Optional leading blanks, an optional sign, then decimal digits or "$" and hexadecimal digits, nothing after them,
// and a value within the signed 32-bit range; nullopt otherwise.
std::optional<int32_t> TextToInt(std::string_view text);

// As TextToInt, but a text of more than two characters that begins with "0x" or "0X" is read as "$" and the rest.
// This is how integers of the settings file and of the viewer preferences are read.
std::optional<int32_t> SettingTextToInt(std::string_view text);
