// The 32-bit hash that stands for a password: the packaging tool stores it, the prompt compares against it.
#pragma once

#include <cstdint>
#include <string>

// Trims characters of code 32 or less at both ends, then hashes; the result lies in 0 .. 429496728.
int32_t HashPassword(const std::string& text);
