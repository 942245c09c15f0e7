// A small Windows program for the resource tests, laid out by hand rather than by the code under test: headers with
// room for more sections, .text, .rsrc with an icon group, its icon, a version resource and a manifest, .reloc, and
// a COFF symbol table behind the last section, as an unstripped mingw build has.
#pragma once

#include "ProgramDetails.h"
#include "SessionBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pebytes {

constexpr uint32_t kPeAt = 0x40;
constexpr uint32_t kOptionalAt = kPeAt + 24;
constexpr uint32_t kSectionsAt = kOptionalAt + 224;
constexpr uint32_t kRsrcRva = 0x2000;
constexpr uint32_t kRsrcAt = 0x600;
constexpr uint32_t kRsrcSize = 0x800;
constexpr uint32_t kTailAt = 0x1000; // after .reloc's raw data
const std::string kTail = "COFF symbols and strings\x04";

inline void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
inline uint16_t Get16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

inline void Section(Bytes& b, uint32_t tableAt, int index, const char* name, uint32_t rva, uint32_t size,
                    uint32_t rawAt, uint32_t flags) {
    const size_t at = tableAt + 40 * static_cast<size_t>(index);
    for (size_t i = 0; name[i]; ++i)
        b[at + i] = static_cast<uint8_t>(name[i]);
    Put32(b, at + 8, size);
    Put32(b, at + 12, rva);
    Put32(b, at + 16, 0x200 * ((size + 0x1FF) / 0x200));
    Put32(b, at + 20, rawAt);
    Put32(b, at + 36, flags);
}

// A 16x16 32-bit bitmap icon image: header, pixels of one colour, and an empty mask.
inline Bytes BitmapImage(uint8_t shade) {
    Bytes image(40 + 16 * 16 * 4 + 16 * 4, 0);
    Put32(image, 0, 40);
    Put32(image, 4, 16);
    Put32(image, 8, 32); // twice the height: pixels and mask
    Put16(image, 12, 1);
    Put16(image, 14, 32);
    for (size_t i = 40; i < 40 + 16 * 16 * 4; ++i)
        image[i] = shade;
    return image;
}

// The .rsrc section: types 3 (icon 1), 14 ("MAINICON"), 16 (version 1), 24 (manifest 1), each in language 1033.
inline Bytes ResourceSection(const Bytes& version) {
    Bytes s(kRsrcSize, 0);
    const Bytes icon = BitmapImage(0x40);
    Bytes group(6 + 14, 0);
    Put16(group, 2, 1);
    Put16(group, 4, 1);
    group[6] = 16;
    group[7] = 16;
    Put16(group, 6 + 4, 1);
    Put16(group, 6 + 6, 32);
    Put32(group, 6 + 8, static_cast<uint32_t>(icon.size()));
    Put16(group, 6 + 12, 1);
    const std::string manifest = "<assembly/>";
    const std::vector<Bytes> data = {icon, group, version, Bytes(manifest.begin(), manifest.end())};
    const uint32_t types[4] = {3, 14, 16, 24};

    // Root at 0 (4 id entries), type tables at 0x30 + 0x18 * t, language tables at 0xA0 + 0x18 * t,
    // data entries at 0x110 + 0x10 * t, the name string at 0x150, data from 0x170 on.
    Put16(s, 14, 4);
    uint32_t dataAt = 0x170;
    for (uint32_t t = 0; t < 4; ++t) {
        Put32(s, 16 + 8 * t, types[t]);
        Put32(s, 16 + 8 * t + 4, 0x80000000u | (0x30 + 0x18 * t));
        const uint32_t typeTable = 0x30 + 0x18 * t;
        if (types[t] == 14) {
            Put16(s, typeTable + 12, 1);
            Put32(s, typeTable + 16, 0x80000000u | 0x150);
        } else {
            Put16(s, typeTable + 14, 1);
            Put32(s, typeTable + 16, 1);
        }
        Put32(s, typeTable + 20, 0x80000000u | (0xA0 + 0x18 * t));
        const uint32_t languageTable = 0xA0 + 0x18 * t;
        Put16(s, languageTable + 14, 1);
        Put32(s, languageTable + 16, 1033);
        Put32(s, languageTable + 20, 0x110 + 0x10 * t);
        Put32(s, 0x110 + 0x10 * t, kRsrcRva + dataAt);
        Put32(s, 0x110 + 0x10 * t + 4, static_cast<uint32_t>(data[t].size()));
        std::copy(data[t].begin(), data[t].end(), s.begin() + dataAt);
        dataAt = (dataAt + static_cast<uint32_t>(data[t].size()) + 7) & ~7u;
    }
    const std::u16string name = u"MAINICON";
    Put16(s, 0x150, static_cast<uint32_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i)
        Put16(s, 0x152 + 2 * i, name[i]);
    return s;
}

// PE32 as the stub is, or PE32+ (a longer optional header: 64-bit image base, directories 16 bytes further on).
inline Bytes SmallProgram(bool pe32Plus = false) {
    const uint32_t optionalSize = pe32Plus ? 240 : 224;
    const uint32_t directoriesAt = kOptionalAt + (pe32Plus ? 112 : 96);
    const uint32_t tableAt = kOptionalAt + optionalSize;
    Bytes b(kTailAt, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, kPeAt);
    b[kPeAt] = 'P';
    b[kPeAt + 1] = 'E';
    Put16(b, kPeAt + 4, pe32Plus ? 0x8664 : 0x14C);
    Put16(b, kPeAt + 6, 3);
    Put32(b, kPeAt + 12, kTailAt); // symbol table
    Put32(b, kPeAt + 16, 1);
    Put16(b, kPeAt + 20, optionalSize);
    Put16(b, kPeAt + 22, pe32Plus ? 0x0022 : 0x0102);
    Put16(b, kOptionalAt, pe32Plus ? 0x20B : 0x10B);
    Put32(b, kOptionalAt + 16, 0x1000);                     // entry point
    Put32(b, kOptionalAt + (pe32Plus ? 24 : 28), 0x400000); // image base
    Put32(b, kOptionalAt + 32, 0x1000);
    Put32(b, kOptionalAt + 36, 0x200);
    Put16(b, kOptionalAt + 40, 4); // operating system version
    Put16(b, kOptionalAt + 48, 4); // subsystem version
    Put32(b, kOptionalAt + 56, 0x4000);
    Put32(b, kOptionalAt + 60, 0x400);
    Put16(b, kOptionalAt + 68, 2); // GUI
    Put32(b, directoriesAt - 4, 16);
    Put32(b, directoriesAt + 8 * 2, kRsrcRva);
    Put32(b, directoriesAt + 8 * 2 + 4, kRsrcSize);
    Section(b, tableAt, 0, ".text", 0x1000, 0x200, 0x400, 0x60000020);
    Section(b, tableAt, 1, ".rsrc", kRsrcRva, kRsrcSize, kRsrcAt, 0x40000040);
    Section(b, tableAt, 2, ".reloc", 0x3000, 0x200, 0xE00, 0x42000040);
    b[0x400] = 0xC3; // ret
    const Bytes version = EditVersionResource({}, {{"FileDescription", "Stub player"},
                                                   {"CompanyName", "Stub makers"},
                                                   {"FileVersion", "0.1.0"},
                                                   {"ProductVersion", "0.1.0"}});
    const Bytes resources = ResourceSection(version);
    std::copy(resources.begin(), resources.end(), b.begin() + kRsrcAt);
    b.insert(b.end(), kTail.begin(), kTail.end());
    return b;
}

// An .ico file of the given images, laid out as icon editors write it.
inline Bytes IconFile(const std::vector<Bytes>& images, const std::vector<uint8_t>& sizes) {
    Bytes file(6 + 16 * images.size(), 0);
    Put16(file, 2, 1);
    Put16(file, 4, static_cast<uint32_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const size_t entry = 6 + 16 * i;
        file[entry] = sizes[i];
        file[entry + 1] = sizes[i];
        Put16(file, entry + 4, 1);
        Put16(file, entry + 6, 32);
        Put32(file, entry + 8, static_cast<uint32_t>(images[i].size()));
        Put32(file, entry + 12, static_cast<uint32_t>(file.size()));
        file.insert(file.end(), images[i].begin(), images[i].end());
    }
    return file;
}

// The start of a PNG of 256 x 256 RGBA pixels: signature and IHDR, then some bytes; icons take PNGs as they are.
inline Bytes PngImage() {
    const uint8_t header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                              0,    1,   0,   0,   0,    1,    0,    8,    6, 0, 0, 0,  1,   2,   3,   4};
    Bytes png(header, header + sizeof header);
    for (int i = 0; i < 300; ++i)
        png.push_back(static_cast<uint8_t>(i * 7));
    return png;
}

inline Bytes ThreeImageIcon() {
    return IconFile({PngImage(), BitmapImage(0x11), BitmapImage(0x22)}, {0, 32, 16});
}

} // namespace pebytes
