// Encoding and validation of trailers and entry headers.
#include "archive/ArchiveFormat.h"

#include "base/Ascii.h"
#include "base/Error.h"

#include <algorithm>
#include <cstring>

namespace {

// Little-endian whatever the host's byte order: bytes 01 02 03 04 read as 0x04030201.
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The inverse of GetU32: the lowest byte goes first.
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// A length byte larger than the field is clamped: the reader never looks past the field.
std::string GetShortString(const uint8_t* field, size_t fieldSize) {
    // Example: a 64-byte field whose length byte is 200 yields 63 characters, bytes 1 to 63.
    size_t length = field[0];
    if (length > fieldSize - 1)
        length = fieldSize - 1;
    return std::string(reinterpret_cast<const char*>(field + 1), length);
}

void PutShortString(uint8_t* field, size_t fieldSize, const std::string& text, const char* what) {
    // A 64-byte field holds at most 63 characters, so a 64-character text throws before the field
    // is touched. Bytes past the text are left as they were, which is why both Format functions
    // clear the buffer first.
    if (text.size() > fieldSize - 1)
        throw Exception(std::string(what) + " too long");
    field[0] = static_cast<uint8_t>(text.size());
    std::memcpy(field + 1, text.data(), text.size());
}

// The checksum sits at offset checksummed and the end magic 4 bytes after it. For a trailer that
// is 212 and 216, 220 bytes in all. The checksum covers every byte before it, the leading magic
// included. It is computed only when both magics match.
bool HasMagicAndChecksum(const uint8_t* bytes, size_t checksummed) {
    return GetU32(bytes) == ArchiveMagic && GetU32(bytes + checksummed + 4) == ArchiveEndMagic &&
           GetU32(bytes + checksummed) == ArchiveChecksum(bytes, checksummed);
}

} // namespace

uint32_t ArchiveChecksum(const uint8_t* data, size_t count) {
    // Over bytes 1 and 2: r = 0 * 3 + 1 = 1, then 1 * 3 + 2 = 5.
    uint32_t r = 0;
    for (size_t i = 0; i < count; ++i)
        r = r * 3 + data[i];
    return r;
}

bool IsValidTrailer(const uint8_t* bytes) {
    return HasMagicAndChecksum(bytes, TrailerChecksummed);
}

bool IsValidEntryHeader(const uint8_t* bytes) {
    return HasMagicAndChecksum(bytes, EntryHeaderChecksummed);
}

// Reads the fields without checking magic or checksum; IsValidTrailer is the separate test. Five
// numbers fill bytes 4 to 23 and two 64-byte strings start at 24 and 88. Bytes 152 to 211 are not
// read.
SessionTrailer ParseTrailer(const uint8_t* bytes) {
    SessionTrailer t;
    t.DataOffset = GetU32(bytes + 4);
    t.DataSize = GetU32(bytes + 8);
    // Stored unsigned and cast back, so a stored 0xFFFFFFFF reads as -1.
    t.EntryCount = static_cast<int32_t>(GetU32(bytes + 12));
    t.Reserved = GetU32(bytes + 16);
    t.TotalSize = static_cast<int32_t>(GetU32(bytes + 20));
    t.InfoText = GetShortString(bytes + 24, 64);
    t.SessionName = GetShortString(bytes + 88, 64);
    return t;
}

EntryHeader ParseEntryHeader(const uint8_t* bytes) {
    EntryHeader h;
    // Three 256-byte path fields lie at 4, 260 and 516, and the sizes at 772 and 776. The time
    // follows as a low then high half at 780 and 784. The checksum is at 788.
    h.FileName = GetShortString(bytes + 4, 256);
    h.SourceDir = GetShortString(bytes + 260, 256);
    h.Folder = GetShortString(bytes + 516, 256);
    h.Size = GetU32(bytes + 772);
    h.StoredSize = GetU32(bytes + 776);
    // Example: low half 0x89ABCDEF and high half 0x01234567 give 0x0123456789ABCDEF.
    h.FileTime = static_cast<uint64_t>(GetU32(bytes + 780)) | static_cast<uint64_t>(GetU32(bytes + 784)) << 32;
    return h;
}

// Clearing all 220 bytes first makes the unused string tails and unread bytes zero. If a text
// throws, out is left partly written.
void FormatTrailer(const SessionTrailer& t, uint8_t* out) {
    std::memset(out, 0, TrailerSize);
    PutU32(out, ArchiveMagic);
    PutU32(out + 4, t.DataOffset);
    PutU32(out + 8, t.DataSize);
    PutU32(out + 12, static_cast<uint32_t>(t.EntryCount));
    PutU32(out + 16, t.Reserved);
    PutU32(out + 20, static_cast<uint32_t>(t.TotalSize));
    PutShortString(out + 24, 64, t.InfoText, "Info text");
    PutShortString(out + 88, 64, t.SessionName, "Session name");
    // Computed last, over everything written above it.
    PutU32(out + TrailerChecksummed, ArchiveChecksum(out, TrailerChecksummed));
    PutU32(out + TrailerChecksummed + 4, ArchiveEndMagic);
}

void FormatEntryHeader(const EntryHeader& h, uint8_t* out) {
    std::memset(out, 0, EntryHeaderSize);
    PutU32(out, ArchiveMagic);
    PutShortString(out + 4, 256, h.FileName, "File name");
    PutShortString(out + 260, 256, h.SourceDir, "Source directory");
    PutShortString(out + 516, 256, h.Folder, "Folder");
    PutU32(out + 772, h.Size);
    PutU32(out + 776, h.StoredSize);
    PutU32(out + 780, static_cast<uint32_t>(h.FileTime));
    PutU32(out + 784, static_cast<uint32_t>(h.FileTime >> 32));
    PutU32(out + EntryHeaderChecksummed, ArchiveChecksum(out, EntryHeaderChecksummed));
    PutU32(out + EntryHeaderChecksummed + 4, ArchiveEndMagic);
}

bool IsPlainFileName(const std::string& name) {
    // Rejects empty names, "." and ".." and device names before looking for separators.
    if (name.empty() || name == "." || name == ".." || IsDeviceName(name))
        return false;
    return name.find_first_of("\\/:") == std::string::npos;
}

bool IsDeviceName(const std::string& name) {
    // Windows compares what stands before the first dot, without trailing blanks.
    std::string base = name.substr(0, name.find('.'));
    // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, leaving an
    // empty base that is no device.
    base.erase(base.find_last_not_of(' ') + 1);
    base = AsciiUpper(base);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    // Only four-character bases reach the port test, so "COM" and "COM10" are not devices, while
    // "LPT0" is.
    if (base.size() != 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0))
        return false;
    // The superscript digits of the Windows code page, which Windows also takes as port numbers.
    const unsigned char digit = static_cast<unsigned char>(base[3]);
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}
