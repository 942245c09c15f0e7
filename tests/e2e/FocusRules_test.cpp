// The show's key and screen-saver rules with the keyboard focus on the host window and on the movie: the viewer
// puts it on the host by clicking the frame, or the movie while mouse interaction is off, and each rule must act the
// same there as on the movie. A probe library whose hooks come after the show's own tells what got through.
#include "FocusProbe.h"
#include "ShowFixture.h"

#include <string>

namespace {

constexpr UINT kHostPopupMenu = 0x409;

enum class Focus { Host, Movie };

const char* Describe(Focus focus) {
    return focus == Focus::Host ? "focus on the host" : "focus on the movie";
}

std::string BesideProgram(const char* name) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string program(path, length);
    return program.substr(0, program.find_last_of('\\') + 1) + name;
}

// The probe's memory and global hooks, for the life of one test. Hooks set later are called first, so the probe,
// set before any show starts, sees only what the show's library passed on.
class FocusProbe {
public:
    FocusProbe() {
        memory_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(FocusProbeLog),
                                     kFocusProbeMemory);
        if (memory_)
            log_ = static_cast<FocusProbeLog*>(MapViewOfFile(memory_, FILE_MAP_WRITE, 0, 0, sizeof(FocusProbeLog)));
        library_ = LoadLibraryA(BesideProgram("focus_probe.dll").c_str());
        if (library_) {
            getMessage_ = SetWindowsHookExA(WH_GETMESSAGE, Procedure("ProbeGetMessage"), library_, 0);
            cbt_ = SetWindowsHookExA(WH_CBT, Procedure("ProbeCbt"), library_, 0);
        }
    }
    ~FocusProbe() {
        for (HHOOK hook : {getMessage_, cbt_})
            if (hook)
                UnhookWindowsHookEx(hook);
        if (library_)
            FreeLibrary(library_);
        if (log_)
            UnmapViewOfFile(log_);
        if (memory_)
            CloseHandle(memory_);
    }
    FocusProbe(const FocusProbe&) = delete;
    FocusProbe& operator=(const FocusProbe&) = delete;

    bool Installed() const { return log_ && getMessage_ && cbt_; }
    // Where the records of what follows begin.
    LONG Mark() const { return log_->Count; }

    // A key-down of key that window retrieved since the mark.
    bool KeyDownReached(LONG since, HWND window, WORD key) const {
        return Any(since, [&](const FocusProbeRecord& r) {
            return Is(r, window) && r.Message == WM_KEYDOWN && r.WParam == key;
        });
    }
    // Any message of key, down or up, that window retrieved since the mark.
    bool KeyReached(LONG since, HWND window, WORD key) const {
        return Any(since, [&](const FocusProbeRecord& r) {
            return Is(r, window) && r.Message != WM_CHAR && r.Message != WM_SYSCOMMAND && r.WParam == key;
        });
    }
    // The screen saver's system command reached default processing while window was the active one.
    bool ScreenSaverReached(LONG since, HWND window) const {
        return Any(since, [&](const FocusProbeRecord& r) {
            return Is(r, window) && r.Message == WM_SYSCOMMAND && (r.WParam & 0xFFF0) == SC_SCREENSAVE;
        });
    }

private:
    HOOKPROC Procedure(const char* name) const {
        return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
    }
    static bool Is(const FocusProbeRecord& record, HWND window) {
        return record.Window == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    }
    template <typename Match> bool Any(LONG since, Match match) const {
        const LONG count = log_->Count;
        for (LONG i = since; i < count && static_cast<uint32_t>(i) < kFocusProbeCapacity; ++i)
            if (log_->Records[i].Written && match(log_->Records[i]))
                return true;
        return false;
    }

    HANDLE memory_ = nullptr;
    FocusProbeLog* log_ = nullptr;
    HMODULE library_ = nullptr;
    HHOOK getMessage_ = nullptr;
    HHOOK cbt_ = nullptr;
};

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// The first-show step hands the focus to the movie; from then on the test moves it where the case wants it.
bool FocusAfterFirstShowStep(const StartedShow& show, Focus focus) {
    if (!WaitForReady() || !WaitUntil([&] { return FocusOf(show.Host) == show.Projector; }, 5000))
        return false;
    const HWND target = focus == Focus::Host ? show.Host : show.Projector;
    SetForegroundWindow(target);
    return WaitUntil([&] { return GetForegroundWindow() == target && FocusOf(show.Host) == target; }, 5000);
}

// The same focus again: a key that reaches the host hands the focus to the movie.
bool Refocus(const StartedShow& show, Focus focus) {
    const HWND target = focus == Focus::Host ? show.Host : show.Projector;
    SetForegroundWindow(target);
    return WaitUntil([&] { return FocusOf(show.Host) == target; }, 5000);
}

bool StillRunning(const ShowProcess& show) {
    return show.WaitForExit(1000) == STILL_ACTIVE;
}

constexpr Focus kFocusStates[] = {Focus::Host, Focus::Movie};
constexpr WORD kWindowsKeys[] = {VK_LWIN, VK_RWIN, VK_APPS};

TEST_F(Show, KeysThatEndTheShowEndItWhicheverWindowHasTheFocus) {
    const struct {
        const char* Name;
        const char* Settings;
        WORD Key;
    } cases[] = {{"anykeyexit", "KeyInteraction=0\n", 'A'}, {"escapeexit", "ExitOnESC=1\nPassESC=0\n", VK_ESCAPE}};
    for (const auto& c : cases) {
        for (Focus focus : kFocusStates) {
            const std::string name = std::string(c.Name) + (focus == Focus::Host ? "host" : "movie");
            SCOPED_TRACE(name + ", " + Describe(focus));
            const StartedShow show(Pack(name, ShowOptions(c.Settings)));
            ASSERT_NE(show.Projector, nullptr);
            ASSERT_TRUE(FocusAfterFirstShowStep(show, focus));
            PressKey(c.Key);
            EXPECT_EQ(show.Process.WaitForExit(kEndMs), 0u);
            if (show.Process.WaitForExit(0) == STILL_ACTIVE)
                CloseThroughCloseBox(show.Process, show.Host); // so the next case starts alone
        }
    }
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, GuardsAndKeysLeftToTheMovieHoldWhicheverWindowHasTheFocus) {
    const FocusProbe probe;
    ASSERT_TRUE(probe.Installed());
    const struct {
        const char* Name;
        const char* Settings;
        bool Guarded; // Windows keys and the screen saver held off
    } cases[] = {{"guarded", "DisableW95Key=1\nDisableScreenSaver=1\nExitOnESC=0\n", true},
                 {"open", "DisableW95Key=0\nDisableScreenSaver=0\nExitOnESC=1\nPassESC=1\n", false}};
    for (const auto& c : cases) {
        for (Focus focus : kFocusStates) {
            const std::string name = std::string(c.Name) + (focus == Focus::Host ? "host" : "movie");
            SCOPED_TRACE(name + ", " + Describe(focus));
            const StartedShow show(Pack(name, ShowOptions(c.Settings)));
            ASSERT_NE(show.Projector, nullptr);
            ASSERT_TRUE(FocusAfterFirstShowStep(show, focus));
            const HWND focused = focus == Focus::Host ? show.Host : show.Projector;

            // The system starts its screen saver with a system command to the foreground window.
            LONG mark = probe.Mark();
            DWORD_PTR ignored = 0;
            SendMessageTimeoutA(focused, WM_SYSCOMMAND, SC_SCREENSAVE, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
            EXPECT_EQ(probe.ScreenSaverReached(mark, focused), !c.Guarded);

            for (WORD key : kWindowsKeys) {
                SCOPED_TRACE(key);
                ASSERT_TRUE(Refocus(show, focus));
                mark = probe.Mark();
                PressKey(key);
                if (c.Guarded) {
                    // Keys are retrieved in order: once Escape is through, the Windows key has been judged.
                    PressKey(VK_ESCAPE);
                    EXPECT_TRUE(WaitUntil([&] { return probe.KeyDownReached(mark, show.Projector, VK_ESCAPE); }, 5000));
                    EXPECT_FALSE(probe.KeyReached(mark, show.Host, key));
                    EXPECT_FALSE(probe.KeyReached(mark, show.Projector, key));
                } else {
                    EXPECT_TRUE(WaitUntil([&] { return probe.KeyDownReached(mark, show.Projector, key); }, 5000));
                }
            }
            ASSERT_TRUE(Refocus(show, focus));
            mark = probe.Mark();
            PressKey(VK_ESCAPE);
            EXPECT_TRUE(WaitUntil([&] { return probe.KeyDownReached(mark, show.Projector, VK_ESCAPE); }, 5000))
                << "Escape belongs to the movie";
            EXPECT_TRUE(StillRunning(show.Process));
            EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
        }
    }
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, TheHostsPopupMenuTakesItsKeysEvenWhenAnyKeyEndsTheShow) {
    const StartedShow show(Pack("menukeys", ShowOptions("KeyInteraction=0\nCloseMenu=1\nMinimizeMenu=1\n")));
    ASSERT_NE(show.Projector, nullptr);
    ASSERT_TRUE(FocusAfterFirstShowStep(show, Focus::Host));
    PostMessageA(show.Host, kHostPopupMenu, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return FindProcessWindow(show.Process.Id(), "#32768") != nullptr; }, 5000));
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return IsIconic(show.Host) != FALSE; }, 5000)) << "the menu's Minimize was chosen";
    EXPECT_TRUE(StillRunning(show.Process));
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
}

} // namespace
