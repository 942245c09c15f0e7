// The archive's byte layout, its checksum and the validity test of trailers and entry headers.
#include "ArchiveBuilder.h"
#include "archive/ArchiveFormat.h"
#include "base/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t Checksum(const Bytes& bytes) {
    return ArchiveChecksum(bytes.data(), bytes.size());
}

TEST(ArchiveChecksum, KnownValues) {
    // The expected values fit sum = sum * 3 + byte: "abc" gives 97 * 9 + 98 * 3 + 99 = 1266.
    EXPECT_EQ(Checksum(BytesOf("abc")), 1266u);
    EXPECT_EQ(Checksum({}), 0u);
    // Bytes count as unsigned: a signed char would give 0x80 * 3 + 0xFF a different value.
    EXPECT_EQ(Checksum({0x80, 0xFF}), 639u);
    // Leading zero bytes add nothing, so only the last byte's 1 remains.
    EXPECT_EQ(Checksum({0, 0, 0, 0, 0, 1}), 1u);
    // The checksum of a range depends only on its bytes, not on where they sit in memory.
    EXPECT_EQ(ArchiveChecksum(BytesOf("xabcx").data() + 1, 3), 1266u);
}

TEST(ArchiveChecksum, WrapsModulo32Bits) {
    // 3^21 passes 2^32, so both ranges overflow many times; values computed independently.
    EXPECT_EQ(Checksum(Bytes(40, 0xFF)), 0x7B641BF0u);
    Bytes all(256);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(Checksum(all), 0xC1CC3C80u);
}

// Every field holds different byte values, so a field written at the wrong offset or in the wrong
// byte order shows up in the layout tests.
SessionTrailer SampleTrailer() {
    SessionTrailer trailer;
    trailer.DataOffset = 0x11223344;
    trailer.DataSize = 0x01020304;
    trailer.EntryCount = 5;
    trailer.Reserved = 0xCAFEBABE;
    trailer.TotalSize = 0x0A0B0C0D;
    trailer.InfoText = "info";
    trailer.SessionName = "Session1";
    return trailer;
}

EntryHeader SampleHeader() {
    EntryHeader header;
    header.FileName = "movie.dxr";
    header.SourceDir = "C:\\src";
    header.Folder = "QTOOL.X";
    header.Size = 0x00ABCDEF;
    header.StoredSize = 0x00123456;
    header.FileTime = 0x01D2F3A4B5C6D7E8ULL;
    return header;
}

Bytes FormattedTrailer(const SessionTrailer& trailer) {
    // The buffer starts as 0xEE, so a byte the formatter does not write stays recognisable instead
    // of reading as zero.
    Bytes bytes(TrailerSize, 0xEE);
    FormatTrailer(trailer, bytes.data());
    return bytes;
}

Bytes FormattedHeader(const EntryHeader& header) {
    Bytes bytes(EntryHeaderSize, 0xEE);
    FormatEntryHeader(header, bytes.data());
    return bytes;
}

// Reads a length byte and the text after it; it does not bound the length, so it is only used on
// formatted records.
std::string ShortString(const Bytes& bytes, size_t offset) {
    return std::string(bytes.begin() + offset + 1, bytes.begin() + offset + 1 + bytes[offset]);
}

TEST(ArchiveLayout, TrailerFieldsSitAtTheirOffsets) {
    const Bytes bytes = FormattedTrailer(SampleTrailer());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xA3, 0x61, 0x4A, 0x6A}));
    // Numbers are stored little-endian: DataOffset 0x11223344 appears as 44 33 22 11.
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), (Bytes{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(GetU32(bytes, 8), 0x01020304u);
    EXPECT_EQ(GetU32(bytes, 12), 5u);
    EXPECT_EQ(GetU32(bytes, 16), 0xCAFEBABEu);
    EXPECT_EQ(GetU32(bytes, 20), 0x0A0B0C0Du);
    EXPECT_EQ(ShortString(bytes, 24), "info");
    EXPECT_EQ(ShortString(bytes, 88), "Session1");
    // The checksum at offset 212 covers bytes 0 to 211; the four bytes from 216 to the end are
    // fixed.
    EXPECT_EQ(GetU32(bytes, 212), ArchiveChecksum(bytes.data(), 212));
    EXPECT_EQ(Bytes(bytes.begin() + 216, bytes.end()), (Bytes{0x0D, 0xBF, 0xF9, 0x8C}));
    EXPECT_TRUE(IsValidTrailer(bytes.data()));
}

TEST(ArchiveLayout, EntryHeaderFieldsSitAtTheirOffsets) {
    const Bytes bytes = FormattedHeader(SampleHeader());
    EXPECT_EQ(GetU32(bytes, 0), ArchiveMagic);
    EXPECT_EQ(ShortString(bytes, 4), "movie.dxr");
    EXPECT_EQ(ShortString(bytes, 260), "C:\\src");
    EXPECT_EQ(ShortString(bytes, 516), "QTOOL.X");
    EXPECT_EQ(GetU32(bytes, 772), 0x00ABCDEFu);
    EXPECT_EQ(GetU32(bytes, 776), 0x00123456u);
    // The 64-bit FileTime is stored as two 32-bit halves, low half first.
    EXPECT_EQ(GetU32(bytes, 780), 0xB5C6D7E8u); // low half first
    EXPECT_EQ(GetU32(bytes, 784), 0x01D2F3A4u);
    EXPECT_EQ(GetU32(bytes, 788), ArchiveChecksum(bytes.data(), 788));
    EXPECT_EQ(GetU32(bytes, 792), ArchiveEndMagic);
    EXPECT_TRUE(IsValidEntryHeader(bytes.data()));
}

TEST(ArchiveLayout, ParseReadsBackWhatFormatWrote) {
    const SessionTrailer trailer = ParseTrailer(FormattedTrailer(SampleTrailer()).data());
    EXPECT_EQ(trailer.DataOffset, 0x11223344u);
    EXPECT_EQ(trailer.DataSize, 0x01020304u);
    EXPECT_EQ(trailer.EntryCount, 5);
    EXPECT_EQ(trailer.Reserved, 0xCAFEBABEu);
    EXPECT_EQ(trailer.TotalSize, 0x0A0B0C0D);
    EXPECT_EQ(trailer.InfoText, "info");
    EXPECT_EQ(trailer.SessionName, "Session1");

    const EntryHeader header = ParseEntryHeader(FormattedHeader(SampleHeader()).data());
    EXPECT_EQ(header.FileName, "movie.dxr");
    EXPECT_EQ(header.SourceDir, "C:\\src");
    EXPECT_EQ(header.Folder, "QTOOL.X");
    EXPECT_EQ(header.Size, 0x00ABCDEFu);
    EXPECT_EQ(header.StoredSize, 0x00123456u);
    EXPECT_EQ(header.FileTime, 0x01D2F3A4B5C6D7E8ULL);
}

TEST(ArchiveLayout, ShortStringsUseTheLengthByteOnly) {
    // The packer leaves arbitrary bytes behind a short string's text; they count for the checksum only.
    Bytes bytes = FormattedTrailer(SampleTrailer());
    // 88 + 1 + 8 is the first byte after "Session1"'s eight characters; the loop fills the rest of
    // the 64-byte field up to 152.
    for (size_t i = 88 + 1 + 8; i < 152; ++i)
        bytes[i] = static_cast<uint8_t>('A' + i % 26);
    // The checksum is recomputed so the trailer stays valid and only the parser's use of the
    // length byte is tested.
    PutU32(bytes, 212, ArchiveChecksum(bytes.data(), 212));
    ASSERT_TRUE(IsValidTrailer(bytes.data()));
    EXPECT_EQ(ParseTrailer(bytes.data()).SessionName, "Session1");
}

TEST(ArchiveLayout, LengthBytesBeyondTheFieldAreNotTrusted) {
    Bytes bytes = FormattedTrailer(SampleTrailer());
    bytes[24] = 200; // InfoText claims more than its 64-byte field
    // A 64-byte field holds a length byte and at most 63 characters, so 64 is one too many.
    bytes[88] = 64;  // SessionName one more than fits
    const SessionTrailer trailer = ParseTrailer(bytes.data());
    // Only a bound is required: the parser may clip or drop such text, but must not read past the
    // field.
    EXPECT_LE(trailer.InfoText.size(), InfoTextMax);
    EXPECT_LE(trailer.SessionName.size(), SessionNameMax);
}

TEST(ArchiveLayout, LongestTextsFitAndLongerOnesAreRefused) {
    SessionTrailer trailer = SampleTrailer();
    // 63 characters fill a 64-byte trailer field; the entry header's fields, 256 bytes apart (4,
    // 260, 516), take up to 255.
    trailer.SessionName = std::string(63, 'n');
    trailer.InfoText = std::string(63, 'i');
    const Bytes bytes = FormattedTrailer(trailer);
    EXPECT_EQ(ParseTrailer(bytes.data()).SessionName, trailer.SessionName);
    EXPECT_EQ(ParseTrailer(bytes.data()).InfoText, trailer.InfoText);

    EntryHeader header = SampleHeader();
    header.FileName = std::string(255, 'f');
    header.SourceDir = std::string(255, 's');
    header.Folder = std::string(255, 'd');
    const EntryHeader parsed = ParseEntryHeader(FormattedHeader(header).data());
    EXPECT_EQ(parsed.FileName, header.FileName);
    EXPECT_EQ(parsed.SourceDir, header.SourceDir);
    EXPECT_EQ(parsed.Folder, header.Folder);

    // The header-sized buffer also serves the trailer, which ends at byte 220.
    Bytes out(EntryHeaderSize);
    // Captureless lambdas, each making one text one character too long; formatting must throw
    // rather than cut the text.
    const std::vector<void (*)(SessionTrailer&)> trailerTooLong = {
        [](SessionTrailer& t) { t.SessionName = std::string(64, 'n'); },
        [](SessionTrailer& t) { t.InfoText = std::string(64, 'i'); },
    };
    for (auto change : trailerTooLong) {
        SessionTrailer t = SampleTrailer();
        change(t);
        EXPECT_THROW(FormatTrailer(t, out.data()), Exception);
    }
    const std::vector<void (*)(EntryHeader&)> headerTooLong = {
        [](EntryHeader& h) { h.FileName = std::string(256, 'f'); },
        [](EntryHeader& h) { h.SourceDir = std::string(256, 's'); },
        [](EntryHeader& h) { h.Folder = std::string(256, 'd'); },
    };
    for (auto change : headerTooLong) {
        EntryHeader h = SampleHeader();
        change(h);
        EXPECT_THROW(FormatEntryHeader(h, out.data()), Exception);
    }
}

TEST(ArchiveValidity, AnyChangedTrailerByteInvalidates) {
    // Short texts leave meaningless bytes behind them in both string fields; those are covered too.
    const Bytes valid = FormattedTrailer(SampleTrailer());
    for (size_t i = 0; i < TrailerSize; ++i) {
        // Adding 0x01 changes the lowest bit and 0x80 the highest; the addition wraps, so 0xFF + 1
        // gives 0.
        for (int delta : {0x01, 0x80}) {
            Bytes bytes = valid;
            bytes[i] = static_cast<uint8_t>(bytes[i] + delta);
            EXPECT_FALSE(IsValidTrailer(bytes.data())) << "byte " << i << " + " << delta;
        }
    }
}

TEST(ArchiveValidity, AnyChangedEntryHeaderByteInvalidates) {
    const Bytes valid = FormattedHeader(SampleHeader());
    for (size_t i = 0; i < EntryHeaderSize; ++i) {
        Bytes bytes = valid;
        // XOR with 0x40 flips a single bit of each byte.
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ 0x40);
        EXPECT_FALSE(IsValidEntryHeader(bytes.data())) << "byte " << i;
    }
}

// Once the checksum is recomputed, only a change in the first four bytes, the magic, still
// invalidates, so the magic is checked on its own and every other field relies on the checksum.
TEST(ArchiveValidity, RecomputedChecksumRestoresValidityExceptForMagics) {
    const Bytes trailer = FormattedTrailer(SampleTrailer());
    for (size_t i = 0; i < TrailerChecksummed; ++i) {
        Bytes bytes = trailer;
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ 0x01);
        PutU32(bytes, TrailerChecksummed, ArchiveChecksum(bytes.data(), TrailerChecksummed));
        EXPECT_EQ(IsValidTrailer(bytes.data()), i >= 4) << "byte " << i;
    }
    const Bytes header = FormattedHeader(SampleHeader());
    for (size_t i = 0; i < EntryHeaderChecksummed; ++i) {
        Bytes bytes = header;
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ 0x01);
        PutU32(bytes, EntryHeaderChecksummed, ArchiveChecksum(bytes.data(), EntryHeaderChecksummed));
        EXPECT_EQ(IsValidEntryHeader(bytes.data()), i >= 4) << "byte " << i;
    }
}

struct NameCase {
    const char* Name;
    bool Plain;
};

// Lets gtest print a failing parameter as the quoted name instead of raw struct bytes.
std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << "\"" << c.Name << "\"";
}

class PlainFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainFileName, Classifies) {
    EXPECT_EQ(IsPlainFileName(GetParam().Name), GetParam().Plain);
}

// Refused are empty names, "." and "..", separators, drive colons and device names (con, nul,
// com1-9, lpt1-9) in any case, with an extension or a trailing blank; names that only begin or end
// with such a word, or use com10, are plain.
INSTANTIATE_TEST_SUITE_P(
    Names, PlainFileName,
    ::testing::Values(NameCase{"movie.dxr", true}, NameCase{".hidden", true}, NameCase{"a..b", true},
                      NameCase{"name.", true}, NameCase{"", false}, NameCase{".", false}, NameCase{"..", false},
                      NameCase{"a\\b", false}, NameCase{"\\", false}, NameCase{"a/b", false}, NameCase{"/etc", false},
                      NameCase{"C:x", false}, NameCase{"x:", false}, NameCase{"..\\evil.exe", false},
                      NameCase{"con", false}, NameCase{"Con.Txt", false}, NameCase{"lpt1.dll", false},
                      NameCase{"NUL .x", false}, NameCase{"com7", false}, NameCase{"console.txt", true},
                      NameCase{"icon.ico", true}, NameCase{"nul_.txt", true}, NameCase{"com10", true},
                      NameCase{"lpt.txt", true}, NameCase{"com", true}, NameCase{"comx", true},
                      NameCase{"auxiliary", true}, NameCase{"x.con", true}, NameCase{"prn2.txt", true}));

} // namespace
