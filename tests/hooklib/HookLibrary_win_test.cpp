// tamblerun.dll loaded into the test process, which the mapping names as the projector and as the stub, and whose
// windows play the projector's and the host's: the key, screen-saver, ready, mouse, activation, menu and cursor rules
// seen through the exported procedures and the subclassed movie window, the key and screen-saver rules on the stub's
// thread for a focused host window, and the cases in which the library must only pass calls on.
#include "TempDir.h"
#include "contract/HookContract.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Repeat count 1, scan code 1; a key-up also has the previous-state and transition bits set.
constexpr LPARAM kKeyDown = 0x00010001;
constexpr LPARAM kKeyUp = static_cast<LPARAM>(0xC0010001u);
// Longer than the library's 100 ms between two ready posts.
constexpr DWORD kPastReadyRepeatMs = 150;

// Stands for the stub's mouse hook handle: CallNextHookEx outside a hook chain does not look at it.
constexpr uint32_t kSomeMouseHook = 0x00C0FFEE;

// Settings bytes of the mouse rules, combined in the tables below.
enum : unsigned {
    kCloseMenu = 1u << 0,      // offset 81
    kSetupMenu = 1u << 1,      // 82
    kMinimizeMenu = 1u << 2,   // 98
    kNoRightMenu = 1u << 3,    // 63
    kNoInteraction = 1u << 4,  // 62
    kDraggable = 1u << 5,      // 84
    kHostMenuShowing = 1u << 6 // 83
};

// A message the library posted to the host window.
struct Post {
    UINT message;
    WPARAM wParam;
    bool operator==(const Post& other) const { return message == other.message && wParam == other.wParam; }
};

std::ostream& operator<<(std::ostream& out, const Post& post) {
    return out << "{0x" << std::hex << post.message << ", 0x" << post.wParam << std::dec << "}";
}

// The movie's own window procedure: it answers its context-menu request, sets a cursor of its own on mouse moves
// and, when asked to, adds an item (105) to a menu as it opens.
int g_ContextMenuRequests = 0;
bool g_MovieFillsItsMenu = false;

LRESULT CALLBACK MovieProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CONTEXTMENU:
        ++g_ContextMenuRequests;
        return 0;
    case WM_INITMENUPOPUP:
        if (g_MovieFillsItsMenu)
            AppendMenuA(reinterpret_cast<HMENU>(wParam), MF_STRING, 105, "Print");
        return 0;
    case WM_MOUSEMOVE:
        SetCursor(LoadCursorA(nullptr, IDC_CROSS));
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK WideMovieProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A menu as text: command ids, "-" for a separator, a submenu in parentheses.
std::string Describe(HMENU menu) {
    std::string text;
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        if (!text.empty())
            text += ' ';
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
        GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info);
        if (info.hSubMenu)
            text += "(" + Describe(info.hSubMenu) + ")";
        else if (info.fType & MFT_SEPARATOR)
            text += "-";
        else
            text += std::to_string(info.wID);
    }
    return text;
}

// The projector's right-click menu as the tests build it: "101 - 102 - (201 202) 103 - 104".
HMENU BuildContextMenu() {
    const HMENU quality = CreatePopupMenu();
    AppendMenuA(quality, MF_STRING, 201, "High");
    AppendMenuA(quality, MF_STRING, 202, "Low");
    const HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 101, "Zoom");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 102, "Play");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(quality), "Quality");
    AppendMenuA(menu, MF_STRING, 103, "Rewind");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 104, "About");
    return menu;
}

constexpr char kFullContextMenu[] = "101 - 102 - (201 202) 103 - 104";

uint32_t Handle32(HWND window) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

std::string BuiltLibraryPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of('\\') + 1) + "tamblerun.dll";
}

class HookLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ClaimMapping();
        ASSERT_NE(mapping_, nullptr);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = MovieProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "HookLibraryTestWindow";
        RegisterClassA(&windowClass);
        host_ = CreateWindowA("HookLibraryTestWindow", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        projector_ = CreateWindowA("HookLibraryTestWindow", "projector", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        ASSERT_NE(projector_, nullptr);
        movieChild_ = CreateWindowA("HookLibraryTestWindow", "movie", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, projector_,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
        other_ = CreateWindowA("HookLibraryTestWindow", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(movieChild_, nullptr);
        ASSERT_NE(other_, nullptr);
        // Shown without activation: Wine takes two seconds to destroy a window that was activated.
        ShowWindow(projector_, SW_SHOWNA);
        g_ContextMenuRequests = 0;
        g_MovieFillsItsMenu = false;

        // The stub's state once the projector runs, with every rule off.
        mapping_->FixedOne = 1;
        mapping_->FixedOneByte = 1;
        mapping_->ProjectorProcessId = GetCurrentProcessId();
        mapping_->StubProcessId = GetCurrentProcessId();
        mapping_->StubThreadId = GetCurrentThreadId();
        mapping_->HostWnd = Handle32(host_);
        mapping_->HostWndCopy = Handle32(host_);
        mapping_->ProjectorWnd = Handle32(projector_);

        runnerMessage_ = RegisterWindowMessageA(RunnerMessageName(InstanceSuffix(runIndex_)).c_str());
        ASSERT_NE(runnerMessage_, 0u);
        library_ = LoadCopy("tamblerun" + std::to_string(runIndex_) + ".dll");
        ASSERT_NE(library_, nullptr);
        TakeReadyPosts();
        TakeRunnerPosts();
    }

    void TearDown() override {
        // The windows go first: a subclassed window calls into the library until it is destroyed.
        for (HWND window : {other_, movieChild_, projector_, host_}) {
            if (window)
                DestroyWindow(window);
        }
        // A library that subclassed a window keeps a reference of its own; the copies must go before their files.
        for (const std::string& path : loaded_) {
            for (int i = 0; i < 4; ++i) {
                HMODULE library = GetModuleHandleA(path.c_str());
                if (!library)
                    break;
                FreeLibrary(library);
            }
        }
        if (mapping_)
            UnmapViewOfFile(mapping_);
        if (mappingHandle_)
            CloseHandle(mappingHandle_);
    }

    // A high index that no real run takes, and the first free one of a range, so test processes run in parallel.
    void ClaimMapping() {
        for (int32_t index = 97; index < 97 + 32; ++index) {
            HANDLE handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingSectionSize,
                                               MappingName(InstanceSuffix(index)).c_str());
            const DWORD error = GetLastError();
            if (!handle)
                continue;
            if (error == ERROR_ALREADY_EXISTS) {
                CloseHandle(handle);
                continue;
            }
            mappingHandle_ = handle;
            runIndex_ = index;
            mapping_ = static_cast<SharedMapping*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, kMappingViewSize));
            return;
        }
    }

    // The built library copied under the given file name into its own directory, then loaded.
    HMODULE LoadCopy(const std::string& fileName) {
        const std::string path = temp_.File(std::to_string(loaded_.size())) + "\\" + fileName;
        if (!CreateDirectoryA(path.substr(0, path.find_last_of('\\')).c_str(), nullptr) ||
            !CopyFileA(BuiltLibraryPath().c_str(), path.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy " << BuiltLibraryPath() << " to " << path;
            return nullptr;
        }
        HMODULE library = LoadLibraryA(path.c_str());
        if (library)
            loaded_.push_back(path);
        return library;
    }

    static HOOKPROC Proc(HMODULE library, const char* name) {
        return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    }

    int TakeReadyPosts() {
        int count = 0;
        MSG message;
        while (PeekMessageA(&message, host_, WM_HOST_PROJECTOR_READY, WM_HOST_PROJECTOR_READY, PM_REMOVE)) {
            EXPECT_EQ(message.wParam, 0u);
            EXPECT_EQ(message.lParam, 0);
            ++count;
        }
        return count;
    }

    int TakeRunnerPosts() {
        int count = 0;
        MSG message;
        while (PeekMessageA(&message, nullptr, runnerMessage_, runnerMessage_, PM_REMOVE)) {
            EXPECT_EQ(message.hwnd, nullptr) << "the runner message goes to the stub's thread";
            EXPECT_EQ(message.wParam, 0u);
            EXPECT_EQ(message.lParam, 0);
            ++count;
        }
        return count;
    }

    // Every private message the library posted to the host window, in order.
    std::vector<Post> TakeHostPosts() {
        std::vector<Post> posts;
        MSG message;
        while (PeekMessageA(&message, host_, WM_HOST_START, WM_USER + 0x32, PM_REMOVE)) {
            EXPECT_EQ(message.lParam, 0) << message.message;
            posts.push_back({message.message, message.wParam});
        }
        return posts;
    }

    void SetMouseRules(unsigned rules) {
        mapping_->CloseMenu = (rules & kCloseMenu) != 0;
        mapping_->SetupMenu = (rules & kSetupMenu) != 0;
        mapping_->MinimizeMenu = (rules & kMinimizeMenu) != 0;
        mapping_->NotRightClickMenu = (rules & kNoRightMenu) != 0;
        mapping_->NotInteraction = (rules & kNoInteraction) != 0;
        mapping_->Draggable = (rules & kDraggable) != 0;
        mapping_->MenuShowing = (rules & kHostMenuShowing) != 0;
    }

    enum class MousePath { MouseHook, GetMessageHook };

    // One mouse message for a window, as the chosen hook sees it when the system retrieves the message (or only
    // peeks at it); true when the library swallowed it. The stub installs the mouse hook only for some settings,
    // and the view tells the library whether it did.
    bool Mouse(MousePath path, UINT message, HWND window, bool removing = true) {
        if (path == MousePath::MouseHook) {
            mapping_->MouseHook = kSomeMouseHook;
            MOUSEHOOKSTRUCT mouse{};
            mouse.hwnd = window;
            return Proc(library_, "MProc")(removing ? HC_ACTION : HC_NOREMOVE, message,
                                           reinterpret_cast<LPARAM>(&mouse)) != 0;
        }
        mapping_->MouseHook = 0;
        MSG retrieved{};
        retrieved.hwnd = window;
        retrieved.message = message;
        retrieved.lParam = MAKELPARAM(3, 4);
        EXPECT_EQ(Proc(library_, "GProc")(HC_ACTION, removing ? PM_REMOVE : PM_NOREMOVE,
                                          reinterpret_cast<LPARAM>(&retrieved)),
                  0);
        if (retrieved.message == WM_NULL)
            return true;
        EXPECT_EQ(retrieved.message, message) << "a message that passes is left as it was";
        EXPECT_EQ(retrieved.lParam, MAKELPARAM(3, 4));
        return false;
    }

    // Input for the movie has reached the library, which then holds the window and its parents.
    void TouchMovie(HWND window) { Mouse(MousePath::GetMessageHook, WM_MOUSEMOVE, window); }

    void SetDeleteItems(size_t first, const std::vector<int32_t>& items) {
        for (int32_t& item : mapping_->RightMenuDeleteItems)
            item = 0;
        for (size_t i = 0; i < items.size(); ++i)
            mapping_->RightMenuDeleteItems[first + i] = items[i];
    }

    // The menu as the movie window shows it: opened with WM_INITMENUPOPUP, as TrackPopupMenu does before showing.
    std::string OpenedMenu(HWND owner, HMENU menu, bool windowMenu = false) {
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, windowMenu ? 1 : 0));
        return Describe(menu);
    }

    void SetEveryRuleOn() {
        mapping_->ExitOnESC = 1;
        mapping_->NotKeyInteraction = 1;
        mapping_->DisableW95Key = 1;
        mapping_->DisableScreenSaver = 1;
        mapping_->Started = 1;
        SetMouseRules(kCloseMenu | kNoRightMenu | kNoInteraction | kDraggable);
        mapping_->HideCursor = 1;
        SetDeleteItems(0, {102});
    }

    // The host window shown, active and focused, as a click on its frame leaves it. Costs the two seconds that Wine
    // takes to destroy a window that was activated.
    bool FocusHost() {
        ShowWindow(host_, SW_SHOW);
        SetForegroundWindow(host_);
        SetFocus(host_);
        return GetFocus() == host_ && GetActiveWindow() == host_;
    }

    // Where the key and screen-saver rules are judged: in the projector's process, or on the stub's thread for the
    // host window that has the focus (the projector then being another process).
    enum class Place { Projector, Host };

    bool JudgeIn(Place place) {
        if (place == Place::Projector) {
            mapping_->ProjectorProcessId = GetCurrentProcessId();
            return true;
        }
        mapping_->ProjectorProcessId = GetCurrentProcessId() + 4;
        return FocusHost();
    }

    // How often the show was asked to end, and only in the way the place asks: the projector with the runner message
    // to the stub's thread, the stub's thread with the host's own close request, which works before the first-show
    // step too.
    int TakeEndRequests(Place place) {
        const int runnerPosts = TakeRunnerPosts();
        int closePosts = 0;
        for (const Post& post : TakeHostPosts()) {
            EXPECT_EQ(post, (Post{WM_HOST_CLOSE, 0}));
            ++closePosts;
        }
        EXPECT_EQ(place == Place::Projector ? closePosts : runnerPosts, 0) << Where(place);
        return place == Place::Projector ? runnerPosts : closePosts;
    }

    static const char* Where(Place place) {
        return place == Place::Projector ? "in the projector" : "for the host on the stub's thread";
    }

    // Every procedure passes on (returns what CallNextHookEx gives outside a hook chain: 0), nothing is posted and
    // the movie window keeps its own window procedure.
    void ExpectOnlyPassesOn(HMODULE library) {
        MSG retrieved{};
        retrieved.hwnd = projector_;
        retrieved.message = WM_RBUTTONUP;
        MOUSEHOOKSTRUCT mouse{};
        mouse.hwnd = projector_;
        CBTACTIVATESTRUCT activate{};
        EXPECT_EQ(Proc(library, "KProc")(HC_ACTION, VK_ESCAPE, kKeyDown), 0);
        EXPECT_EQ(Proc(library, "KProc")(HC_ACTION, 'A', kKeyDown), 0);
        EXPECT_EQ(Proc(library, "KProc")(HC_ACTION, VK_LWIN, kKeyDown), 0);
        EXPECT_EQ(Proc(library, "CProc")(HCBT_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
        EXPECT_EQ(Proc(library, "CProc")(HCBT_ACTIVATE, reinterpret_cast<WPARAM>(projector_),
                                         reinterpret_cast<LPARAM>(&activate)),
                  0);
        EXPECT_EQ(Proc(library, "GProc")(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&retrieved)), 0);
        EXPECT_EQ(retrieved.message, static_cast<UINT>(WM_RBUTTONUP));
        EXPECT_EQ(Proc(library, "MProc")(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&mouse)), 0);
        EXPECT_EQ(TakeRunnerPosts(), 0);
        EXPECT_EQ(TakeReadyPosts(), 0);
        EXPECT_EQ(TakeHostPosts(), std::vector<Post>{});
        EXPECT_EQ(GetWindowLongPtrA(projector_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&MovieProc));
    }

    TempDir temp_;
    HANDLE mappingHandle_ = nullptr;
    SharedMapping* mapping_ = nullptr;
    int32_t runIndex_ = -1;
    HWND host_ = nullptr;
    HWND projector_ = nullptr;
    HWND movieChild_ = nullptr; // a child of the projector window, as the movie's own window is
    HWND other_ = nullptr;      // a window of the projector's process that is not the movie
    UINT runnerMessage_ = 0;
    HMODULE library_ = nullptr;
    std::vector<std::string> loaded_; // paths of the loaded copies
};

TEST_F(HookLibrary, ExportsEveryProcedureTheStubLooksUp) {
    for (const char* name : kHookLibraryExports) {
        SCOPED_TRACE(name);
        ASSERT_NE(Proc(library_, name), nullptr);
    }
    // The three the stub never installs only pass on.
    for (const char* name : {"WProc", "FProc", "SProc"})
        EXPECT_EQ(Proc(library_, name)(HC_ACTION, 0, 0), 0) << name;
}

TEST_F(HookLibrary, KeyRules) {
    struct Case {
        const char* what;
        uint8_t exitOnEsc, passEsc, anyKeyEnds, noWindowsKeys;
        WPARAM key;
        LPARAM keyData;
        bool asksToClose, swallows;
    };
    const Case cases[] = {
        {"Escape ends the show", 1, 0, 0, 0, VK_ESCAPE, kKeyDown, true, true},
        {"Escape released", 1, 0, 0, 0, VK_ESCAPE, kKeyUp, false, true},
        {"Escape without ExitOnESC", 0, 0, 0, 0, VK_ESCAPE, kKeyDown, false, false},
        {"Escape passed to the projector", 1, 1, 0, 0, VK_ESCAPE, kKeyDown, false, false},
        {"another key with ExitOnESC", 1, 0, 0, 0, 'A', kKeyDown, false, false},
        {"any key ends the show", 0, 0, 1, 0, 'A', kKeyDown, true, true},
        {"any key released", 0, 0, 1, 0, 'A', kKeyUp, false, true},
        {"any key, even a passed Escape", 1, 1, 1, 0, VK_ESCAPE, kKeyDown, true, true},
        {"any key, even a Windows key", 0, 0, 1, 1, VK_LWIN, kKeyDown, true, true},
        {"left Windows key disabled", 0, 0, 0, 1, VK_LWIN, kKeyDown, false, true},
        {"right Windows key released", 0, 0, 0, 1, VK_RWIN, kKeyUp, false, true},
        {"application key disabled", 0, 0, 0, 1, VK_APPS, kKeyDown, false, true},
        {"Windows key allowed", 0, 0, 0, 0, VK_LWIN, kKeyDown, false, false},
        {"another key with Windows keys disabled", 0, 0, 0, 1, 'A', kKeyDown, false, false},
    };
    const HOOKPROC keyProc = Proc(library_, "KProc");
    // The same verdicts whichever window has the focus.
    for (Place place : {Place::Projector, Place::Host}) {
        ASSERT_TRUE(JudgeIn(place)) << Where(place);
        // A key only peeked at is judged the same: swallowing it removes it from the queue all the same.
        for (int code : {HC_ACTION, HC_NOREMOVE}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (code == HC_ACTION ? " " : " (peeked) ") + Where(place));
                mapping_->ExitOnESC = c.exitOnEsc;
                mapping_->PassESC = c.passEsc;
                mapping_->NotKeyInteraction = c.anyKeyEnds;
                mapping_->DisableW95Key = c.noWindowsKeys;
                EXPECT_EQ(keyProc(code, c.key, c.keyData), c.swallows ? 1 : 0);
                EXPECT_EQ(TakeEndRequests(place), c.asksToClose ? 1 : 0);
            }
        }
    }
}

TEST_F(HookLibrary, ScreenSaverRule) {
    struct Case {
        const char* what;
        uint8_t disableScreenSaver;
        int code;
        WPARAM command;
        bool swallows;
    };
    const Case cases[] = {
        {"screen saver held off", 1, HCBT_SYSCOMMAND, SC_SCREENSAVE, true},
        {"with the system's low bits set", 1, HCBT_SYSCOMMAND, SC_SCREENSAVE | 0x2, true},
        {"screen saver allowed", 0, HCBT_SYSCOMMAND, SC_SCREENSAVE, false},
        {"another system command", 1, HCBT_SYSCOMMAND, SC_CLOSE, false},
        {"another CBT event", 1, HCBT_MINMAX, SC_SCREENSAVE, false},
    };
    const HOOKPROC cbtProc = Proc(library_, "CProc");
    for (Place place : {Place::Projector, Place::Host}) {
        ASSERT_TRUE(JudgeIn(place)) << Where(place);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + Where(place));
            mapping_->DisableScreenSaver = c.disableScreenSaver;
            EXPECT_EQ(cbtProc(c.code, c.command, 0), c.swallows ? 1 : 0);
        }
    }
    EXPECT_EQ(TakeRunnerPosts(), 0);
}

TEST_F(HookLibrary, OnTheStubsThreadOnlyTheHostsKeysAndCommandsAreJudged) {
    SetEveryRuleOn();
    ASSERT_TRUE(JudgeIn(Place::Host));
    const HOOKPROC keyProc = Proc(library_, "KProc");
    const HOOKPROC cbtProc = Proc(library_, "CProc");
    EXPECT_EQ(keyProc(HC_ACTION, 'A', kKeyDown), 1);
    EXPECT_EQ(TakeEndRequests(Place::Host), 1);
    EXPECT_EQ(cbtProc(HCBT_SYSCOMMAND, SC_SCREENSAVE, 0), 1);

    // What belongs to the projector's process stays there: no ready, no activation report, no mouse rules.
    MOUSEHOOKSTRUCT mouse{};
    mouse.hwnd = projector_;
    CBTACTIVATESTRUCT activate{};
    EXPECT_EQ(Proc(library_, "MProc")(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&mouse)), 0);
    EXPECT_EQ(cbtProc(HCBT_ACTIVATE, reinterpret_cast<WPARAM>(host_), reinterpret_cast<LPARAM>(&activate)), 0);
    EXPECT_EQ(TakeReadyPosts(), 0);
    EXPECT_EQ(TakeHostPosts(), std::vector<Post>{});

    // The host's open popup menu takes its keys.
    mapping_->MenuShowing = 1;
    EXPECT_EQ(keyProc(HC_ACTION, VK_DOWN, kKeyDown), 0);
    EXPECT_EQ(TakeEndRequests(Place::Host), 0);
    mapping_->MenuShowing = 0;

    const struct {
        const char* what;
        std::function<void()> arrange;
    } elsewhere[] = {
        {"another window of the stub has the focus", [&] { SetFocus(other_); }},
        {"another thread of the stub", [&] { mapping_->StubThreadId = GetCurrentThreadId() + 4; }},
        {"the run has no host window yet", [&] { mapping_->HostWnd = 0; }},
        {"the run has no projector", [&] { mapping_->ProjectorProcessId = 0; }},
    };
    for (const auto& e : elsewhere) {
        SCOPED_TRACE(e.what);
        ASSERT_TRUE(FocusHost());
        mapping_->StubThreadId = GetCurrentThreadId();
        mapping_->HostWnd = Handle32(host_);
        mapping_->ProjectorProcessId = GetCurrentProcessId() + 4;
        e.arrange();
        EXPECT_EQ(keyProc(HC_ACTION, 'A', kKeyDown), 0);
        EXPECT_EQ(cbtProc(HCBT_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
        EXPECT_EQ(TakeRunnerPosts(), 0);
        EXPECT_EQ(TakeHostPosts(), std::vector<Post>{});
    }
}

TEST_F(HookLibrary, ReadyWaitsUntilTheProjectorIsShown) {
    const HOOKPROC getMessageProc = Proc(library_, "GProc");
    MSG retrieved{};
    const LPARAM lParam = reinterpret_cast<LPARAM>(&retrieved);
    struct Case {
        const char* what;
        uint32_t started;
        bool haveProjector, projectorVisible;
        uint8_t readyAck;
    };
    const Case notYet[] = {
        {"not started", 0, true, true, 0},
        {"no projector window", 1, false, true, 0},
        {"projector hidden", 1, true, false, 0},
        {"already acknowledged", 1, true, true, 1},
    };
    for (const Case& c : notYet) {
        SCOPED_TRACE(c.what);
        mapping_->Started = c.started;
        mapping_->ProjectorWnd = c.haveProjector ? Handle32(projector_) : 0;
        ShowWindow(projector_, c.projectorVisible ? SW_SHOWNA : SW_HIDE);
        mapping_->ReadyAck = c.readyAck;
        EXPECT_EQ(getMessageProc(HC_ACTION, PM_REMOVE, lParam), 0);
        EXPECT_EQ(TakeReadyPosts(), 0);
    }
    mapping_->ReadyAck = 0;
    EXPECT_EQ(getMessageProc(HC_ACTION, PM_REMOVE, lParam), 0);
    EXPECT_EQ(TakeReadyPosts(), 1);
}

TEST_F(HookLibrary, ReadyRepeatsAtMostEvery100msUntilAcknowledged) {
    const HOOKPROC getMessageProc = Proc(library_, "GProc");
    MSG retrieved{};
    const LPARAM lParam = reinterpret_cast<LPARAM>(&retrieved);
    mapping_->Started = 1;

    // A burst of retrieved messages: the first posts at once, the rest only as 100 ms go by.
    const DWORD start = GetTickCount();
    for (int i = 0; i < 50; ++i)
        getMessageProc(HC_ACTION, PM_REMOVE, lParam);
    const DWORD elapsed = GetTickCount() - start;
    const int burstPosts = TakeReadyPosts();
    EXPECT_GE(burstPosts, 1);
    EXPECT_LE(burstPosts, 2 + static_cast<int>(elapsed / 100)) << "in " << elapsed << " ms";

    for (int repeat = 0; repeat < 2; ++repeat) {
        Sleep(kPastReadyRepeatMs);
        getMessageProc(HC_ACTION, PM_REMOVE, lParam);
        EXPECT_EQ(TakeReadyPosts(), 1) << "repeat " << repeat;
    }

    mapping_->ReadyAck = 1;
    Sleep(kPastReadyRepeatMs);
    getMessageProc(HC_ACTION, PM_REMOVE, lParam);
    EXPECT_EQ(TakeReadyPosts(), 0);
}

TEST_F(HookLibrary, KeyboardCbtAndMouseHooksAlsoAnnounceReady) {
    mapping_->Started = 1;
    MOUSEHOOKSTRUCT mouse{};
    CBTACTIVATESTRUCT activate{};
    struct Case {
        const char* proc;
        int code;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        {"KProc", HC_ACTION, 'A', kKeyDown},
        {"CProc", HCBT_ACTIVATE, reinterpret_cast<WPARAM>(projector_), reinterpret_cast<LPARAM>(&activate)},
        {"MProc", HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&mouse)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proc);
        Sleep(kPastReadyRepeatMs);
        EXPECT_EQ(Proc(library_, c.proc)(c.code, c.wParam, c.lParam), 0);
        EXPECT_EQ(TakeReadyPosts(), 1);
    }
}

TEST_F(HookLibrary, OutsideTheProjectorAndTheStubEverythingPassesOn) {
    SetEveryRuleOn();
    mapping_->StubProcessId = GetCurrentProcessId() + 8;
    ASSERT_TRUE(FocusHost()) << "focused, the host's keys would be judged on the stub's thread";
    for (uint32_t otherProcess : {static_cast<uint32_t>(GetCurrentProcessId() + 4), 0u}) {
        SCOPED_TRACE(otherProcess);
        mapping_->ProjectorProcessId = otherProcess;
        ExpectOnlyPassesOn(library_);
    }
    // The same state with this process as the projector does act.
    mapping_->ProjectorProcessId = GetCurrentProcessId();
    EXPECT_EQ(Proc(library_, "KProc")(HC_ACTION, VK_ESCAPE, kKeyDown), 1);
    EXPECT_EQ(TakeRunnerPosts(), 1);
}

TEST_F(HookLibrary, NegativeCodesPassOn) {
    SetEveryRuleOn();
    MOUSEHOOKSTRUCT mouse{};
    mouse.hwnd = projector_;
    EXPECT_EQ(Proc(library_, "MProc")(-1, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&mouse)), 0);
    EXPECT_EQ(TakeHostPosts(), std::vector<Post>{});
    MSG retrieved{};
    EXPECT_EQ(Proc(library_, "KProc")(-1, VK_ESCAPE, kKeyDown), 0);
    EXPECT_EQ(Proc(library_, "CProc")(-1, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(Proc(library_, "GProc")(-1, PM_REMOVE, reinterpret_cast<LPARAM>(&retrieved)), 0);
    EXPECT_EQ(TakeRunnerPosts(), 0);
    EXPECT_EQ(TakeReadyPosts(), 0);
}

TEST_F(HookLibrary, AnUnnumberedLibraryFindsNoMapping) {
    SetEveryRuleOn();
    HMODULE unnumbered = LoadCopy("tamblerun.dll");
    ASSERT_NE(unnumbered, nullptr);
    ExpectOnlyPassesOn(unnumbered);
    // The numbered library in the same state acts.
    EXPECT_EQ(Proc(library_, "CProc")(HCBT_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
}

const Post kActivate{WM_HOST_ACTIVATE, 0};
const Post kPopupMenu{WM_HOST_POPUP_MENU, 0};
const Post kBeginDrag{WM_HOST_MOUSE_DOWN, WM_LBUTTONDOWN};
const Post kEndDrag{WM_HOST_END_DRAG, 0};
// A press on the movie while interaction is off and the host can be dragged.
const std::vector<Post> kPressToDrag{kActivate, kBeginDrag};

TEST_F(HookLibrary, MouseRules) {
    struct Case {
        const char* what;
        unsigned rules;
        UINT message;
        bool swallowed;
        std::vector<Post> posts;
    };
    const Case cases[] = {
        {"right release opens the host's menu", kCloseMenu, WM_RBUTTONUP, true, {kPopupMenu}},
        {"right press under the host's menu", kSetupMenu, WM_RBUTTONDOWN, true, {}},
        {"right double click under the host's menu", kMinimizeMenu, WM_RBUTTONDBLCLK, true, {}},
        {"right release while the host's menu is open", kMinimizeMenu | kHostMenuShowing, WM_RBUTTONUP, true, {}},
        {"host's menu, interaction off: press", kCloseMenu | kNoInteraction, WM_RBUTTONDOWN, true, {kActivate}},
        {"host's menu, interaction off: release", kCloseMenu | kNoInteraction, WM_RBUTTONUP, true, {kPopupMenu}},
        {"projector's menu hidden: press", kNoRightMenu, WM_RBUTTONDOWN, true, {}},
        {"projector's menu hidden: release", kNoRightMenu, WM_RBUTTONUP, true, {}},
        {"projector's menu shown: press", 0, WM_RBUTTONDOWN, false, {}},
        {"projector's menu shown: release", 0, WM_RBUTTONUP, false, {}},
        {"projector's menu shown, interaction off", kNoInteraction, WM_RBUTTONUP, false, {}},
        {"left press begins a drag", kDraggable, WM_LBUTTONDOWN, false, {kBeginDrag}},
        {"left double click begins a drag", kDraggable, WM_LBUTTONDBLCLK, false, {kBeginDrag}},
        {"no drag while the host's menu is open", kDraggable | kHostMenuShowing, WM_LBUTTONDOWN, false, {}},
        {"left press, not draggable", kCloseMenu | kNoRightMenu, WM_LBUTTONDOWN, false, {}},
        {"left release ends a drag", kDraggable, WM_LBUTTONUP, false, {kEndDrag}},
        {"left release, not draggable", 0, WM_LBUTTONUP, false, {}},
        {"left press, interaction off", kNoInteraction, WM_LBUTTONDOWN, true, {kActivate}},
        {"left press, interaction off, draggable", kNoInteraction | kDraggable, WM_LBUTTONDOWN, true, kPressToDrag},
        {"left release, interaction off, draggable", kNoInteraction | kDraggable, WM_LBUTTONUP, true, {kEndDrag}},
        {"left press for the open host menu", kNoInteraction | kHostMenuShowing, WM_LBUTTONDOWN, false, {}},
        {"move for the open host menu", kNoInteraction | kHostMenuShowing, WM_MOUSEMOVE, false, {}},
        {"move, interaction off", kNoInteraction, WM_MOUSEMOVE, true, {}},
        {"move, interaction on", kCloseMenu | kNoRightMenu | kDraggable, WM_MOUSEMOVE, false, {}},
        {"wheel, interaction off", kNoInteraction, WM_MOUSEWHEEL, true, {}},
        {"middle press, interaction off", kNoInteraction, WM_MBUTTONDOWN, true, {kActivate}},
        {"middle release, interaction off", kNoInteraction, WM_MBUTTONUP, true, {}},
        {"middle press, interaction on", 0, WM_MBUTTONDOWN, false, {}},
        {"non-client press, interaction off", kNoInteraction, WM_NCLBUTTONDOWN, true, {kActivate}},
    };
    for (MousePath path : {MousePath::MouseHook, MousePath::GetMessageHook}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (path == MousePath::MouseHook ? " (mouse hook)" : " (get-message hook)"));
            SetMouseRules(c.rules);
            EXPECT_EQ(Mouse(path, c.message, movieChild_), c.swallowed);
            EXPECT_EQ(TakeHostPosts(), c.posts);
        }
    }
}

TEST_F(HookLibrary, OnlyMouseInputForTheMovieIsJudged) {
    SetMouseRules(kCloseMenu | kNoInteraction | kDraggable);
    struct Case {
        const char* what;
        HWND window;
        HWND projector;
        bool judged;
    };
    const Case cases[] = {
        {"the projector window", projector_, projector_, true},
        {"a child of it", movieChild_, projector_, true},
        {"another window of the projector's process", other_, projector_, false},
        {"the host window", host_, projector_, false},
        {"no window", nullptr, projector_, false},
        {"before the projector window is known", movieChild_, nullptr, false},
    };
    for (MousePath path : {MousePath::MouseHook, MousePath::GetMessageHook}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (path == MousePath::MouseHook ? " (mouse hook)" : " (get-message hook)"));
            mapping_->ProjectorWnd = Handle32(c.projector);
            EXPECT_EQ(Mouse(path, WM_LBUTTONDOWN, c.window), c.judged);
            const std::vector<Post> expected = c.judged ? kPressToDrag : std::vector<Post>{};
            EXPECT_EQ(TakeHostPosts(), expected);
        }
    }
}

TEST_F(HookLibrary, PeekedMouseInputIsSwallowedAlikeAndReportedOnce) {
    struct Case {
        const char* what;
        MousePath path;
        unsigned rules;
        bool swallowed;
        std::vector<Post> postedOnPeek;
    };
    const Case cases[] = {
        // The mouse hook's swallowing removes the message, so it is never retrieved again.
        {"mouse hook, swallowed", MousePath::MouseHook, kNoInteraction | kDraggable, true, kPressToDrag},
        {"mouse hook, passed", MousePath::MouseHook, kDraggable, false, {}},
        // The get-message hook only blanks the caller's copy; the message is retrieved again later.
        {"get-message hook, swallowed", MousePath::GetMessageHook, kNoInteraction | kDraggable, true, {}},
        {"get-message hook, passed", MousePath::GetMessageHook, kDraggable, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMouseRules(c.rules);
        EXPECT_EQ(Mouse(c.path, WM_LBUTTONDOWN, movieChild_, false), c.swallowed);
        EXPECT_EQ(TakeHostPosts(), c.postedOnPeek);
    }
}

TEST_F(HookLibrary, WithAMouseHookTheGetMessageHookLeavesMouseInputAlone) {
    SetMouseRules(kCloseMenu | kNoInteraction | kDraggable);
    mapping_->MouseHook = kSomeMouseHook;
    MSG retrieved{};
    retrieved.hwnd = movieChild_;
    retrieved.message = WM_LBUTTONDOWN;
    EXPECT_EQ(Proc(library_, "GProc")(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&retrieved)), 0);
    EXPECT_EQ(retrieved.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(TakeHostPosts(), std::vector<Post>{}) << "the mouse hook has reported this message already";
}

TEST_F(HookLibrary, WindowActivationsAreReported) {
    const HOOKPROC cbtProc = Proc(library_, "CProc");
    CBTACTIVATESTRUCT activate{TRUE, nullptr};
    const LPARAM lParam = reinterpret_cast<LPARAM>(&activate);
    for (HWND window : {projector_, other_}) {
        for (unsigned rules : {0u, kHostMenuShowing | kNoInteraction}) {
            SCOPED_TRACE(rules);
            SetMouseRules(rules);
            EXPECT_EQ(cbtProc(HCBT_ACTIVATE, reinterpret_cast<WPARAM>(window), lParam), 0) << "never prevented";
            EXPECT_EQ(TakeHostPosts(),
                      (std::vector<Post>{{WM_HOST_WINDOW_ACTIVATED, reinterpret_cast<WPARAM>(window)}}));
        }
    }
    EXPECT_EQ(cbtProc(HCBT_SETFOCUS, reinterpret_cast<WPARAM>(projector_), 0), 0);
    EXPECT_EQ(TakeHostPosts(), std::vector<Post>{});

    // Without a host window nothing goes out, not even to this thread's own queue.
    mapping_->HostWnd = 0;
    EXPECT_EQ(cbtProc(HCBT_ACTIVATE, reinterpret_cast<WPARAM>(projector_), lParam), 0);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, reinterpret_cast<HWND>(-1), WM_HOST_WINDOW_ACTIVATED, WM_HOST_WINDOW_ACTIVATED,
                              PM_REMOVE));
}

TEST_F(HookLibrary, TheProjectorsMenuIsTrimmedBeforeItShows) {
    struct Case {
        const char* what;
        size_t first;
        std::vector<int32_t> items;
        bool windowMenu, movieFillsMenu;
        std::string shown;
    };
    const Case cases[] = {
        {"ids go, in submenus too; no double separator", 0, {102, 202}, false, false, "101 - (201) 103 - 104"},
        {"no separator is left at either end", 0, {101, 104}, false, false, "102 - (201 202) 103"},
        {"the last of the 50 entries counts", 49, {103}, false, false, "101 - 102 - (201 202) - 104"},
        {"unused, negative and unknown entries delete nothing", 0, {0, -102, 999}, false, false, kFullContextMenu},
        {"nothing listed", 0, {}, false, false, kFullContextMenu},
        {"the window menu is not the right-click menu", 0, {102}, true, false, kFullContextMenu},
        {"the movie fills its menu as it opens", 0, {}, false, true, std::string(kFullContextMenu) + " 105"},
        {"an item the movie adds goes too", 0, {105}, false, true, kFullContextMenu},
    };
    // Input reached only the movie's child window; its parent, the projector window, is held as well.
    TouchMovie(movieChild_);
    for (HWND owner : {movieChild_, projector_}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (owner == projector_ ? " (projector window)" : " (child)"));
            SetDeleteItems(c.first, c.items);
            g_MovieFillsItsMenu = c.movieFillsMenu;
            const HMENU menu = BuildContextMenu();
            EXPECT_EQ(OpenedMenu(owner, menu, c.windowMenu), c.shown);
            DestroyMenu(menu);
        }
    }
    g_MovieFillsItsMenu = false;

    SetDeleteItems(0, {102});
    const HMENU menu = BuildContextMenu();
    EXPECT_EQ(OpenedMenu(other_, menu), kFullContextMenu) << "a window that is not the movie's";
    // A drop-down of the projector's menu bar is its main menu.
    const HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), "View");
    ASSERT_TRUE(SetMenu(projector_, bar));
    EXPECT_EQ(OpenedMenu(projector_, menu), kFullContextMenu) << "menu bar";
    SetMenu(projector_, nullptr);
    DestroyMenu(bar);
}

HMENU g_TrackedMenu = nullptr;
std::string g_ShownMenu;

void CALLBACK LookAtTheOpenMenu(HWND, UINT, UINT_PTR, DWORD) {
    g_ShownMenu = Describe(g_TrackedMenu);
    EndMenu();
}

TEST_F(HookLibrary, TheProjectorsOwnMenuOpensTrimmed) {
    SetDeleteItems(0, {102});
    TouchMovie(movieChild_);
    g_TrackedMenu = BuildContextMenu();
    g_ShownMenu.clear();
    // The menu's own loop runs the timer while the menu is open; the timer closes it again.
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, LookAtTheOpenMenu);
    ASSERT_NE(timer, 0u);
    TrackPopupMenu(g_TrackedMenu, TPM_RETURNCMD, 1, 1, 0, movieChild_, nullptr);
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_ShownMenu, "101 - (201 202) 103 - 104");
    DestroyMenu(g_TrackedMenu);
}

TEST_F(HookLibrary, AContextMenuRequestFromTheKeyboardObeysTheRightClickRules) {
    struct Case {
        const char* what;
        unsigned rules;
        bool reachesTheMovie;
    };
    const Case cases[] = {
        {"projector's menu shown", kNoInteraction | kDraggable, true},
        {"projector's menu hidden", kNoRightMenu, false},
        {"host's menu instead", kSetupMenu, false},
    };
    TouchMovie(movieChild_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMouseRules(c.rules);
        g_ContextMenuRequests = 0;
        SendMessageA(movieChild_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(movieChild_), MAKELPARAM(-1, -1));
        EXPECT_EQ(g_ContextMenuRequests, c.reachesTheMovie ? 1 : 0);
    }
}

TEST_F(HookLibrary, HideCursorHidesItOverTheMovie) {
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "shown");
        mapping_->HideCursor = hide ? 1 : 0;
        // Seen by either hook, with the mouse input passed on or swallowed.
        for (MousePath path : {MousePath::MouseHook, MousePath::GetMessageHook}) {
            for (unsigned rules : {0u, unsigned{kNoInteraction}}) {
                SetMouseRules(rules);
                SetCursor(arrow);
                Mouse(path, WM_MOUSEMOVE, movieChild_);
                EXPECT_EQ(GetCursor(), hide ? nullptr : arrow) << "rules " << rules;
                SetCursor(arrow);
                Mouse(path, WM_MOUSEMOVE, other_);
                EXPECT_EQ(GetCursor(), arrow) << "not the movie";
            }
        }
        // The movie window's own cursor requests: the system's and the one it sets while handling a move.
        SetCursor(arrow);
        EXPECT_EQ(SendMessageA(movieChild_, WM_SETCURSOR, reinterpret_cast<WPARAM>(movieChild_),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
                  hide ? TRUE : FALSE);
        EXPECT_EQ(GetCursor(), hide ? nullptr : arrow);
        SendMessageA(movieChild_, WM_MOUSEMOVE, 0, 0);
        EXPECT_EQ(GetCursor(), hide ? nullptr : cross);
    }
}

TEST_F(HookLibrary, AUnicodeMovieWindowStaysUnicode) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WideMovieProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = L"HookLibraryWideWindow";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowW(L"HookLibraryWideWindow", L"wide", WS_CHILD, 0, 0, 5, 5, projector_, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowUnicode(window));
    SetDeleteItems(0, {102});
    TouchMovie(window);
    EXPECT_NE(GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&WideMovieProc)) << "not held";
    EXPECT_TRUE(IsWindowUnicode(window));
    const HMENU menu = BuildContextMenu();
    EXPECT_EQ(OpenedMenu(window, menu), "101 - (201 202) 103 - 104");
    DestroyMenu(menu);
    DestroyWindow(window);
}

TEST_F(HookLibrary, AfterTheRunAHeldWindowIsLeftAlone) {
    SetMouseRules(kNoRightMenu);
    mapping_->HideCursor = 1;
    SetDeleteItems(0, {102});
    TouchMovie(movieChild_);
    // As the teardown leaves the view.
    mapping_->ProjectorProcessId = 0;
    const HMENU menu = BuildContextMenu();
    EXPECT_EQ(OpenedMenu(movieChild_, menu), kFullContextMenu);
    DestroyMenu(menu);
    SendMessageA(movieChild_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(movieChild_), MAKELPARAM(-1, -1));
    EXPECT_EQ(g_ContextMenuRequests, 1);
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(arrow);
    SendMessageA(movieChild_, WM_SETCURSOR, reinterpret_cast<WPARAM>(movieChild_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(HookLibrary, AHeldWindowKeepsTheLibraryLoaded) {
    const std::string path = loaded_.front();
    // Holding no window, the library goes with its last reference...
    FreeLibrary(library_);
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
    library_ = LoadLibraryA(path.c_str());
    ASSERT_NE(library_, nullptr);

    // ...but once it holds one, it outlives the hook's reference (the stub unhooking while the projector runs),
    // and the window still calls into it.
    mapping_->HideCursor = 1;
    TouchMovie(movieChild_);
    FreeLibrary(library_);
    library_ = nullptr;
    EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(SendMessageA(movieChild_, WM_SETCURSOR, reinterpret_cast<WPARAM>(movieChild_),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), nullptr);
}

} // namespace
