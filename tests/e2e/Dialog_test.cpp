// The password prompt and the setup dialog of packaged programs, driven from outside as a viewer would: typing,
// buttons, the close box; the setup dialog's layouts, its preferences in the registry, the restart of a show after a
// change, and "/C". Screenshots of both dialogs go to the "screenshots" folder beside the test program.
#include "ShowFixture.h"

#include "dialogs/PasswordHash.h"
#include "dialogs/resource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// The five ids name the boxes of the setup dialog, and kBoxIds lists them in one fixed order.
// TemplatePositions measures each id in that list, so the layout test's check for five map entries
// depends on the ids being distinct.
constexpr int kEditId = IDC_PW_EDIT;
constexpr int kOkId = IDC_PW_OK;
constexpr int kCancelId = IDC_PW_CANCEL;
constexpr int kMouseBox = IDC_SETUP_MOUSE;
constexpr int kRightMenuBox = IDC_SETUP_RIGHT_MENU;
constexpr int kKeyboardBox = IDC_SETUP_KEYBOARD;
constexpr int kSoundBox = IDC_SETUP_SOUND;
constexpr int kMidiBox = IDC_SETUP_MIDI;
constexpr int kBannerId = IDC_SETUP_BANNER;
constexpr int kBoxIds[] = {kMouseBox, kRightMenuBox, kKeyboardBox, kSoundBox, kMidiBox};
// This is the default wait for a dialog to appear. WaitForDialog can spend it twice: once while
// polling for the window and once more on the WM_NULL round trip.
constexpr DWORD kDialogMs = 20000;
// The host is sent this message in the "setupsame" case, after which the test expects the setup
// dialog to lose the keyboard focus.
constexpr UINT kHostFocusProjector = 0x408;
// This is the WM_COMMAND id that the tests post to a show's host to open the setup dialog during a
// run.
constexpr WPARAM kSetupCommand = 130;
constexpr char kPassword[] = "secret";
constexpr char kWrongText[] = "Nope!";
// The order here is the order of the space-separated values that FivePreferences returns. Each row
// holds 24 characters, enough for the longest name plus its terminator.
constexpr char kFivePreferences[][24] = {"MouseExit", "AnyKeyExit", "Mute", "MidiMute", "DisplayRightClickMenu"};

// The process's shown dialogs that have a control with this id: 101 the prompt, 14 the setup dialog.
std::vector<HWND> ShownDialogs(DWORD processId, int controlId) {
    // "#32770" is the standard window class of dialog boxes. Any of them without the control is
    // dropped, which tells the prompt apart from the setup dialog.
    std::vector<HWND> dialogs = ProcessWindows(processId, "#32770");
    dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(),
                                 [&](HWND dialog) { return GetDlgItem(dialog, controlId) == nullptr; }),
                  dialogs.end());
    return dialogs;
}

// Returns the first matching dialog, or nullptr when the process shows none yet.
HWND FindDialog(DWORD processId, int controlId) {
    const std::vector<HWND> dialogs = ShownDialogs(processId, controlId);
    return dialogs.empty() ? nullptr : dialogs.front();
}

// Returns once the program polls the dialog's messages: a dialog is visible from its creation on, before the
// program has finished setting it up.
HWND WaitForDialog(DWORD processId, int controlId, DWORD timeoutMs = kDialogMs) {
    // The dialog is found by polling, and WaitUntil's own result is not needed. On a timeout,
    // found stays nullptr and is returned.
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindDialog(processId, controlId)) != nullptr; }, timeoutMs);
    // WM_NULL does nothing, but the send only completes once the dialog's thread takes its
    // messages. Once it completes, controls can be typed into and clicked.
    DWORD_PTR result = 0;
    if (found)
        SendMessageTimeoutA(found, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result);
    return found;
}

// WM_SETTEXT replaces the whole content of the edit box in one step and produces no key events, so
// each attempt starts from empty text.
void Type(HWND prompt, const std::string& text) {
    SendMessageA(GetDlgItem(prompt, kEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The click is sent, so the program's handling of it runs before this returns. The 5 s limit lets
// the test go on when that handling does not return in time, for example while a message box it
// opened is still up.
void Click(HWND dialog, int id) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result);
}

// Enter as the keyboard delivers it to the focused edit control: the key, then the character.
void PressEnterIn(HWND prompt) {
    // Both messages are posted rather than sent, so they arrive in keyboard order. An lParam of 1
    // is a repeat count of one.
    const HWND edit = GetDlgItem(prompt, kEditId);
    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageA(edit, WM_CHAR, '\r', 1);
}

// SC_CLOSE is the command that the caption's close box sends, so the dialog closes the way a
// viewer would close it.
void CloseThroughCaption(HWND dialog) {
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Only BST_CHECKED counts; an indeterminate box reads as unchecked.
bool Checked(HWND dialog, int id) {
    return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// This reads the control's own WS_VISIBLE style bit, not whether it is actually visible on screen,
// so the result does not depend on the dialog's position or on what covers it.
bool Shown(HWND dialog, int id) {
    return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// The control's screen corner is converted into the dialog's client coordinates. That makes it
// directly comparable with the positions TemplatePositions measures from the template.
POINT ClientTopLeft(HWND dialog, int id) {
    const RECT rect = WindowRect(GetDlgItem(dialog, id));
    POINT corner{rect.left, rect.top};
    ScreenToClient(dialog, &corner);
    return corner;
}

// A packaged program started with arguments; terminated by the destructor if it still runs.
class Program {
public:
    // The path is quoted as the first word of the command line so that paths with spaces split
    // correctly. If creation fails, process_ stays null and id_ stays 0.
    Program(const std::string& path, const std::string& arguments) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::string commandLine = "\"" + path + "\" " + arguments;
        if (CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            // Only the process handle is needed to wait and read the exit code, so the thread
            // handle is closed at once.
            CloseHandle(info.hThread);
            process_ = info.hProcess;
            id_ = info.dwProcessId;
        }
    }
    ~Program() {
        if (!process_)
            return;
        // A process that has already ended is left alone. One still running is killed with
        // STILL_ACTIVE as its code, and the destructor then waits up to 5 s for it to go.
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, STILL_ACTIVE);
            WaitForSingleObject(process_, 5000);
        }
        CloseHandle(process_);
    }
    // The object owns the process handle, so a copy would close it twice.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD Id() const { return id_; }
    // Returns STILL_ACTIVE when the process has no handle or does not end within the timeout;
    // otherwise it returns the real exit code.
    DWORD WaitForExit(DWORD timeoutMs) const {
        DWORD code = STILL_ACTIVE;
        if (process_ && WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_, &code);
        return code;
    }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// Reads one string value from the section's key under the current user. "(none)" stands for a
// missing key, a missing value, a read error or a value that is not REG_SZ.
std::string Preference(const std::string& section, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\Halvane\\" + section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "(none)";
    char value[64] = {};
    // The size passed in is one less than the buffer, so the last zero byte always remains as a
    // terminator even for a value stored without one. Values longer than 63 bytes fail to read and
    // become "(none)".
    DWORD size = sizeof value - 1, type = 0;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : "(none)";
}

// The five preferences in their order, as "MouseExit AnyKeyExit Mute MidiMute DisplayRightClickMenu" values.
std::string FivePreferences(const std::string& section) {
    // For example, MouseExit 1, AnyKeyExit 0, Mute 1, MidiMute 0 and DisplayRightClickMenu 1 give
    // "1 0 1 0 1". A missing value contributes "(none)" in its place.
    std::string values;
    for (const char* name : kFivePreferences)
        values += (values.empty() ? "" : " ") + Preference(section, name);
    return values;
}

// Returning FALSE leaves every message to the default dialog handling; the dialog exists only to
// be measured.
INT_PTR CALLBACK InertDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The template's own positions of the boxes, from a setup dialog that the test makes from the stub's resource.
std::map<int, POINT> TemplatePositions() {
    std::map<int, POINT> positions;
    // The stub is loaded as a data file, so none of its code runs and only its resources are
    // readable.
    const HMODULE stub = LoadLibraryExA((ModuleDirectory() + "halvane.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Type 5 is the standard dialog resource type. If the library, the resource or its loading
    // fails, the map comes back empty and the layout test's size check stops it.
    const HRSRC resource = stub ? FindResourceA(stub, "SETUP_DIALOG", MAKEINTRESOURCEA(5)) : nullptr;
    const HGLOBAL loaded = resource ? LoadResource(stub, resource) : nullptr;
    if (loaded) {
        const auto dialogTemplate = static_cast<LPCDLGTEMPLATEA>(LockResource(loaded));
        // Creating a real dialog from the template makes the system convert dialog units into
        // pixels. The measured corners are therefore in the same units as those of the program's
        // own setup dialog.
        const HWND dialog =
            CreateDialogIndirectParamA(GetModuleHandleA(nullptr), dialogTemplate, nullptr, InertDialogProc, 0);
        for (int id : kBoxIds)
            positions[id] = ClientTopLeft(dialog, id);
        DestroyWindow(dialog);
    }
    if (stub)
        FreeLibrary(stub);
    return positions;
}

// Holds a screen capture as one 32-bit value per pixel, row after row, with Width values in each
// row.
struct Capture {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels; // 0x00RRGGBB, top row first

    // There is no bounds check, so x must be in [0, Width) and y in [0, Height).
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
    // Whether any pixel of the rectangle has the colour.
    bool Holds(const RECT& area, uint32_t colour) const {
        // The rectangle is clipped to the capture, with right and bottom excluded. A rectangle
        // wholly outside the capture finds nothing and returns false.
        for (int y = std::max(0L, area.top); y < std::min<long>(Height, area.bottom); ++y)
            for (int x = std::max(0L, area.left); x < std::min<long>(Width, area.right); ++x)
                if (At(x, y) == colour)
                    return true;
        return false;
    }
};

// The window's rectangle as the screen shows it, written as a 24-bit BMP file under screenshots\ beside the test.
Capture Screenshot(HWND window, const std::string& name) {
    // The screen is copied, not the window's own drawing, so whatever covers the window's
    // rectangle ends up in the capture.
    Sleep(500); // for the program to paint what it has just changed
    const RECT rect = WindowRect(window);
    Capture capture;
    capture.Width = rect.right - rect.left;
    capture.Height = rect.bottom - rect.top;
    capture.Pixels.resize(static_cast<size_t>(capture.Width) * capture.Height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = capture.Width;
    // A negative height makes the DIB top-down, so its memory has the same row order as Pixels and
    // one memcpy fills the capture.
    info.bmiHeader.biHeight = -capture.Height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The bitmap has to be selected into the memory DC for BitBlt to draw into it. It is selected
    // out again before being read and deleted.
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, capture.Width, capture.Height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    std::memcpy(capture.Pixels.data(), bits, capture.Pixels.size() * 4);
    // The top byte of each 32-bit pixel is not part of the colour. Clearing it lets pixels compare
    // equal to plain 0xRRGGBB constants.
    for (uint32_t& pixel : capture.Pixels)
        pixel &= 0xFFFFFF;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    const std::string folder = ModuleDirectory() + "screenshots";
    // An error from an existing folder is ignored; the file is still written into it.
    CreateDirectoryA(folder.c_str(), nullptr);
    if (std::FILE* out = std::fopen((folder + "\\" + name + ".bmp").c_str(), "wb")) {
        // BMP rows are padded to a multiple of 4 bytes; for example, a width of 101 gives 303
        // bytes, rounded up to 304.
        const int stride = (capture.Width * 3 + 3) & ~3;
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = capture.Width;
        header.biHeight = capture.Height; // bottom row first
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<DWORD>(stride * capture.Height);
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42; // "BM"
        file.bfOffBits = sizeof file + sizeof header;
        file.bfSize = file.bfOffBits + header.biSizeImage;
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&header, sizeof header, 1, out);
        std::vector<uint8_t> row(static_cast<size_t>(stride));
        // A positive height in the header means the file stores the bottom row first, so rows are
        // written from the last one up. Padding bytes stay zero because only the first Width*3
        // bytes of row are ever set.
        for (int y = capture.Height - 1; y >= 0; --y) {
            for (int x = 0; x < capture.Width; ++x) {
                const uint32_t pixel = capture.At(x, y);
                // The low byte of a 0x00RRGGBB pixel is blue, so each pixel goes out as blue,
                // green, red, which is the byte order of 24-bit BMP.
                row[x * 3] = static_cast<uint8_t>(pixel);
                row[x * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(pixel >> 16);
            }
            std::fwrite(row.data(), 1, row.size(), out);
        }
        std::fclose(out);
    }
    return capture;
}

// A control's rectangle in the coordinates of a capture of its dialog's window.
RECT InCapture(HWND dialog, HWND control) {
    // The capture begins at the window's outer corner, not its client corner. Subtracting that
    // corner gives the control's place in capture pixels.
    RECT rect = WindowRect(control);
    const RECT outer = WindowRect(dialog);
    OffsetRect(&rect, -outer.left, -outer.top);
    return rect;
}

// Whether the program's one setup dialog has the keyboard focus, or a control of it.
bool SetupHasFocus(HWND dialog) {
    // Focus belongs to a thread, so the question is put to the dialog's own GUI thread. When the
    // call fails, no focus is reported.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info))
        return false;
    return info.hwndFocus == dialog || IsChild(dialog, info.hwndFocus);
}

// Every program packed here gets its own preference section, and that section stays alive in
// prefs_ until the test ends.
class Dialogs : public Show {
protected:
    // Packs name.exe with a settings section of its own (the shows' Pack fixes Password=0) and the stand-in show.
    std::string PackProgram(const std::string& name, const std::string& settings,
                            const std::vector<PackEntry>& extra = {}) {
        std::vector<PackEntry> entries = {{"show.ini", "[Settings]\n" + settings},
                                          {"projector.exe", FileBesideProgram("standin-projector.exe")},
                                          {"tamblerun.dll", FileBesideProgram("tamblerun.dll")}};
        entries.insert(entries.end(), extra.begin(), extra.end());
        const std::string program = dir_.File(name + ".exe");
        PackageProgram("halvane.exe", program, {{"Session1", entries}});
        prefs_.push_back(std::make_unique<PreferenceSection>(name));
        // Pointing the temporary directory at base_ puts every run directory where
        // DirectoryListing(base_) can check that it is gone.
        EXPECT_TRUE(prefs_.back()->Set("Tamble Temp Directory", base_));
        return program;
    }
    std::string PackLocked(const std::string& name, const std::string& password, const std::string& more = "") {
        // The prompt compares what was typed against the hash in AlignmentX. PWrong is the text
        // expected in the "Error" box after a refused attempt, and the screen name becomes the
        // prompt's title.
        return PackProgram(name, "Password=1\nAlignmentX=" + std::to_string(HashPassword(password)) +
                                     "\nPWrong=" + kWrongText + "\nTamble Screen Name=Locked\n" + more);
    }
    // This is the section of the most recently packed program, so it must only be called after
    // PackProgram.
    PreferenceSection& Prefs() { return *prefs_.back(); }
};

// "pwthird" expects the blanks and the control character around the word to be ignored, and
// "pwwrong" expects the case of letters to matter. "pwempty" accepts blanks for an empty password,
// and "pwlong" expects characters after the first 1023 to be ignored.
TEST_F(Dialogs, PromptGivesThreeAttemptsAndHashesWhatWasTyped) {
    const std::string longPassword(1023, 'k');
    const struct {
        const char* Name;
        std::string Password;
        std::vector<std::string> Attempts; // the last one is confirmed with Enter, the others with OK
        bool Runs;
    } cases[] = {
        {"pwthird", kPassword, {"wrong", "secre", " \t secret\x01 "}, true},
        {"pwwrong", kPassword, {"a", "b", "Secret"}, false},
        {"pwempty", "", {"   "}, true},
        {"pwlong", longPassword, {longPassword + "beyond"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const ShowProcess show(PackLocked(c.Name, c.Password));
        for (size_t i = 0; i < c.Attempts.size(); ++i) {
            SCOPED_TRACE(i);
            const HWND prompt = WaitForDialog(show.Id(), kEditId);
            ASSERT_NE(prompt, nullptr);
            EXPECT_EQ(WindowText(prompt), "Locked");
            // The names are C strings, so they are compared through std::string; the screenshot is
            // taken only once, on the first prompt.
            if (i == 0 && c.Name == std::string("pwthird")) {
                Screenshot(prompt, "password-prompt");
                EXPECT_EQ(WindowText(GetDlgItem(prompt, IDC_PW_LABEL)), "Please enter password:");
            }
            Type(prompt, c.Attempts[i]);
            const bool last = i + 1 == c.Attempts.size();
            if (last)
                PressEnterIn(prompt);
            else
                Click(prompt, kOkId);
            // An Error box follows every refused attempt. In "pwwrong", the third refusal shows
            // the box too and then ends the program with exit code 0, with no prompt left open.
            if (!(last && c.Runs)) {
                EXPECT_EQ(DismissMessageBox("Error", kDialogMs, show.Id()), kWrongText);
            }
        }
        if (c.Runs) {
            const HWND host = show.WaitForHost(kStartMs);
            ASSERT_NE(host, nullptr);
            EXPECT_NE(show.WaitForProjector(host, kStartMs), nullptr);
            EXPECT_EQ(CloseThroughCloseBox(show, host), 0u);
        } else {
            EXPECT_EQ(show.WaitForExit(kEndMs), 0u);
            EXPECT_EQ(FindDialog(show.Id(), kEditId), nullptr);
        }
        EXPECT_EQ(DirectoryListing(base_), "");
    }
}

// Each case leaves the prompt in a different way: the typed word CanCel confirmed with OK, the
// Cancel button even with the right password typed, and the close box. All three must end the
// program with code 0 and extract nothing.
TEST_F(Dialogs, CancelledPromptEndsTheRunAtOnce) {
    const struct {
        const char* Name;
        void (*Cancel)(HWND prompt);
    } cases[] = {
        {"pwcancelword",
         [](HWND prompt) {
             Type(prompt, "CanCel");
             Click(prompt, kOkId);
         }},
        {"pwcancelbutton",
         [](HWND prompt) {
             Type(prompt, kPassword);
             Click(prompt, kCancelId);
         }},
        {"pwclosebox",
         [](HWND prompt) {
             Type(prompt, kPassword);
             CloseThroughCaption(prompt);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const ShowProcess show(PackLocked(c.Name, kPassword));
        const HWND prompt = WaitForDialog(show.Id(), kEditId);
        ASSERT_NE(prompt, nullptr);
        c.Cancel(prompt);
        // A message box or another prompt would keep the program running.
        EXPECT_EQ(show.WaitForExit(kEndMs), 0u);
        EXPECT_EQ(DirectoryListing(base_), "") << "nothing was extracted";
    }
}

// Where each shown box of the setup dialog sits, as the template's column of one box and row of another.
struct Place {
    // A shown box must sit at the template's x of box ColumnOf and the template's y of box RowOf.
    // An entry naming itself in both fields stays in its own place.
    int Box;
    int ColumnOf;
    int RowOf;
};

// A setting given in show.ini hides its box whatever its value: "layoutnone" sets all five and
// shows none. In "layoutmutes", Sound moves to the right-menu box's column on the mouse box's row.
TEST_F(Dialogs, SetupShowsTheChoicesLeftToTheViewerAndClosesTheirGaps) {
    const std::map<int, POINT> grid = TemplatePositions();
    ASSERT_EQ(grid.size(), 5u);
    const struct {
        const char* Name;
        const char* Settings;
        std::vector<Place> Shown;
    } cases[] = {
        {"layoutall",
         "",
         {{kMouseBox, kMouseBox, kMouseBox},
          {kRightMenuBox, kRightMenuBox, kRightMenuBox},
          {kKeyboardBox, kKeyboardBox, kKeyboardBox},
          {kSoundBox, kSoundBox, kSoundBox},
          {kMidiBox, kMidiBox, kMidiBox}}},
        {"layoutnone", "Interaction=0\nRightClickMenu=1\nKeyInteraction=0\nSound=1\nMidi=0\n", {}},
        {"layoutmutes",
         "Interaction=1\nRightClickMenu=0\nKeyInteraction=1\n",
         {{kSoundBox, kRightMenuBox, kMouseBox}, {kMidiBox, kMouseBox, kRightMenuBox}}},
        {"layoutnomouse",
         "Interaction=0\n",
         {{kRightMenuBox, kRightMenuBox, kMouseBox},
          {kKeyboardBox, kKeyboardBox, kRightMenuBox},
          {kSoundBox, kSoundBox, kSoundBox},
          {kMidiBox, kMidiBox, kMidiBox}}},
        {"layoutnomenunosound",
         "RightClickMenu=1\nSound=0\n",
         {{kMouseBox, kMouseBox, kMouseBox},
          {kKeyboardBox, kKeyboardBox, kRightMenuBox},
          {kMidiBox, kMidiBox, kSoundBox}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // "/C" opens only the setup dialog, so Program is used here instead of a show. The
        // dialog's title must be the screen name followed by " - Setup".
        const Program program(
            PackProgram(c.Name, std::string("Password=0\nTamble Screen Name=Harbour Lights\n") + c.Settings), "/C");
        const HWND setup = WaitForDialog(program.Id(), kMidiBox);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(WindowText(setup), "Harbour Lights - Setup");
        for (int id : kBoxIds) {
            SCOPED_TRACE(id);
            const auto place =
                std::find_if(c.Shown.begin(), c.Shown.end(), [&](const Place& p) { return p.Box == id; });
            // A box that is missing from Shown must be hidden. Hidden boxes are not checked for
            // position.
            EXPECT_EQ(Shown(setup, id), place != c.Shown.end());
            if (place == c.Shown.end())
                continue;
            const POINT at = ClientTopLeft(setup, id);
            EXPECT_EQ(at.x, grid.at(place->ColumnOf).x);
            EXPECT_EQ(at.y, grid.at(place->RowOf).y);
        }
        if (c.Name == std::string("layoutall")) {
            const Capture capture = Screenshot(setup, "setup-dialog");
            RECT client{};
            GetClientRect(setup, &client);
            // The pixel is taken 2 pixels inside the client's bottom-right corner, away from the
            // frame. It is then moved from screen coordinates into capture coordinates.
            POINT corner{client.right - 2, client.bottom - 2};
            ClientToScreen(setup, &corner);
            const RECT outer = WindowRect(setup);
            EXPECT_EQ(capture.At(corner.x - outer.left, corner.y - outer.top), 0x000000u) << "a black background";
            const RECT banner = InCapture(setup, GetDlgItem(setup, kBannerId));
            EXPECT_TRUE(capture.Holds(banner, 0xFFFFFFu)) << "white text";
            // Neither of these two greys may appear under the banner, so the text is not drawn on
            // a grey background.
            EXPECT_FALSE(capture.Holds(banner, 0xC0C0C0u) || capture.Holds(banner, 0xF0F0F0u)) << "on black";
            const RECT box = InCapture(setup, GetDlgItem(setup, kKeyboardBox));
            EXPECT_TRUE(capture.Holds(box, 0xFFFFFFu)) << "the boxes' labels are white too";
            // The icon is drawn at the placeholder's corner: its amber half.
            POINT origin{0, 0};
            ClientToScreen(setup, &origin);
            // The icon is looked for in the 48-by-48 pixel square at the client area's top-left
            // corner.
            const RECT icon{origin.x - outer.left, origin.y - outer.top, origin.x - outer.left + 48,
                            origin.y - outer.top + 48};
            EXPECT_TRUE(capture.Holds(icon, 0xF2A900u)) << "the program's icon";
        }
        CloseThroughCaption(setup);
        EXPECT_EQ(program.WaitForExit(kEndMs), 0u);
        EXPECT_EQ(DirectoryListing(base_), "") << "no run";
    }
}

// With MouseExit=0 stored, the mouse box starts checked, and with AnyKeyExit=1 the keyboard box
// starts unchecked. The mouse box is clicked three times (on, off, on, off), so MouseExit is
// written as 1. The one keyboard click gives AnyKeyExit 0, and the right-menu click made while it
// was enabled gives 1.
TEST_F(Dialogs, MouseInteractionBoxGovernsTheRightClickBoxAndTheBoxesAreWrittenBack) {
    const std::string program = PackProgram("setupboxes", "Password=0\n");
    ASSERT_TRUE(Prefs().Set("MouseExit", "0"));
    ASSERT_TRUE(Prefs().Set("AnyKeyExit", "1"));
    // The lowercase "/c" is expected to work like "/C".
    const Program setupOnly(program, "/c");
    const HWND setup = WaitForDialog(setupOnly.Id(), kMidiBox);
    ASSERT_NE(setup, nullptr);
    const HWND rightMenu = GetDlgItem(setup, kRightMenuBox);
    EXPECT_TRUE(Checked(setup, kMouseBox));
    EXPECT_FALSE(Checked(setup, kKeyboardBox));
    EXPECT_TRUE(IsWindowEnabled(rightMenu));

    Click(setup, kMouseBox);
    EXPECT_FALSE(Checked(setup, kMouseBox));
    // Click sends BM_CLICK and waits, so the right-menu box must already be disabled when Click
    // returns.
    EXPECT_FALSE(IsWindowEnabled(rightMenu)) << "at once";
    Click(setup, kMouseBox);
    EXPECT_TRUE(IsWindowEnabled(rightMenu));
    Click(setup, kRightMenuBox);
    Click(setup, kMouseBox);
    EXPECT_FALSE(IsWindowEnabled(rightMenu));
    Click(setup, kKeyboardBox);
    Click(setup, kSoundBox);
    CloseThroughCaption(setup);
    EXPECT_EQ(setupOnly.WaitForExit(kEndMs), 0u);
    EXPECT_EQ(FivePreferences("setupboxes"), "1 0 1 0 1");
}

TEST_F(Dialogs, SetupOnlyAsksForThePasswordFirst) {
    const struct {
        const char* Name;
        bool Right;
    } cases[] = {{"setuplocked", true}, {"setuprefused", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Interaction=1 fixes mouse interaction on, so both cases must write MouseExit as 0. The
        // cancelled case still writes all five values.
        const Program program(PackLocked(c.Name, kPassword, "Interaction=1\n"), "/C");
        const HWND prompt = WaitForDialog(program.Id(), kEditId);
        ASSERT_NE(prompt, nullptr);
        // While the prompt is up, no setup dialog may exist yet.
        EXPECT_EQ(FindDialog(program.Id(), kMidiBox), nullptr) << "the setup dialog waits for the password";
        if (c.Right) {
            Type(prompt, kPassword);
            Click(prompt, kOkId);
            const HWND setup = WaitForDialog(program.Id(), kMidiBox);
            ASSERT_NE(setup, nullptr);
            EXPECT_EQ(WindowText(setup), "Locked - Setup");
            CloseThroughCaption(setup);
        } else {
            Click(prompt, kCancelId);
        }
        EXPECT_EQ(program.WaitForExit(kEndMs), 0u);
        // Written in both cases, with what was read: mouse interaction fixed on, the rest at their defaults.
        EXPECT_EQ(FivePreferences(c.Name), "0 0 0 0 0");
        EXPECT_EQ(DirectoryListing(base_), "");
    }
}

// All five preferences are stored before the run starts. A restart happens only when the dialog
// writes something different from what was stored: in "setupmouse" MouseExit goes from 1 to 0, and
// in "setupfixed" the stored Mute of 1 is written back as 0.
TEST_F(Dialogs, SetupDuringAShowRestartsItOnlyWhenAPreferenceChanged) {
    const struct {
        const char* Name;
        const char* Settings;
        const char* StoredMute;
        bool ClickMouse;
        bool Restarts;
        const char* Written;
    } cases[] = {
        {"setupsame", "", "0", false, false, "1 0 0 0 0"},
        {"setupmouse", "", "0", true, true, "0 0 0 0 0"},
        // A preference stored earlier counts, also where the project now fixes the setting.
        {"setupfixed", "Sound=1\n", "1", false, true, "1 0 0 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string program = PackProgram(c.Name, std::string("Password=0\n") + c.Settings);
        for (const auto& [name, value] : {std::pair{"MouseExit", "1"},
                                          {"AnyKeyExit", "0"},
                                          {"Mute", c.StoredMute},
                                          {"MidiMute", "0"},
                                          {"DisplayRightClickMenu", "0"}})
            ASSERT_TRUE(Prefs().Set(name, value));
        const StartedShow show(program);
        ASSERT_NE(show.Projector, nullptr);
        ASSERT_TRUE(WaitForReady());
        {
            const MappingView mapping("_BND_RT");
            // A stored MouseExit of 1 shows up in the run's mapping as NotInteraction 1.
            EXPECT_EQ(mapping->NotInteraction, 1);
        }

        PostMessageA(show.Host, WM_COMMAND, kSetupCommand, 0);
        const HWND setup = WaitForDialog(show.Process.Id(), kMidiBox);
        ASSERT_NE(setup, nullptr);
        if (c.Name == std::string("setupsame")) {
            // A second Setup command gives the open dialog the focus and opens no other.
            PostMessageA(show.Host, kHostFocusProjector, 0, 0);
            EXPECT_TRUE(WaitUntil([&] { return !SetupHasFocus(setup); }, 5000)) << "the projector took the focus";
            PostMessageA(show.Host, WM_COMMAND, kSetupCommand, 0);
            EXPECT_TRUE(WaitUntil([&] { return SetupHasFocus(setup); }, 5000));
            EXPECT_EQ(ShownDialogs(show.Process.Id(), kMidiBox).size(), 1u);
        }
        if (c.ClickMouse)
            Click(setup, kMouseBox);
        CloseThroughCaption(setup);
        // The dialog must be gone before the test can judge whether the run restarts or goes on.
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(setup); }, 5000));

        if (c.Restarts) {
            // A restart ends the first pass's host before the second pass opens a new host in the
            // same process.
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(show.Host); }, kEndMs)) << "the first pass ended";
            const HWND host = show.Process.WaitForHost(kStartMs);
            ASSERT_NE(host, nullptr) << "a second pass";
            ASSERT_NE(show.Process.WaitForProjector(host, kStartMs), nullptr);
            ASSERT_TRUE(WaitForReady());
            const MappingView mapping("_BND_RT");
            EXPECT_EQ(mapping->NotInteraction, c.ClickMouse ? 0 : 1) << "the new run follows the new preference";
            EXPECT_EQ(CloseThroughCloseBox(show.Process, host), 0u);
        } else {
            // WaitForExit reports STILL_ACTIVE on a timeout, so this checks that the process is
            // still running after 1.5 s.
            EXPECT_EQ(show.Process.WaitForExit(1500), static_cast<DWORD>(STILL_ACTIVE)) << "the run goes on";
            EXPECT_TRUE(IsWindow(show.Projector));
            EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
        }
        EXPECT_EQ(FivePreferences(c.Name), c.Written);
        EXPECT_EQ(DirectoryListing(base_), "");
    }
}

// The setup dialog reads the settings again in the middle of a show. The run's extraction stays pointed at the run
// directory: its teardown removes the run's own folders, not a folder of the same name under the temporary base.
TEST_F(Dialogs, SetupDuringAShowLeavesFoldersOfTheTemporaryBaseAlone) {
    // The extra entry puts level.dat into a "levels" folder inside the run directory.
    const std::string program = PackProgram("setupfolders", "Password=0\n", {{"level.dat", "data", "levels"}});
    const std::string outsider = base_ + "\\levels";
    // The folder must not exist beforehand, since CreateDirectoryA fails on an existing one. It
    // has the same name as the run's own "levels" folder.
    ASSERT_TRUE(CreateDirectoryA(outsider.c_str(), nullptr)); // empty, as a folder the teardown could remove
    const StartedShow show(program);
    ASSERT_NE(show.Projector, nullptr);
    ASSERT_TRUE(WaitForReady());
    EXPECT_TRUE(PathExists(RunDir() + "\\levels\\level.dat"));

    PostMessageA(show.Host, WM_COMMAND, kSetupCommand, 0);
    const HWND setup = WaitForDialog(show.Process.Id(), kMidiBox);
    ASSERT_NE(setup, nullptr);
    CloseThroughCaption(setup);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(setup); }, 5000));
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    // Only the outside folder may remain: the run directory and its own "levels" folder are gone,
    // and base_\levels is untouched.
    EXPECT_EQ(DirectoryListing(base_), "levels");
}

} // namespace
