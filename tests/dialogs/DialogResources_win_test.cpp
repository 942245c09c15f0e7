// The resources that halvane.exe carries, read from the built program: both dialog templates control by control,
// the icon's sizes, the version and the manifest; and a program without the templates, whose prompt fails.
#include "ProgramRunner.h"

#include "dialogs/resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The expected style of both dialog frames. It includes DS_SETFONT, so the reader also reads each
// template's font block.
constexpr DWORD kWindowStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | DS_SETFONT;

// One child control as read from a template. In expectations, Text "*" means any non-empty text.
struct Control {
    DWORD Id;
    std::string Class; // upper case; the predefined classes by name
    std::string Text;
    short X, Y, Cx, Cy;
    DWORD Style;
    DWORD ExStyle;
};

struct Template {
    DWORD Style = 0;
    DWORD ExStyle = 0;
    short X = 0, Y = 0, Cx = 0, Cy = 0;
    std::string Caption;
    WORD PointSize = 0;
    std::string Font;
    std::vector<Control> Controls;
};

// Reads the extended dialog template format, bounded by the resource's size.
class TemplateReader {
public:
    // The reader keeps only a pointer into the caller's bytes, which must outlive every Read call.
    TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    // Walks the extended dialog template in order: version 1 and signature 0xFFFF, help id,
    // extended style, style, control count, the frame's rectangle, menu, class, caption, and the
    // font block only when DS_SETFONT is set. Then come the controls, each starting on a 4-byte
    // boundary, each with a DWORD id and followed by its count of creation-data bytes.
    Template Read() {
        Template t;
        const WORD version = Word(), signature = Word();
        EXPECT_EQ(version, 1);
        EXPECT_EQ(signature, 0xFFFF) << "an extended template";
        Dword(); // help id
        t.ExStyle = Dword();
        t.Style = Dword();
        const WORD count = Word();
        t.X = Short(), t.Y = Short(), t.Cx = Short(), t.Cy = Short();
        EXPECT_EQ(NameOrOrdinal(), "") << "no menu";
        EXPECT_EQ(NameOrOrdinal(), "") << "the standard dialog class";
        t.Caption = String();
        if (t.Style & DS_SETFONT) {
            t.PointSize = Word();
            Word(); // weight
            Byte(); // italic
            Byte(); // character set
            t.Font = String();
        }
        // Stops at the first read past the end, so a short resource gives fewer controls rather
        // than reading outside the data.
        for (WORD i = 0; i < count && ok_; ++i) {
            Align();
            Control c{};
            Dword(); // help id
            c.ExStyle = Dword();
            c.Style = Dword();
            c.X = Short(), c.Y = Short(), c.Cx = Short(), c.Cy = Short();
            c.Id = Dword();
            c.Class = ClassName();
            c.Text = NameOrOrdinal();
            // Skips the creation data by its byte count. If the count runs past the end, the next
            // Has call fails.
            pos_ += Word(); // creation data
            t.Controls.push_back(c);
        }
        EXPECT_TRUE(ok_) << "the template ends before its last control";
        return t;
    }

private:
    bool Has(size_t n) {
        // Failure is sticky: after the first overrun, every later read returns 0 and ok_ stays
        // false.
        ok_ = ok_ && pos_ + n <= size_;
        return ok_;
    }
    BYTE Byte() { return Has(1) ? data_[pos_++] : 0; }
    WORD Word() {
        if (!Has(2))
            return 0;
        // Little-endian: the low byte comes first.
        const WORD w = static_cast<WORD>(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return w;
    }
    short Short() { return static_cast<short>(Word()); }
    DWORD Dword() {
        const DWORD low = Word();
        return low | static_cast<DWORD>(Word()) << 16;
    }
    // Rounds pos_ up to a multiple of 4, so 13 becomes 16 and 16 stays 16. Offsets count from the
    // template's start.
    void Align() { pos_ = (pos_ + 3) & ~size_t{3}; }
    // UTF-16 text of these templates is ASCII.
    std::string String() {
        std::string text;
        // Stops at the NUL terminator, or at the end of the data, where Word returns 0.
        for (WORD c = Word(); c != 0 && ok_; c = Word())
            text.push_back(static_cast<char>(c));
        return text;
    }
    // A first word of 0xFFFF is followed by an ordinal, read as "#n". Otherwise the reader rewinds
    // and reads a string, so a lone 0 word reads as "", which is how "no menu" and the standard
    // class appear.
    std::string NameOrOrdinal() {
        const size_t start = pos_;
        const WORD first = Word();
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        pos_ = start;
        return String();
    }
    std::string ClassName() {
        std::string name = NameOrOrdinal();
        // Ordinals 0x80, 0x81 and 0x82 are the predefined button, edit and static classes. Named
        // classes are upper-cased, so the comparison ignores case.
        if (name == "#128")
            return "BUTTON";
        if (name == "#129")
            return "EDIT";
        if (name == "#130")
            return "STATIC";
        for (char& c : name)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return name;
    }

    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// halvane.exe beside the test, loaded for its resources only.
class StubResources : public ::testing::Test {
protected:
    void SetUp() override {
        // As a data file the program is mapped only for its resources; none of its code runs.
        module_ = LoadLibraryExA(Path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_)
            FreeLibrary(module_);
    }
    static std::string Path() { return ModuleDirectory() + "halvane.exe"; }
    // Returns a copy of the resource's bytes, or an empty string when the resource is not found or
    // cannot be loaded.
    std::string Bytes(const char* name, LPCSTR type) const {
        const HRSRC resource = FindResourceA(module_, name, type);
        const HGLOBAL loaded = resource ? LoadResource(module_, resource) : nullptr;
        if (!loaded)
            return std::string();
        return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, resource));
    }
    Template DialogTemplate(const char* name) const {
        const std::string bytes = Bytes(name, RT_DIALOG);
        EXPECT_FALSE(bytes.empty()) << name;
        return TemplateReader(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()).Read();
    }

    HMODULE module_ = nullptr;
};

void ExpectControls(const Template& actual, const std::vector<Control>& expected) {
    // This ASSERT returns only from this helper, so on a count mismatch the calling test goes on
    // but no control is compared.
    ASSERT_EQ(actual.Controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Control& a = actual.Controls[i];
        const Control& e = expected[i];
        SCOPED_TRACE(e.Id);
        EXPECT_EQ(a.Id, e.Id) << "in template order";
        EXPECT_EQ(a.Class, e.Class);
        if (e.Text == "*")
            EXPECT_FALSE(a.Text.empty());
        else
            EXPECT_EQ(a.Text, e.Text);
        EXPECT_EQ(a.X, e.X);
        EXPECT_EQ(a.Y, e.Y);
        EXPECT_EQ(a.Cx, e.Cx);
        EXPECT_EQ(a.Cy, e.Cy);
        EXPECT_EQ(a.Style, e.Style) << std::hex << a.Style << " " << e.Style;
        EXPECT_EQ(a.ExStyle, e.ExStyle);
    }
}

// Both dialogs share the frame's style, its position at 18,39 and the font; only the size and the
// caption differ.
void ExpectFrame(const Template& t, short cx, short cy, const char* caption) {
    EXPECT_EQ(t.Style, kWindowStyle);
    EXPECT_EQ(t.ExStyle, static_cast<DWORD>(WS_EX_CONTROLPARENT));
    EXPECT_EQ(t.X, 18);
    EXPECT_EQ(t.Y, 39);
    EXPECT_EQ(t.Cx, cx);
    EXPECT_EQ(t.Cy, cy);
    EXPECT_EQ(t.Caption, caption);
    EXPECT_EQ(t.Font, "MS Sans Serif");
    EXPECT_EQ(t.PointSize, 1);
}

TEST_F(StubResources, PasswordPromptTemplate) {
    const Template t = DialogTemplate("PW_DIALOG");
    ExpectFrame(t, 190, 45, "Enter password");
    const DWORD child = WS_CHILD | WS_VISIBLE;
    ExpectControls(t, {{IDC_PW_LABEL, "STATIC", "Password:", 8, 2, 170, 8, child | SS_LEFTNOWORDWRAP, 0},
                       {IDC_PW_EDIT, "EDIT", "", 8, 12, 177, 12, child | WS_BORDER | WS_TABSTOP | ES_PASSWORD, 0},
                       {IDC_PW_OK, "BUTTON", "OK", 104, 28, 37, 14, child | WS_TABSTOP | BS_PUSHBUTTON, 0},
                       {IDC_PW_CANCEL, "BUTTON", "Cancel", 148, 28, 37, 14, child | WS_TABSTOP | BS_PUSHBUTTON, 0}});
}

TEST_F(StubResources, SetupDialogTemplate) {
    const Template t = DialogTemplate("SETUP_DIALOG");
    ExpectFrame(t, 209, 87, "Setup");
    const DWORD box = WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX;
    ExpectControls(t, {{IDC_SETUP_KEYBOARD, "BUTTON", "Keyboard interaction", 11, 56, 100, 12, box, 0},
                       {IDC_SETUP_RIGHT_MENU, "BUTTON", "Display right-click menu", 11, 45, 111, 12, box, 0},
                       {IDC_SETUP_MOUSE, "BUTTON", "Mouse interaction", 11, 34, 103, 12, box | WS_VISIBLE, 0},
                       {IDC_SETUP_BANNER, "STATIC", "*", 57, 6, 120, 17, WS_CHILD | WS_VISIBLE | SS_CENTER, 0},
                       {IDC_SETUP_SOUND, "BUTTON", "Sound mute", 146, 34, 60, 12, box, 0},
                       {IDC_SETUP_MIDI, "BUTTON", "Midi mute", 146, 45, 60, 12, box, 0},
                       {IDC_SETUP_ICON, "STATIC", "", 6, 4, 18, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0},
                       {IDC_SETUP_RULE, "STATIC", "", 6, 29, 201, 1, WS_CHILD | WS_VISIBLE | SS_WHITERECT, 0}});
}

TEST_F(StubResources, IconComesInBothSizes) {
    const std::string group = Bytes("MAINICON", RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    const auto* bytes = reinterpret_cast<const BYTE*>(group.data());
    // The group resource starts with a 6-byte header whose image count is at offsets 4 and 5. Each
    // entry is 14 bytes, with the width and height in its first two bytes, so two images take 6 +
    // 28 = 34 bytes.
    const size_t count = bytes[4] | bytes[5] << 8;
    ASSERT_EQ(group.size(), 6 + 14 * count);
    bool sizes[2] = {};
    for (size_t i = 0; i < count; ++i) {
        const BYTE width = bytes[6 + 14 * i], height = bytes[7 + 14 * i];
        EXPECT_EQ(width, height);
        sizes[0] |= width == 16;
        sizes[1] |= width == 32;
    }
    EXPECT_TRUE(sizes[0] && sizes[1]) << "16 and 32 pixels";
}

TEST_F(StubResources, VersionNamesTheProgram) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(Path().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(Path().c_str(), 0, size, info.data()));
    const auto text = [&](const char* name) {
        char* value = nullptr;
        UINT length = 0;
        // 040904B0 is the U.S. English, Unicode string table. A missing entry reads as "(none)",
        // so the failure message shows it.
        const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
        return VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value
                   ? std::string(value)
                   : std::string("(none)");
    };
    EXPECT_EQ(text("ProductName"), "Halvane");
    EXPECT_EQ(text("FileVersion"), HV_EXPECTED_VERSION);
    EXPECT_EQ(text("ProductVersion"), HV_EXPECTED_VERSION);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // The three-part version comes from the fixed info: major and minor from the high and low
    // words of dwFileVersionMS, and the build from the high word of dwFileVersionLS.
    const std::string numeric = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numeric, HV_EXPECTED_VERSION);
}

TEST_F(StubResources, ManifestDeclaresTheProgramDpiUnaware) {
    // Resource type 24 is RT_MANIFEST, and id 1 is the manifest the loader applies to a program.
    const std::string manifest = Bytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find(">false</dpiAware>"), std::string::npos);
    EXPECT_NE(manifest.find(">unaware</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // With no Common-Controls dependency, the dialogs use the classic controls.
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos) << "the classic controls";
}

TEST(PasswordPrompt, ProgramWithoutTheTemplateReportsItAndRefuses) {
    // pw_probe exits with 3 when the password check fails; without templates it must show the
    // error box once and then return that code.
    const DismissedRun run = RunAndDismiss(ModuleDirectory() + "pw_probe.exe", "Error");
    EXPECT_EQ(run.BoxText, "Error creating PW dialog");
    EXPECT_EQ(run.ExitCode, 3u) << "counted as cancelled: no further attempt, no box for a wrong password";
}

} // namespace
