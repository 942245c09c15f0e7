// What Explorer shows of a packaged program: its main icon group, taken from an .ico file, and the strings and
// numbers of its version resource.
#pragma once

#include "PeResources.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct IconImage {
    uint8_t width = 0; // 0 stands for 256
    uint8_t height = 0;
    uint8_t colorCount = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    std::vector<uint8_t> data; // a PNG file or a BITMAPINFOHEADER with its pixels and mask
};

// The images of an .ico file, every size. Raises Exception naming path when the file is not an icon or is cut
// short.
std::vector<IconImage> ParseIconFile(const std::vector<uint8_t>& bytes, const std::string& path);

// The version strings that can be set, spelled as Windows names them.
const std::vector<std::string>& VersionKeys();
// The key as Windows spells it, for a key typed in any case; nullopt for an unknown key.
std::optional<std::string> CanonicalVersionKey(const std::string& key);
// The numbers at the start of a version text ("2.1", "1.0.3.7 beta"), missing ones 0; nullopt when it does not
// begin with one or a number passes 65535.
std::optional<std::array<uint16_t, 4>> VersionNumbers(const std::string& text);
// UTF-8 to UTF-16; nullopt when text is not UTF-8.
std::optional<std::u16string> Utf16FromUtf8(const std::string& text);

using VersionStrings = std::vector<std::pair<std::string, std::string>>; // key (canonical), UTF-8 value

// A version resource (VS_VERSIONINFO) with strings set in its first string table, and FileVersion and
// ProductVersion also in its fixed numbers. existing may be empty: a resource for US English and Unicode is made.
std::vector<uint8_t> EditVersionResource(const std::vector<uint8_t>& existing, const VersionStrings& strings);

struct VersionResourceView {
    std::array<uint16_t, 4> fileVersion{};
    std::array<uint16_t, 4> productVersion{};
    std::vector<std::pair<std::u16string, std::u16string>> strings; // of the first string table
};
// Reads a version resource back; raises Exception when it is damaged.
VersionResourceView ReadVersionResource(const std::vector<uint8_t>& bytes);

// Replaces image's main icon group (the first one) with icon, when given, and edits its version resource with
// strings, when any; the image's header checksum covers the result.
void ApplyProgramDetails(PeImage& image, const std::vector<IconImage>* icon, const VersionStrings& strings);
