// Shows packed by halvane-pack as an author packs them (the CTest fixtures init_packed_show.sh and
// details_packed_show.sh): the settings file that "init" writes starts the show at once, without a password prompt,
// and the run leaves nothing behind; a show given its own icon and version details shows them to Windows, before and
// after signing, and still plays.
#include "ShowFixture.h"

#include <gtest/gtest.h>
#include <imagehlp.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The packer's --version-info values, as VerQueryValue gives them.
std::string VersionString(const std::vector<char>& info, const char* key) {
    // Looks the key up in the version resource's string table under the fixed "040904B0" block, so
    // a block or key the packer did not write gives "(none)" and the expectation prints that
    // instead of failing on a null pointer.
    char* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + key;
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return "(none)";
    return value;
}

// The colour (0xRRGGBB) of the large icon's pixel at x, y.
uint32_t IconPixel(HICON icon, int x, int y, int& width) {
    // Copies the icon's colour bitmap into a 32-bit top-down buffer, so row y counts from the top
    // and the pixel sits at y * width + x. The width comes from the colour bitmap and is handed
    // back so the caller can find the centre. Both bitmaps that GetIconInfo made are deleted
    // before returning.
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts))
        return 0xDEAD;
    BITMAP bitmap{};
    GetObjectA(parts.hbmColor, sizeof bitmap, &bitmap);
    width = bitmap.bmWidth;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight; // top-down
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap.bmWidth) * static_cast<size_t>(bitmap.bmHeight));
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, parts.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
    // A 32-bit DIB pixel reads as 0xAARRGGBB, so masking off the top byte leaves 0xRRGGBB; for
    // example, a blue edge of 0xFF1040C0 gives 0x1040C0.
    return pixels[static_cast<size_t>(y * bitmap.bmWidth + x)] & 0xFFFFFF;
}

// Reads the details from the unsigned output and from the signed one, then plays only the signed
// show.
TEST_F(Show, IconAndVersionDetailsAreWhatWindowsReadsBeforeAndAfterSigningAndTheSignedShowPlays) {
    const std::string directory = ModuleDirectory() + "details\\";
    ASSERT_TRUE(PathExists(directory + "detailsshow.exe")) << "made by the CTest fixture show_tests.details_show_fixture";
    for (const char* name : {"unsigned.exe", "detailsshow.exe"}) {
        SCOPED_TRACE(name);
        const std::string path = directory + name;
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        ASSERT_GT(size, 0u);
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwFileVersionMS, 0x00020005u);
        EXPECT_EQ(fixed->dwFileVersionLS, 0x00010007u);
        EXPECT_EQ(fixed->dwProductVersionMS, 0x00020005u);
        EXPECT_EQ(fixed->dwProductVersionLS, 0u);
        EXPECT_EQ(VersionString(info, "FileDescription"), "Moonlight Tour");
        EXPECT_EQ(VersionString(info, "ProductName"), "Moonlight");
        EXPECT_EQ(VersionString(info, "CompanyName"), "Night Owl Films");
        EXPECT_EQ(VersionString(info, "FileVersion"), "2.5.1.7");
        EXPECT_EQ(VersionString(info, "LegalCopyright"), "(c) 2026 Night Owl Films");
        EXPECT_EQ(VersionString(info, "OriginalFilename"), "halvane.exe") << "a string not given stays the stub's";

        // One icon group, drawn from the author's file: white at the centre, blue at the edge.
        EXPECT_EQ(ExtractIconExA(path.c_str(), -1, nullptr, nullptr, 0), 1u);
        HICON large = nullptr;
        HICON small = nullptr;
        // One call asks for one large and one small icon, and the count covers both, so 2 means
        // both sizes were found.
        ASSERT_EQ(ExtractIconExA(path.c_str(), 0, &large, &small, 1), 2u);
        for (HICON icon : {large, small}) {
            int width = 0;
            // Despite its name, centre holds the corner pixel at 0, 0. The call also sets width,
            // which the next line needs to find the true centre.
            const uint32_t centre = IconPixel(icon, 0, 0, width);
            EXPECT_EQ(IconPixel(icon, width / 2, width / 2, width), 0xFFFFFFu);
            // Blue means the red byte is below 0x40 and the blue byte above 0x80; green is not
            // checked.
            EXPECT_LT(centre & 0xFF0000, 0x400000u) << "edge not blue: " << std::hex << centre;
            EXPECT_GT(centre & 0xFF, 0x80u) << "edge not blue: " << std::hex << centre;
            DestroyIcon(icon);
        }

        DWORD header = 0;
        DWORD computed = 0;
        // The header checksum must match the one computed over the whole file, so changing icons
        // or signing has to rewrite the header checksum.
        ASSERT_EQ(MapFileAndCheckSumA(path.c_str(), &header, &computed), CHECKSUM_SUCCESS);
        EXPECT_EQ(header, computed) << "the header checksum is not the file's";
    }

    const std::string program = dir_.File("detailsshow.exe");
    ASSERT_TRUE(CopyFileA((directory + "detailsshow.exe").c_str(), program.c_str(), FALSE));
    PreferenceSection prefs("detailsshow");
    // Pointing the temporary-directory preference at base_ puts the run under base_, so the final
    // listing can show that nothing was left.
    ASSERT_TRUE(prefs.Set("Tamble Temp Directory", base_));
    const StartedShow show(program);
    ASSERT_NE(show.Host, nullptr);
    ASSERT_NE(show.Projector, nullptr) << "the re-iconed, signed show did not play";
    EXPECT_EQ(DirectoryListing(RunDir()), "projector.exe tamblerun0.dll ~halvane.run");
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, ShowPackedWithTheTemplateSettingsPlaysWithoutAPasswordPrompt) {
    const std::string packed = ModuleDirectory() + "initshow\\initshow.exe";
    ASSERT_TRUE(PathExists(packed)) << "made by the CTest fixture show_tests.init_show_fixture";
    const std::string program = dir_.File("initshow.exe");
    ASSERT_TRUE(CopyFileA(packed.c_str(), program.c_str(), FALSE));
    PreferenceSection prefs("initshow");
    ASSERT_TRUE(prefs.Set("Tamble Temp Directory", base_));

    const StartedShow show(program);
    ASSERT_NE(show.Host, nullptr);
    EXPECT_EQ(FindProcessWindow(show.Process.Id(), "#32770"), nullptr) << "a dialog opened: the password prompt?";
    ASSERT_NE(show.Projector, nullptr) << "the movie did not show";
    EXPECT_EQ(DirectoryListing(RunDir()), "projector.exe tamblerun0.dll ~halvane.run");
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
}

} // namespace
