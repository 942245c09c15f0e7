// Layout of the session archive appended to a packaged program: trailers, entry headers and their checksum.
#pragma once

#include "base/Path.h" // IsFolderInside: the rule for an entry's folder

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t ArchiveMagic = 0x6A4A61A3;
constexpr uint32_t ArchiveEndMagic = 0x8CF9BF0D;
constexpr uint32_t RawStoreLimit = 108; // entries up to this size are stored raw, larger ones as zlib streams

constexpr size_t TrailerSize = 220;
constexpr size_t EntryHeaderSize = 796;
constexpr size_t TrailerChecksummed = 212;
constexpr size_t EntryHeaderChecksummed = 788;

// Capacities of the short string fields (the first byte holds the length).
constexpr size_t InfoTextMax = 63;
constexpr size_t SessionNameMax = 63;
constexpr size_t EntryPathMax = 255; // FileName, SourceDir and Folder

struct SessionTrailer {
    uint32_t DataOffset = 0; // absolute offset of the session's first entry header
    uint32_t DataSize = 0;   // entry headers plus stored data
    int32_t EntryCount = 0;
    uint32_t Reserved = 0;
    int32_t TotalSize = 0; // sum of the entries' sizes
    std::string InfoText;
    std::string SessionName;
};

struct EntryHeader {
    std::string FileName;
    std::string SourceDir;
    std::string Folder;
    uint32_t Size = 0;       // length once extracted
    uint32_t StoredSize = 0; // bytes that follow the header
    uint64_t FileTime = 0;   // last-write time as a Windows FILETIME
};

// r = r * 3 + b over the range, modulo 2^32.
uint32_t ArchiveChecksum(const uint8_t* data, size_t count);

// Magic numbers and checksum of 220 (trailer) or 796 (entry header) bytes.
bool IsValidTrailer(const uint8_t* bytes);
bool IsValidEntryHeader(const uint8_t* bytes);

// Parsing reads only the length byte of a short string and never trusts it beyond the field.
SessionTrailer ParseTrailer(const uint8_t* bytes);
EntryHeader ParseEntryHeader(const uint8_t* bytes);

// Serialise with magic numbers and checksum; unused bytes are zero. Raise Exception when a text does not fit.
void FormatTrailer(const SessionTrailer& trailer, uint8_t* out);
void FormatEntryHeader(const EntryHeader& header, uint8_t* out);

// A name without any directory: not empty, not "." or "..", and without "\", "/" or ":"; nor a name that Windows
// opens as a device in every directory (see IsDeviceName).
bool IsPlainFileName(const std::string& name);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9 (also with a superscript 1, 2 or 3), in any
// ASCII case, alone or before a dot and any extension, blanks before the dot ignored: "nul", "Lpt1.dll", "con .txt".
bool IsDeviceName(const std::string& name);
