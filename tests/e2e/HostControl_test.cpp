// The host window of a running show, driven from outside as other programs and the hook library drive it: the server
// query, full screen and its refusals, close requests, the popup menu, the drag, and the close broadcast.
#include "ShowFixture.h"

namespace {

// Registered message names are turned into ids by RegisterWindowMessageA, and every process that
// registers the same name gets the same id, so the test and the host agree on the number without
// sharing a header.
constexpr char kServerMessage[] = "HalvaneRunnerSvrMessage";
constexpr char kCloseMessage[] = "QGlobalCloseMessage_s-z";
// Private host messages from WM_USER (0x400) upward, posted or sent as other programs and the hook
// library do: 0x403 asks for activation, 0x409 opens the popup menu, 0x40B with wParam
// WM_LBUTTONDOWN arms the drag, and 0x40C with wParam 0 closes.
constexpr UINT kHostActivate = 0x403;
constexpr UINT kHostPopupMenu = 0x409;
constexpr UINT kHostMouseDown = 0x40B;
constexpr UINT kHostClose = 0x40C;
// Command ids that go in the wParam of WM_COMMAND.
constexpr WPARAM CMD_FULLSCREEN_ID = 132;
constexpr WPARAM CMD_NOFULLSCREEN_ID = 133;

// WaitForExit yields STILL_ACTIVE when the process has not ended within ms, so a true answer
// always costs the whole wait.
bool StillRunningAfter(const ShowProcess& show, DWORD ms) {
    return show.WaitForExit(ms) == STILL_ACTIVE;
}

LONG Style(HWND window) {
    return GetWindowLongA(window, GWL_STYLE);
}

// RECT has no equality operator; all four edges must match.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Text for failure messages, for example "10,20,310,220".
std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The host window of the process, shown or not.
HWND AnyHostWindow(DWORD processId) {
    return FindProcessWindow(processId, kHostClass, false);
}

// A popup menu of the process that is open.
HWND OpenMenuOf(DWORD processId) {
    return FindProcessWindow(processId, "#32768", true);
}

// With no MOUSEEVENTF_MOVE and zero dx and dy, the button event lands wherever the cursor already
// is, so callers place the cursor first with SetCursorPos.
void PressButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

void PressLeftButton(bool down) {
    PressButton(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
}

// 60 pixels in from the projector's top-left corner, so the press falls on the movie and not on
// its edge; this needs a projector larger than 60 by 60.
POINT InsideMovie(HWND projector) {
    const RECT movie = WindowRect(projector);
    return {movie.left + 60, movie.top + 60};
}

TEST_F(Show, ServerQueryAnswersIdentificationAndTheProjectorsCorners) {
    const StartedShow show(Pack("svrquery", ShowOptions()));
    ASSERT_NE(show.Projector, nullptr);
    // Registering the host's name again returns the same id, which is the only way the test can
    // address the query.
    const UINT query = RegisterWindowMessageA(kServerMessage);
    EXPECT_EQ(SendMessageA(show.Host, query, 0, 0), 0x45444E42) << "\"BNDE\" read as a little-endian number";

    // Query 1 answers the host's client edges in screen coordinates: lParam 0 left, 1 right, 2
    // top, 3 bottom, and -1 for any other lParam. With the client area at (100,50) and 640 by 480
    // in size, the answers are 100, 740, 50 and 530.
    POINT origin{0, 0};
    ClientToScreen(show.Host, &origin);
    RECT client{};
    GetClientRect(show.Host, &client);
    const struct {
        LPARAM Which;
        LRESULT Expected;
    } corners[] = {{0, origin.x}, {1, origin.x + client.right}, {2, origin.y}, {3, origin.y + client.bottom}, {4, -1}};
    for (const auto& corner : corners) {
        SCOPED_TRACE(corner.Which);
        EXPECT_EQ(SendMessageA(show.Host, query, 1, corner.Which), corner.Expected);
    }
    // A wParam other than the two known queries answers -1.
    EXPECT_EQ(SendMessageA(show.Host, query, 2, 0), -1);
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
}

TEST_F(Show, FullScreenComesAndGoesOnceEachAndIsRefusedInTrueFullScreen) {
    {
        const StartedShow show(Pack("fullscreen", ShowOptions()));
        ASSERT_NE(show.Projector, nullptr);
        ASSERT_TRUE(WaitPastFirstShowStep());
        // The framed place and style are taken before full screen, because leaving full screen
        // must give both back exactly.
        const RECT framed = WindowRect(show.Host);
        const LONG framedStyle = Style(show.Host);
        RECT desktop{};
        GetWindowRect(GetDesktopWindow(), &desktop);

        // SendMessageA returns only after the host has handled the command, so the host's new rect
        // and style can be checked at once; the projector inside is resized later by the show
        // loop, hence the wait below.
        SendMessageA(show.Host, WM_COMMAND, CMD_FULLSCREEN_ID, 0);
        EXPECT_TRUE(SameRect(WindowRect(show.Host), desktop)) << Describe(WindowRect(show.Host));
        EXPECT_EQ(Style(show.Host) & (WS_CAPTION | WS_THICKFRAME | WS_POPUP), 0);
        EXPECT_TRUE(WaitUntil(
            [&] {
                const RECT inner = WindowRect(show.Projector);
                return inner.right - inner.left == desktop.right - desktop.left;
            },
            2000))
            << "the show loop fits the projector to the new size";
        // Refused: a second one would have saved the full-screen place as the one to go back to.
        SendMessageA(show.Host, WM_COMMAND, CMD_FULLSCREEN_ID, 0);
        // Getting the framed rect back proves that the second request did not store the
        // full-screen place as the one to return to.
        SendMessageA(show.Host, WM_COMMAND, CMD_NOFULLSCREEN_ID, 0);
        EXPECT_TRUE(SameRect(WindowRect(show.Host), framed)) << Describe(WindowRect(show.Host));
        EXPECT_EQ(Style(show.Host), framedStyle);
        // Refused without a full screen to leave.
        SetWindowPos(show.Host, nullptr, framed.left + 10, framed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SendMessageA(show.Host, WM_COMMAND, CMD_NOFULLSCREEN_ID, 0);
        EXPECT_EQ(WindowRect(show.Host).left, framed.left + 10);
        EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    }
    {
        const StartedShow show(Pack("truefullscreen", ShowOptions("FullScreen=1\n")));
        ASSERT_NE(show.Projector, nullptr);
        // With FullScreen=1 the host starts in true full screen, so an unchanged style shows that
        // the request was refused.
        const LONG style = Style(show.Host);
        SendMessageA(show.Host, WM_COMMAND, CMD_FULLSCREEN_ID, 0);
        EXPECT_EQ(Style(show.Host), style) << "already as full as it gets";
        EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    }
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, CloseRequestsWaitForACapturedProjector) {
    // A projector without a window is never captured: the close box and the library's close do nothing.
    const ShowProcess uncaptured(Pack("closeearly", ShowOptions("", "nowindow\n")));
    HWND host = nullptr;
    // host is filled inside the predicate; the host of a show without a projector window may never
    // be shown, so it is looked up whether visible or not.
    ASSERT_TRUE(WaitUntil([&] { return (host = AnyHostWindow(uncaptured.Id())) != nullptr; }, kStartMs));
    PostMessageA(host, WM_CLOSE, 0, 0);
    PostMessageA(host, kHostClose, 0, 0);
    // Both requests are posted and given 1.5 seconds; the process must still be running.
    EXPECT_TRUE(StillRunningAfter(uncaptured, 1500));
    EXPECT_EQ(uncaptured.WaitForExit(kEndMs), 0u) << "the capture gives up after its time";
    // Ends every process named projector.exe, so none is left over from the uncaptured show when
    // the next one starts.
    TerminateProcesses(ProcessesNamed("projector.exe"));

    const StartedShow show(Pack("closelibrary", ShowOptions()));
    ASSERT_NE(show.Projector, nullptr);
    // Any wParam other than 0 is ignored.
    PostMessageA(show.Host, kHostClose, 1, 0);
    EXPECT_TRUE(StillRunningAfter(show.Process, 1000)) << "only wParam 0 closes";
    PostMessageA(show.Host, kHostClose, 0, 0);
    EXPECT_EQ(show.Process.WaitForExit(kEndMs), 0u);
}

TEST_F(Show, PopupMenuOpensOnceAndItsItemsAct) {
    const struct {
        const char* Name;
        int Downs; // arrow presses to reach the item
        bool Closes;
    } items[] = {{"menuminimize", 2, false}, {"menuclose", 1, true}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.Name);
        const StartedShow show(Pack(item.Name, ShowOptions("CloseMenu=1\nMinimizeMenu=1\nSetupMenu=0\n")));
        ASSERT_NE(show.Projector, nullptr);
        ASSERT_TRUE(WaitForReady());
        PostMessageA(show.Host, kHostPopupMenu, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return OpenMenuOf(show.Process.Id()) != nullptr; }, 5000));
        {
            // The shared runtime memory reports 1 in MenuShowing while the menu is open; the view
            // is closed at the end of the block, before any key is pressed.
            const MappingView mapping("_BND_RT");
            EXPECT_EQ(mapping->MenuShowing, 1);
        }
        for (int i = 0; i < item.Downs; ++i)
            PressKey(VK_DOWN);
        PressKey(VK_RETURN);
        if (item.Closes) {
            EXPECT_EQ(show.Process.WaitForExit(kEndMs), 0u);
        } else {
            EXPECT_TRUE(WaitUntil([&] { return IsIconic(show.Host) != FALSE; }, 5000));
            const MappingView mapping("_BND_RT");
            // Once Minimize has been chosen the menu has closed, and the flag is back to 0.
            EXPECT_EQ(mapping->MenuShowing, 0);
            EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
        }
    }
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, DragMovesTheHostOnlyOnceTheCursorIsEightPixelsAway) {
    const StartedShow show(Pack("drag", ShowOptions("AlignmentH=1\nAlignmentV=1\n")));
    ASSERT_NE(show.Projector, nullptr);
    ASSERT_TRUE(WaitForReady());
    const RECT start = WindowRect(show.Host);
    // 100 pixels inside the host's top-left corner, so the press is on the host.
    const POINT press{start.left + 100, start.top + 100};
    SetCursorPos(press.x, press.y);
    // The real button goes down before the host is told of the press, so the host finds it held
    // when it starts to follow the cursor.
    PressLeftButton(true);
    PostMessageA(show.Host, kHostMouseDown, WM_LBUTTONDOWN, 0);
    // At once: the drag counts from where the cursor was at the press, however late the host reads the message.
    SetCursorPos(press.x + 7, press.y - 7);
    Sleep(200);
    // An offset of 7 on both axes does not start the drag; 8 on one axis alone does, and the host
    // then moves by the cursor's full offset from the press, here 8 pixels left to right and 0
    // down.
    EXPECT_TRUE(SameRect(WindowRect(show.Host), start)) << "7 pixels both ways is no movement";
    SetCursorPos(press.x + 8, press.y);
    EXPECT_TRUE(WaitUntil([&] { return WindowRect(show.Host).left == start.left + 8; }, 2000));
    EXPECT_EQ(WindowRect(show.Host).top, start.top);

    // After the release a further 60 pixels of cursor movement must leave the host at +8.
    PressLeftButton(false);
    Sleep(200);
    SetCursorPos(press.x + 60, press.y + 60);
    Sleep(200);
    EXPECT_EQ(WindowRect(show.Host).left, start.left + 8) << "the drag ends with the button";
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
}

TEST_F(Show, MouseOnTheMovieOpensTheHostMenuAndDragsTheHost) {
    const StartedShow show(
        Pack("moviemouse", ShowOptions("CloseMenu=1\nDraggable=1\nAlignmentH=1\nAlignmentV=1\nInteraction=1\n")));
    ASSERT_NE(show.Projector, nullptr);
    ASSERT_TRUE(WaitForReady());
    const POINT point = InsideMovie(show.Projector);
    SetCursorPos(point.x, point.y);
    // The pause lets the cursor's new place take effect before the buttons are pressed over the
    // movie.
    Sleep(100);

    // A right click on the movie opens the host's menu, not the projector's.
    PressButton(MOUSEEVENTF_RIGHTDOWN);
    PressButton(MOUSEEVENTF_RIGHTUP);
    EXPECT_TRUE(WaitUntil([&] { return OpenMenuOf(show.Process.Id()) != nullptr; }, 5000));
    // WM_CANCELMODE closes the open menu without choosing an item.
    SendMessageA(show.Host, WM_CANCELMODE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return OpenMenuOf(show.Process.Id()) == nullptr; }, 5000));
    Sleep(200);

    // A left press on the movie arms the host's drag; the host follows the cursor until the release.
    const RECT start = WindowRect(show.Host);
    PressLeftButton(true);
    Sleep(100);
    SetCursorPos(point.x + 20, point.y + 10);
    EXPECT_TRUE(WaitUntil([&] { return WindowRect(show.Host).left == start.left + 20; }, 3000))
        << Describe(WindowRect(show.Host));
    EXPECT_EQ(WindowRect(show.Host).top, start.top + 10);
    PressLeftButton(false);
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
}

TEST_F(Show, CloseBroadcastNamingThisProgramClosesItOnlyWhileNoneHasComeBefore) {
    const UINT closeMessage = RegisterWindowMessageA(kCloseMessage);
    {
        const StartedShow show(Pack("bcastown", ShowOptions()));
        ASSERT_NE(show.Projector, nullptr);
        // The program's name travels as a global atom in lParam, and the host reads the name back
        // from it.
        PostMessageA(show.Host, closeMessage, 0, GlobalAddAtomA("BCASTOWN.EXE"));
        EXPECT_EQ(show.Process.WaitForExit(kEndMs), 0u) << "the name is compared without regard to case";
    }
    {
        const StartedShow show(Pack("bcastother", ShowOptions()));
        ASSERT_NE(show.Projector, nullptr);
        // The first broadcast names another program and does nothing, and from then on even a
        // broadcast with the matching name is ignored.
        PostMessageA(show.Host, closeMessage, 0, GlobalAddAtomA("someone-else.exe"));
        EXPECT_TRUE(StillRunningAfter(show.Process, 1000));
        PostMessageA(show.Host, closeMessage, 0, GlobalAddAtomA("bcastother.exe"));
        EXPECT_TRUE(StillRunningAfter(show.Process, 1000)) << "no broadcast is heard after the first";
        EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    }
}

TEST_F(Show, EndingShowTellsTheProjectorOfAShowStartedFromIt) {
    const StartedShow parent(Pack("bcastparent", ShowOptions()));
    ASSERT_NE(parent.Projector, nullptr);
    // What a program started from the parent's show inherits: a variable named after the parent, holding its host.
    SetEnvironmentVariableA("bcastparent.exe", std::to_string(reinterpret_cast<uintptr_t>(parent.Host)).c_str());
    const StartedShow child(Pack("bcastchild", ShowOptions()));
    // Removed at once so that later shows do not inherit it.
    SetEnvironmentVariableA("bcastparent.exe", nullptr);
    ASSERT_NE(child.Projector, nullptr);
    ASSERT_TRUE(WaitForReady("_BND_RT1"));

    // The child must end on its own with code 0 after the parent closes.
    EXPECT_EQ(CloseThroughCloseBox(parent.Process, parent.Host), 0u);
    EXPECT_EQ(child.Process.WaitForExit(kEndMs), 0u) << "the parent's close broadcast reached the child's projector";
    EXPECT_EQ(DirectoryListing(base_), "");
}

// The registry key the movie's commands use, removed before and after.
class MovieKey {
public:
    // Removed up front, so values left by an earlier run cannot satisfy the checks.
    MovieKey() { Remove(); }
    ~MovieKey() { Remove(); }
    // The value is read as REG_SZ into 256 bytes; "(none)" comes back when the value is missing or
    // cannot be read as a string.
    static std::string Text(const char* name) {
        char value[256] = {};
        DWORD size = sizeof value, type = 0;
        if (RegGetValueA(HKEY_CURRENT_USER, kPath, name, RRF_RT_REG_SZ, &type, value, &size) != ERROR_SUCCESS)
            return "(none)";
        return value;
    }
    // 0xFFFFFFFF marks a missing or non-DWORD value and can never equal the 7 that the test
    // expects.
    static DWORD Number(const char* name) {
        DWORD value = 0, size = sizeof value;
        if (RegGetValueA(HKEY_CURRENT_USER, kPath, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
            return 0xFFFFFFFF;
        return value;
    }
    static constexpr char kPath[] = "Software\\HalvaneShowTest\\Movie";

private:
    // RegDeleteKeyA cannot remove a key that still has subkeys, so Movie goes first and its parent
    // after it.
    static void Remove() {
        RegDeleteKeyA(HKEY_CURRENT_USER, kPath);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\HalvaneShowTest");
    }
};

TEST_F(Show, MovieCommandsReachTheRegistryTheAnswerFileAndTheHost) {
    const MovieKey key;
    // Each text waits for the one before it: the stand-in sends them in order, each once hosted.
    const std::string script =
        "after 300 settext qcommandw:writereg:Software\\HalvaneShowTest\\Movie\\Score=Forty Two\n"
        "after 0 settext QCommandW:WriteReg:int:hkey_current_user\\Software\\HalvaneShowTest\\Movie\\Level=7\n"
        "after 0 settext qcommandw:readreg:Software\\HalvaneShowTest\\Movie\\Score=none\n"
        "after 0 settext qcommand:fullscreen \n"
        "after 0 settext qcommand:\n"
        "after 0 settext qCommand:FullScreen\n";
    // The screen name sets the title to "Commands"; the check below shows that none of the command
    // texts replaced it.
    const StartedShow show(Pack("moviecommands", ShowOptions("Tamble Screen Name=Commands\n", script)));
    ASSERT_NE(show.Projector, nullptr);
    const std::string answer = RunDir() + "\\ReadReg.txt";
    // The texts follow one another after a 300 ms start, so the answer file may take some seconds
    // to appear.
    EXPECT_TRUE(WaitUntil([&] { return PathExists(answer); }, 10000));
    EXPECT_EQ(ReadWholeFile(answer), "RegFound=value&RegValue=Forty Two");
    EXPECT_EQ(MovieKey::Text("Score"), "Forty Two");
    EXPECT_EQ(MovieKey::Number("Level"), 7u);

    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    // The desktop window's rect starts at 0, so its right edge is the screen width.
    EXPECT_TRUE(
        WaitUntil([&] { return WindowRect(show.Host).right - WindowRect(show.Host).left == desktop.right; }, 5000))
        << "the last text, in mixed case, switched the host to full screen";
    EXPECT_EQ(WindowText(show.Host), "Commands") << "no command text became the title";

    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    // The answer file is removed when the show closes.
    EXPECT_FALSE(PathExists(answer));
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, ActivationRequestKeepsTheHostTopmostOnlyWithAlwaysOnTop) {
    const struct {
        const char* Name;
        const char* Settings;
        bool Topmost;
    } cases[] = {{"activatetop", "AlwaysOnTop=1\n", true}, {"activateplain", "AlwaysOnTop=0\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const StartedShow show(Pack(c.Name, ShowOptions(c.Settings)));
        ASSERT_NE(show.Projector, nullptr);
        ASSERT_TRUE(WaitPastFirstShowStep());
        // SendMessageA returns after the host has handled the request, so the extended style read
        // next is the one the host left.
        SendMessageA(show.Host, kHostActivate, 0, 0);
        EXPECT_EQ((GetWindowLongA(show.Host, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.Topmost);
        EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    }
}

} // namespace
