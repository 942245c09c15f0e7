// A show whose projector stays a top-level window that the host owns and keeps over its client area, with a stand-in
// that paints its own window alone: the movie's pixels on the screen inside the host, wherever the host goes, and
// the mode chosen by the system, the project and the viewer.
#include "ShowFixture.h"

#include "base/Wine_win.h"

#include <thread>

namespace {

constexpr WPARAM CMD_FULLSCREEN_ID = 132;
constexpr WPARAM CMD_NOFULLSCREEN_ID = 133;
constexpr UINT kHostPopupMenu = 0x409;
// The stand-in's background once the host has switched it to its full-screen mode.
constexpr COLORREF kMovieColour = RGB(24, 96, 64);

RECT ClientOnScreen(HWND host) {
    RECT client{};
    GetClientRect(host, &client);
    MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

bool SameRect(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b) != FALSE;
}

std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The screen's pixels at points spread over the area, away from the movie's caption at the top and its moving band
// at the bottom; how many of them show the movie's background.
int MoviePixelsIn(const RECT& area) {
    HDC screen = GetDC(nullptr);
    const LONG width = area.right - area.left;
    const LONG height = area.bottom - area.top;
    int matches = 0;
    for (const POINT fraction : {POINT{1, 2}, POINT{2, 2}, POINT{3, 2}, POINT{1, 3}, POINT{3, 3}}) {
        const int x = area.left + static_cast<int>(width * fraction.x / 4);
        const int y = area.top + static_cast<int>(height * fraction.y / 4);
        if (GetPixel(screen, x, y) == kMovieColour)
            ++matches;
    }
    ReleaseDC(nullptr, screen);
    return matches;
}

// The projector lies exactly over the host's client area and the screen shows the movie there.
::testing::AssertionResult MovieShowsInHost(HWND host, HWND projector) {
    RECT client{}, movie{};
    const bool placed = WaitUntil(
        [&] {
            client = ClientOnScreen(host);
            movie = WindowRect(projector);
            return SameRect(client, movie) && IsWindowVisible(projector) && MoviePixelsIn(client) == 5;
        },
        5000);
    if (placed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "client area " << Describe(client) << ", movie " << Describe(movie)
                                         << ", movie shown " << (IsWindowVisible(projector) ? "yes" : "no") << ", "
                                         << MoviePixelsIn(client) << " of 5 points show the movie";
}

TEST_F(Show, OwnedMovieIsSeenInTheHostWhereverTheHostGoes) {
    const StartedShow show(Pack("ownedpixels", ShowOptions("DisplayMode=2\nExitOnESC=1\nCloseMenu=1\n")));
    ASSERT_NE(show.Projector, nullptr);
    // The first-show step changes the host's band, and the projector is nobody's while it does.
    ASSERT_TRUE(WaitPastFirstShowStep());
    EXPECT_EQ(GetWindow(show.Projector, GW_OWNER), show.Host);
    EXPECT_EQ(GetAncestor(show.Projector, GA_PARENT), GetDesktopWindow());
    EXPECT_TRUE(MovieShowsInHost(show.Host, show.Projector)) << "in its window";

    const RECT framed = WindowRect(show.Host);
    SetWindowPos(show.Host, nullptr, framed.left - 120, framed.top + 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(MovieShowsInHost(show.Host, show.Projector)) << "after a move";

    PostMessageA(show.Host, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitUntil([&] { return IsIconic(show.Host) && !IsWindowVisible(show.Projector); }, 5000))
        << "the movie goes with the minimised host";
    PostMessageA(show.Host, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(show.Host); }, 5000));
    EXPECT_TRUE(MovieShowsInHost(show.Host, show.Projector)) << "after a restore";

    SendMessageA(show.Host, WM_COMMAND, CMD_FULLSCREEN_ID, 0);
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_TRUE(WaitUntil([&] { return SameRect(WindowRect(show.Projector), desktop); }, 5000));
    EXPECT_TRUE(MovieShowsInHost(show.Host, show.Projector)) << "in full screen";
    SendMessageA(show.Host, WM_COMMAND, CMD_NOFULLSCREEN_ID, 0);
    EXPECT_TRUE(MovieShowsInHost(show.Host, show.Projector)) << "back in its window";

    // The host's popup menu opens above the movie, and Escape still ends the show. The menu takes keys when the host
    // has the keyboard; the full-screen changes may have left it with the movie, which moving it activates.
    SetForegroundWindow(show.Host);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == show.Host; }, 5000));
    PostMessageA(show.Host, kHostPopupMenu, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return FindProcessWindow(show.Process.Id(), "#32768", true) != nullptr; }, 5000));
    PressKey(VK_ESCAPE); // closes the menu
    EXPECT_TRUE(WaitUntil([&] { return FindProcessWindow(show.Process.Id(), "#32768", true) == nullptr; }, 5000));
    SetForegroundWindow(show.Host);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(show.Process.WaitForExit(kEndMs), 0u);
    EXPECT_FALSE(IsWindow(show.Projector));
    EXPECT_EQ(DirectoryListing(base_), "");
}

// Another program moves the host, or sends it to full screen, while the host is being restacked: the change holds.
// The projector's thread is held meanwhile, so that whatever the restack waits for on it, the change arrives in the
// middle; the restack used to land after it with the place it had worked out before it. The changes are sent without
// waiting for them, since the host may wait on the held thread while it makes them.
TEST_F(Show, ChangesThatArriveWhileTheHostIsRestackedHold) {
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    const struct {
        const char* Name;
        bool FullScreen;
    } cases[] = {{"restackmove", false}, {"restackfull", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const StartedShow show(Pack(c.Name, ShowOptions("DisplayMode=2\n")));
        ASSERT_NE(show.Projector, nullptr);
        ASSERT_TRUE(WaitPastFirstShowStep());
        const RECT start = WindowRect(show.Host);
        HANDLE projectorThread =
            OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(show.Projector, nullptr));
        ASSERT_NE(projectorThread, nullptr);
        ASSERT_NE(SuspendThread(projectorThread), static_cast<DWORD>(-1));
        std::thread restack([&] { BringWindowToTop(show.Host); });
        Sleep(300);
        if (c.FullScreen)
            SendNotifyMessageA(show.Host, WM_COMMAND, CMD_FULLSCREEN_ID, 0);
        else
            SetWindowPos(show.Host, nullptr, start.left + 10, start.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
        Sleep(300);
        ResumeThread(projectorThread);
        CloseHandle(projectorThread);
        restack.join();
        if (c.FullScreen) {
            EXPECT_TRUE(WaitUntil([&] { return SameRect(ClientOnScreen(show.Host), desktop); }, 5000))
                << Describe(ClientOnScreen(show.Host));
        } else {
            EXPECT_TRUE(WaitUntil([&] { return WindowRect(show.Host).left == start.left + 10; }, 5000))
                << Describe(WindowRect(show.Host));
        }
        EXPECT_TRUE(MovieShowsInHost(show.Host, show.Projector));
        EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    }
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, TheViewerThenTheProjectThenTheSystemChooseHowTheMovieIsHosted) {
    const bool wine = RunsUnderWine();
    const struct {
        const char* Name;
        const char* Settings;
        const char* Preference; // nullptr: none stored
        bool Owned;
    } cases[] = {
        {"hostauto", "DisplayMode=0\n", nullptr, wine},
        {"hostchild", "DisplayMode=1\n", nullptr, false},
        {"hostviewer", "DisplayMode=1\n", "2", true},
        {"hostproject", "DisplayMode=2\n", "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string program = Pack(c.Name, ShowOptions(c.Settings));
        if (c.Preference) {
            ASSERT_TRUE(prefs_.back()->Set("DisplayMode", c.Preference));
        }
        const StartedShow show(program);
        ASSERT_NE(show.Projector, nullptr);
        if (c.Owned) {
            EXPECT_EQ(GetWindow(show.Projector, GW_OWNER), show.Host);
            EXPECT_EQ(GetAncestor(show.Projector, GA_PARENT), GetDesktopWindow());
        } else {
            EXPECT_EQ(GetAncestor(show.Projector, GA_PARENT), show.Host);
        }
        EXPECT_TRUE(WaitUntil([&] { return SameRect(WindowRect(show.Projector), ClientOnScreen(show.Host)); }, 5000))
            << "over the client area either way";
        EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    }
    EXPECT_EQ(DirectoryListing(base_), "");
}

} // namespace
