// The packaged program's icon and version details read back by an independent reader, icoutils' wrestool.
#include "PeBytes.h"
#include "PeResources.h"
#include "ProgramDetails.h"

#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using ::testing::HasSubstr;
using namespace pebytes;

// Runs the command through the shell and returns everything it wrote to standard output, read in
// 4096-byte chunks until fread gives 0. A failed popen gives an empty string, the same result as a
// command that prints nothing.
std::string Output(const std::string& command) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Spells the text as UTF-16 little-endian bytes, low byte first, so it can be searched for in the
// raw version resource. For example, u"€" (U+20AC) gives the bytes 0xAC, 0x20.
std::string Utf16Bytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

TEST(ProgramDetails, WrestoolReadsTheNewIconGroupAndVersionStrings) {
    PeImage image(SmallProgram());
    const Bytes icoFile = ThreeImageIcon();
    const std::vector<IconImage> icon = ParseIconFile(icoFile, "show.ico");
    ApplyProgramDetails(image, &icon, {{"FileDescription", "Moonlight tour"}, {"Comments", "Ünïcode €"}});
    TempDir dir;
    const std::string program = dir.File("show.exe");
    WriteBytes(program, image.Bytes());
    // The check comes after the program is written, and it stops the test before any wrestool
    // output is relied on.
    ASSERT_NE(Output("command -v wrestool"), "") << "wrestool missing: scripts/setup installs icoutils";

    const std::string listing = Output("wrestool -l '" + program + "' 2>&1");
    EXPECT_THAT(listing, HasSubstr("--type=14 --name='MAINICON' --language=1033"));
    EXPECT_THAT(listing, HasSubstr("--type=16 --name=1 --language=1033"));
    // One line per resource: three icon images, the group, the version and the manifest. A seventh
    // line would mean the stub's own icon image is still there.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6) << listing;
    // The icon file wrestool rebuilds from the group starts with ours, byte for byte (it pads the end).
    const std::string rebuilt = Output("wrestool -x --type=14 '" + program + "'");
    // The rebuilt file must be at least as long as ours before its first icoFile.size() bytes are
    // compared.
    ASSERT_GE(rebuilt.size(), icoFile.size());
    EXPECT_TRUE(std::equal(icoFile.begin(), icoFile.end(), reinterpret_cast<const uint8_t*>(rebuilt.data())))
        << "wrestool reads another icon";
    // With --raw the version resource comes out unparsed, so the strings are looked for as UTF-16
    // bytes. The non-ASCII text shows that the UTF-8 input was converted.
    const std::string raw = Output("wrestool -x --raw --type=16 '" + program + "'");
    EXPECT_THAT(raw, HasSubstr(Utf16Bytes(u"Moonlight tour")));
    EXPECT_THAT(raw, HasSubstr(Utf16Bytes(u"Ünïcode €")));
}

} // namespace
