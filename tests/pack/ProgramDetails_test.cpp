// The packaged program's icon and version details: a program laid out by hand gets a new icon group and version
// strings, read back; the image stays consistent (sections, sizes, symbol table, checksum); bad icon files, version
// texts and program images are refused with what is wrong.
#include "ProgramDetails.h"
#include "PeBytes.h"
#include "PeResources.h"

#include "base/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using namespace pebytes;

TEST(ProgramDetails, NewIconGroupAndVersionStringsReadBackAndTheRestOfTheProgramStays) {
    const Bytes original = SmallProgram();
    PeImage image(original);
    const Bytes icoFile = ThreeImageIcon();
    const std::vector<IconImage> icon = ParseIconFile(icoFile, "show.ico");
    ApplyProgramDetails(image, &icon,
                        {{"FileDescription", "Moonlight tour"}, {"FileVersion", "2.5.1"}, {"Comments", "Ünïcode €"}});
    // A reference into image, valid only as long as image is not edited again.
    const Bytes& edited = image.Bytes();

    // Our reader: the group lists the three images by new numbers, each with its bytes; other resources unchanged.
    const ResourceTree tree = PeImage(edited).Resources();
    const ResourceTree before = PeImage(original).Resources();
    // Four types, as in the stub: icon, group icon, version and manifest.
    ASSERT_EQ(tree.size(), 4u);
    // The manifest (type 24) is not touched, so its bytes must match the stub's.
    EXPECT_EQ(tree.at(ResourceName::Id(24)).begin()->second.at(1033).bytes,
              before.at(ResourceName::Id(24)).begin()->second.at(1033).bytes);
    const ResourceNames& groups = tree.at(ResourceName::Id(ResourceType::GroupIcon));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.begin()->first, ResourceName::Text(u"MAINICON"));
    const Bytes group = groups.begin()->second.at(1033).bytes;
    // A 6-byte header plus one 14-byte entry per image; the stub's group had a single entry.
    ASSERT_EQ(group.size(), 6u + 3 * 14);
    const ResourceNames& icons = tree.at(ResourceName::Id(ResourceType::Icon));
    EXPECT_EQ(icons.size(), 3u) << "the old image is left behind";
    for (size_t i = 0; i < 3; ++i) {
        // Each entry holds its image id at offset 12 and its byte count at offset 8, the layout
        // that ResourceSection writes.
        const uint16_t id = Get16(group, 6 + 14 * i + 12);
        ASSERT_TRUE(icons.count(ResourceName::Id(id))) << "image " << i;
        EXPECT_EQ(icons.at(ResourceName::Id(id)).at(1033).bytes, icon[i].data);
        EXPECT_EQ(Get32(group, 6 + 14 * i + 8), icon[i].data.size());
    }
    const VersionResourceView version =
        ReadVersionResource(tree.at(ResourceName::Id(ResourceType::Version)).begin()->second.at(1033).bytes);
    // "2.5.1" has three parts, so the missing fourth number is 0.
    EXPECT_EQ(version.fileVersion, (std::array<uint16_t, 4>{2, 5, 1, 0}));
    EXPECT_EQ(version.productVersion, (std::array<uint16_t, 4>{0, 1, 0, 0})) << "not asked to change";
    // Keys already in the stub keep their place and FileVersion is replaced where it stood.
    // Comments is new and comes last.
    const std::vector<std::pair<std::u16string, std::u16string>> strings = {{u"FileDescription", u"Moonlight tour"},
                                                                            {u"CompanyName", u"Stub makers"},
                                                                            {u"FileVersion", u"2.5.1"},
                                                                            {u"ProductVersion", u"0.1.0"},
                                                                            {u"Comments", u"Ünïcode €"}};
    EXPECT_EQ(version.strings, strings);

    // The image around them: one more section, the directory inside it, sizes grown to cover it, the old section
    // renamed, the symbol table moved with its bytes, the checksum of the new bytes.
    EXPECT_EQ(Get16(edited, kPeAt + 6), 4);
    // The new header follows the stub's three in the table, which starts at kSectionsAt for a PE32
    // optional header of 224 bytes.
    const size_t added = kSectionsAt + 3 * 40;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&edited[added]), 6), std::string(".rsrc\0", 6));
    // The old section is renamed ".rsrc0" so that only the new one carries the name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&edited[kSectionsAt + 40]), 6), std::string(".rsrc0", 6));
    const uint32_t rva = Get32(edited, added + 12);
    const uint32_t rawAt = Get32(edited, added + 20);
    const uint32_t rawSize = Get32(edited, added + 16);
    // The stub's image ends at 0x4000 (.reloc at 0x3000 plus one 0x1000 page), so the new section
    // starts there.
    EXPECT_EQ(rva, 0x4000u);
    // Raw data goes where the symbol table began: .reloc's raw data ends at 0xE00 + 0x200 =
    // 0x1000.
    EXPECT_EQ(rawAt, kTailAt);
    // The resource entry is directory 2, at 96 + 2 * 8 = 112 bytes into a PE32 optional header.
    // Its size field, 4 bytes further on, must equal the section's virtual size.
    EXPECT_EQ(Get32(edited, kOptionalAt + 96 + 16), rva);
    EXPECT_EQ(Get32(edited, kOptionalAt + 96 + 20), Get32(edited, added + 8));
    // SizeOfImage is 0x4000 plus the virtual size rounded up to 0x1000. For example, a size of
    // 0x1234 rounds to 0x2000, giving 0x6000.
    EXPECT_EQ(Get32(edited, kOptionalAt + 56), 0x4000 + ((Get32(edited, added + 8) + 0xFFF) & ~0xFFFu));
    EXPECT_EQ(rawSize % 0x200, 0u);
    // The symbol table follows the new raw data, and the tail bytes are still the last in the
    // file.
    EXPECT_EQ(Get32(edited, kPeAt + 12), kTailAt + rawSize);
    EXPECT_EQ(std::string(edited.end() - static_cast<ptrdiff_t>(kTail.size()), edited.end()), kTail);
    // Bytes 0x400 to 0x1000 hold .text, the old .rsrc and .reloc; they must be unchanged in place.
    EXPECT_TRUE(std::equal(original.begin() + 0x400, original.begin() + kTailAt, edited.begin() + 0x400))
        << "section data moved";
    // The checksum is recomputed over the edited bytes, given where its field lies. It must equal
    // the stored value and must not be 0, so a field left unwritten cannot pass.
    PeChecksum checksum(image.ChecksumOffset());
    checksum.Add(edited.data(), edited.size());
    EXPECT_EQ(Get32(edited, image.ChecksumOffset()), checksum.Final());
    EXPECT_NE(checksum.Final(), 0u);
}

TEST(ProgramDetails, EditingTwiceReplacesTheFirstEditAndAProgramWithoutResourcesGetsThem) {
    PeImage image(SmallProgram());
    const std::vector<IconImage> first = ParseIconFile(ThreeImageIcon(), "a.ico");
    ApplyProgramDetails(image, &first, {{"ProductName", "One"}});
    const std::vector<IconImage> second = ParseIconFile(IconFile({BitmapImage(0x33)}, {16}), "b.ico");
    ApplyProgramDetails(image, &second, {{"ProductName", "Two"}, {"ProductVersion", "3.4.5.6"}});
    const ResourceTree tree = image.Resources();
    // One image: the three from the first edit are gone, not kept beside the new one.
    EXPECT_EQ(tree.at(ResourceName::Id(ResourceType::Icon)).size(), 1u);
    const VersionResourceView version =
        ReadVersionResource(tree.at(ResourceName::Id(ResourceType::Version)).begin()->second.begin()->second.bytes);
    EXPECT_EQ(version.productVersion, (std::array<uint16_t, 4>{3, 4, 5, 6}));
    // Exactly one ProductName entry, holding "Two": the second edit replaced the first edit's
    // string rather than adding another.
    EXPECT_EQ(std::count(version.strings.begin(), version.strings.end(),
                         std::pair<std::u16string, std::u16string>{u"ProductName", u"Two"}),
              1);

    // Without a resource directory: the group and version are made from nothing.
    Bytes bare = SmallProgram();
    // Zeroing the resource directory's address and size hides the .rsrc section's tree, although
    // its bytes stay in the file.
    Put32(bare, kOptionalAt + 96 + 16, 0);
    Put32(bare, kOptionalAt + 96 + 20, 0);
    PeImage fresh(bare);
    EXPECT_TRUE(fresh.Resources().empty());
    // With no tree to extend, the group is given the id 1 and the version the language 1033. "1.2"
    // reads as 1, 2, 0, 0.
    ApplyProgramDetails(fresh, &second, {{"FileVersion", "1.2"}});
    const ResourceTree made = fresh.Resources();
    EXPECT_EQ(made.at(ResourceName::Id(ResourceType::GroupIcon)).count(ResourceName::Id(1)), 1u);
    EXPECT_EQ(
        ReadVersionResource(made.at(ResourceName::Id(ResourceType::Version)).at(ResourceName::Id(1)).at(1033).bytes)
            .fileVersion,
        (std::array<uint16_t, 4>{1, 2, 0, 0}));
}

// The stub here has a 240-byte optional header, so its section table starts 16 bytes after
// kSectionsAt. Its data directories start at offset 112 instead of 96.
TEST(ProgramDetails, Pe32PlusProgramsFindTheirDirectoriesFurtherOn) {
    PeImage image(SmallProgram(true));
    ASSERT_EQ(image.Resources().size(), 4u);
    const std::vector<IconImage> icon = ParseIconFile(ThreeImageIcon(), "show.ico");
    ApplyProgramDetails(image, &icon, {{"ProductName", "Wide"}});
    const Bytes& edited = image.Bytes();
    const size_t directory = kOptionalAt + 112 + 16;
    EXPECT_EQ(Get32(edited, directory), 0x4000u);
    // In PE32+ the bytes at offset 96 belong to other header fields; the stub leaves them 0, and
    // this shows that nothing was written there.
    EXPECT_EQ(Get32(edited, kOptionalAt + 96 + 16), 0u) << "written where PE32 keeps the directory";
    const ResourceTree tree = PeImage(edited).Resources();
    EXPECT_EQ(tree.at(ResourceName::Id(ResourceType::Icon)).size(), 3u);
    EXPECT_EQ(Get16(edited, kPeAt + 6), 4);
}

TEST(ProgramDetails, IconFilesThatAreNotIconsOrAreCutShortAreRefused) {
    const Bytes good = ThreeImageIcon();
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // Each case changes one field of a good three-image file, whose directory is 6 + 3 * 16 = 54
    // bytes long.
    Bytes cursor = good;
    // A type of 2 marks a cursor; icon files have 1.
    cursor[2] = 2;
    Bytes none = good;
    Put16(none, 4, 0);
    Bytes pastEnd = good;
    // The third entry's size is set to 100000, far past the end of the file.
    Put32(pastEnd, 6 + 16 * 2 + 8, 100000);
    Bytes inDirectory = good;
    // The first image's offset is set to 10, which lies inside the 54-byte directory.
    Put32(inDirectory, 6 + 12, 10);
    Bytes neither = good;
    // Offset 54 is the first byte of the first image, the PNG; an 'X' there breaks its signature.
    neither[6 + 16 * 3] = 'X';
    const std::string text = "not an icon at all";
    const std::vector<Case> cases = {
        {"a text file", Bytes(text.begin(), text.end()), "is not an icon file"},
        {"empty", Bytes(), "is not an icon file"},
        {"a cursor", cursor, "is not an icon file"},
        {"no images", none, "is not an icon file"},
        {"directory cut short", Bytes(good.begin(), good.begin() + 30), "is cut short"},
        {"last image cut short", Bytes(good.begin(), good.end() - 1), "is cut short: image 3 of 3"},
        {"image size past the end", pastEnd, "is cut short: image 3 of 3"},
        {"image inside the directory", inDirectory, "image 1 of 3 has no data of its own"},
        {"image neither PNG nor bitmap", neither, "image 1 of 3 is neither a PNG nor a bitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ParseIconFile(c.bytes, "show.ico");
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            // The message must name the file name passed in as well as the fault.
            EXPECT_THAT(error.what(), HasSubstr("show.ico"));
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
    // Planes and bits left 0 by an editor are taken from the images.
    Bytes zeroed = good;
    for (size_t i = 0; i < 3; ++i) {
        Put16(zeroed, 6 + 16 * i + 4, 0);
        Put16(zeroed, 6 + 16 * i + 6, 0);
    }
    const std::vector<IconImage> images = ParseIconFile(zeroed, "show.ico");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].bitCount, 32) << "RGBA PNG";
    EXPECT_EQ(images[1].bitCount, 32) << "32-bit bitmap";
    EXPECT_EQ(images[2].planes, 1);
}

TEST(ProgramDetails, VersionNumbersAndUtf8TextsAreReadOrRefused) {
    using Numbers = std::optional<std::array<uint16_t, 4>>;
    // Up to four dotted numbers are read from the start of the text and anything after them is
    // ignored. The text must begin with a digit, and each number must fit in 16 bits.
    const std::vector<std::pair<std::string, Numbers>> numbers = {
        {"1.2.3.4", Numbers{{1, 2, 3, 4}}},
        {"2.1", Numbers{{2, 1, 0, 0}}},
        {"1.0.3.7 beta", Numbers{{1, 0, 3, 7}}},
        {"5 (final)", Numbers{{5, 0, 0, 0}}},
        {"1.2.3.4.5", Numbers{{1, 2, 3, 4}}},
        {"65535.0", Numbers{{65535, 0, 0, 0}}},
        {"65536", std::nullopt},
        {"v1.2", std::nullopt},
        {"", std::nullopt},
        {".1", std::nullopt},
    };
    for (const auto& [text, expected] : numbers)
        EXPECT_EQ(VersionNumbers(text), expected) << text;

    // The decoding is strict: it refuses a lone continuation byte, overlong forms, surrogates, a
    // sequence cut short, and code points past U+10FFFF.
    const std::vector<std::pair<std::string, std::optional<std::u16string>>> texts = {
        {"plain", u"plain"},
        {"\xC3\x9C", u"\u00DC"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\x80", std::nullopt},
        {"\xC0\xAF", std::nullopt},     // overlong
        {"\xED\xA0\x80", std::nullopt}, // a surrogate
        {"\xE2\x82", std::nullopt},     // cut short
        {"\xF4\x90\x80\x80", std::nullopt},
    };
    for (const auto& [text, expected] : texts)
        EXPECT_EQ(Utf16FromUtf8(text), expected) << text;
    // Keys are matched without regard to case and returned in their canonical spelling; a key that
    // is not known gives nullopt.
    EXPECT_EQ(CanonicalVersionKey("fileversion"), std::optional<std::string>("FileVersion"));
    EXPECT_EQ(CanonicalVersionKey("FileVersions"), std::nullopt);
}

TEST(ProgramDetails, DamagedProgramImagesAreRefusedBeforeAnythingIsRead) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        bool wide;
    };
    // Each case writes one 16- or 32-bit value into a fresh stub. For example, 0x5000 sections at
    // 40 bytes each reach far past the file. The last case clears the subdirectory bit, so the
    // first type points at a data entry instead of a table.
    const std::vector<Case> cases = {
        {"no MZ", 0, 'X', false},
        {"PE header past the end", 0x3C, 0x7FFFFFF0, true},
        {"no PE signature", kPeAt, 'X', false},
        {"unknown optional header", kOptionalAt, 0x55, false},
        {"section table past the end", kPeAt + 6, 0x5000, false},
        {"resource directory outside every section", kOptionalAt + 96 + 16, 0x9000, true},
        {"resource table past its section", kRsrcAt + 14, 0xFFFF, false},
        {"data past its section", kRsrcAt + 0x110 + 4, 0x100000, true},
        {"a name past its section", kRsrcAt + 0x30 + 0x18 + 16, 0x80000000u | 0x7FF, true},
        {"a type pointing at data", kRsrcAt + 16 + 4, 0x110, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = SmallProgram();
        if (c.wide)
            Put32(bytes, c.at, c.value);
        else
            Put16(bytes, c.at, c.value);
        // Construction and Resources() are both inside EXPECT_THROW, so an Exception from either
        // one passes.
        EXPECT_THROW(PeImage(bytes).Resources(), Exception);
    }
}

} // namespace
