// tamblerun.dll loaded into the test process, which the mapping names as the projector: the key, screen-saver and
// ready rules seen through the exported procedures, and the cases in which the library must only pass calls on.
#include "TempDir.h"
#include "app/Main.h"
#include "run/SharedMapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Repeat count 1, scan code 1; a key-up also has the previous-state and transition bits set.
constexpr LPARAM kKeyDown = 0x00010001;
// Sets bits 30 and 31 on top of the key-down value: 0x00010001 | 0xC0000000 gives 0xC0010001.
constexpr LPARAM kKeyUp = static_cast<LPARAM>(0xC0010001u);
// Longer than the library's 100 ms between two ready posts.
constexpr DWORD kPastReadyRepeatMs = 150;

// The mapping's window fields hold 32-bit values, so handles are stored and compared truncated to
// their low 32 bits.
uint32_t Handle32(HWND window) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// Takes the test executable's own path, cuts it after the last backslash and appends the library
// name, e.g. C:\build\tests.exe becomes C:\build\tamblerun.dll. If GetModuleFileNameA returns 0,
// find_last_of gives npos, npos + 1 wraps to 0, and the result is the bare file name.
std::string BuiltLibraryPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of('\\') + 1) + "tamblerun.dll";
}

// Each test gets a mapping of its own, two test windows and a numbered copy of the library. In the
// mapping, this process and thread stand for the stub and the projector, so every post the library
// makes lands in this thread's queue.
class HookLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first: the checks below stop the test when all 32 indexes are taken and
        // mapping_ stays null.
        ClaimMapping();
        ASSERT_NE(mapping_, nullptr);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "HookLibraryTestWindow";
        // A later test in the same process gets 0 here because the class already exists; the
        // result is ignored and the registered class is reused.
        RegisterClassA(&windowClass);
        host_ = CreateWindowA("HookLibraryTestWindow", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        projector_ = CreateWindowA("HookLibraryTestWindow", "projector", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        ASSERT_NE(projector_, nullptr);
        // Shown without activation: Wine takes two seconds to destroy a window that was activated.
        ShowWindow(projector_, SW_SHOWNA);

        // The stub's state once the projector runs, with every rule off.
        mapping_->FixedOne = 1;
        mapping_->FixedOneByte = 1;
        // The same process ID as ProjectorProcessId is what makes the library act, as
        // OutsideTheProjectorProcessEverythingPassesOn shows by changing only that field.
        mapping_->ProjectorProcessId = GetCurrentProcessId();
        mapping_->StubProcessId = GetCurrentProcessId();
        // Runner posts go to this thread, which is why TakeRunnerPosts can peek them from the
        // current queue.
        mapping_->StubThreadId = GetCurrentThreadId();
        mapping_->HostWnd = Handle32(host_);
        mapping_->HostWndCopy = Handle32(host_);
        mapping_->ProjectorWnd = Handle32(projector_);

        // Built from the same instance suffix as the mapping name, so the test and the library
        // register the same message.
        runnerMessage_ = RegisterWindowMessageA(RunnerMessageName(InstanceSuffix(runIndex_)).c_str());
        ASSERT_NE(runnerMessage_, 0u);
        // The run index in the file name is what ties this copy to the mapping just created; an
        // unnumbered copy finds none, as AnUnnumberedLibraryFindsNoMapping shows.
        library_ = LoadCopy("tamblerun" + std::to_string(runIndex_) + ".dll");
        ASSERT_NE(library_, nullptr);
        // Empties both queues so each test counts only the posts its own calls cause.
        TakeReadyPosts();
        TakeRunnerPosts();
    }

    // Each release is guarded, so this also runs after a SetUp that stopped at a failed assertion
    // partway through.
    void TearDown() override {
        for (HMODULE library : loaded_)
            FreeLibrary(library);
        if (projector_)
            DestroyWindow(projector_);
        if (host_)
            DestroyWindow(host_);
        if (mapping_)
            UnmapViewOfFile(mapping_);
        if (mappingHandle_)
            CloseHandle(mappingHandle_);
    }

    // A high index that no real run takes, and the first free one of a range, so test processes run in parallel.
    void ClaimMapping() {
        // Tries indexes 97 to 128 in turn and keeps the first one that this call creates rather
        // than opens.
        for (int32_t index = 97; index < 97 + 32; ++index) {
            HANDLE handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingSectionSize,
                                               MappingName(InstanceSuffix(index)).c_str());
            // Read at once, because a later call could overwrite it; with an existing name,
            // CreateFileMappingA returns a handle to the existing section and sets
            // ERROR_ALREADY_EXISTS.
            const DWORD error = GetLastError();
            if (!handle)
                continue;
            // Another test process owns this index, so the handle is closed and the next index is
            // tried.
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
        // The number of copies loaded so far names the directory: the first copy goes to
        // <temp>\0\tamblerun97.dll and a second to <temp>\1\tamblerun.dll, so copies never share a
        // path.
        const std::string path = temp_.File(std::to_string(loaded_.size())) + "\\" + fileName;
        if (!CreateDirectoryA(path.substr(0, path.find_last_of('\\')).c_str(), nullptr) ||
            !CopyFileA(BuiltLibraryPath().c_str(), path.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy " << BuiltLibraryPath() << " to " << path;
            return nullptr;
        }
        HMODULE library = LoadLibraryA(path.c_str());
        if (library)
            loaded_.push_back(library);
        return library;
    }

    // GetProcAddress gives a FARPROC; the cast through void* turns it into a callable hook
    // procedure. The result is null for a name that is not exported.
    static HOOKPROC Proc(HMODULE library, const char* name) {
        return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    }

    // Removes every ready post queued for the host window and counts them; each one must carry
    // zero parameters.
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
        // A null window filter also takes thread messages, which is the only form the runner post
        // may have.
        while (PeekMessageA(&message, nullptr, runnerMessage_, runnerMessage_, PM_REMOVE)) {
            EXPECT_EQ(message.hwnd, nullptr) << "the runner message goes to the stub's thread";
            EXPECT_EQ(message.wParam, 0u);
            EXPECT_EQ(message.lParam, 0);
            ++count;
        }
        return count;
    }

    // PassESC stays 0, so Escape counts as a closing key, and Started lets ready posts happen.
    void SetEveryRuleOn() {
        mapping_->ExitOnESC = 1;
        mapping_->NotKeyInteraction = 1;
        mapping_->DisableW95Key = 1;
        mapping_->DisableScreenSaver = 1;
        mapping_->Started = 1;
    }

    // Every procedure passes on (returns what CallNextHookEx gives outside a hook chain: 0) and nothing is posted.
    void ExpectOnlyPassesOn(HMODULE library) {
        MSG retrieved{};
        MOUSEHOOKSTRUCT mouse{};
        // With every rule on, each of these calls would normally be swallowed or post a message,
        // so a return of 0 and empty queues show the library did nothing.
        EXPECT_EQ(Proc(library, "KProc")(HC_ACTION, VK_ESCAPE, kKeyDown), 0);
        EXPECT_EQ(Proc(library, "KProc")(HC_ACTION, 'A', kKeyDown), 0);
        EXPECT_EQ(Proc(library, "KProc")(HC_ACTION, VK_LWIN, kKeyDown), 0);
        EXPECT_EQ(Proc(library, "CProc")(HCBT_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
        EXPECT_EQ(Proc(library, "GProc")(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&retrieved)), 0);
        EXPECT_EQ(Proc(library, "MProc")(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&mouse)), 0);
        EXPECT_EQ(TakeRunnerPosts(), 0);
        EXPECT_EQ(TakeReadyPosts(), 0);
    }

    TempDir temp_;
    HANDLE mappingHandle_ = nullptr;
    SharedMapping* mapping_ = nullptr;
    int32_t runIndex_ = -1;
    HWND host_ = nullptr;
    HWND projector_ = nullptr;
    UINT runnerMessage_ = 0;
    HMODULE library_ = nullptr;
    std::vector<HMODULE> loaded_;
};

TEST_F(HookLibrary, ExportsEveryProcedureTheStubLooksUp) {
    // Every name in kHookLibraryExports must resolve; a missing one stops the test here.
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
    // Each case sets all four key flags, so no state carries over from the case before.
    const HOOKPROC keyProc = Proc(library_, "KProc");
    // A key only peeked at is judged the same: swallowing it removes it from the queue all the same.
    for (int code : {HC_ACTION, HC_NOREMOVE}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (code == HC_ACTION ? "" : " (peeked)"));
            mapping_->ExitOnESC = c.exitOnEsc;
            mapping_->PassESC = c.passEsc;
            mapping_->NotKeyInteraction = c.anyKeyEnds;
            mapping_->DisableW95Key = c.noWindowsKeys;
            // A return of 1 means the key was swallowed. For example, "Escape released" swallows
            // the key but asks to close only on the key-down.
            EXPECT_EQ(keyProc(code, c.key, c.keyData), c.swallows ? 1 : 0);
            EXPECT_EQ(TakeRunnerPosts(), c.asksToClose ? 1 : 0);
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
    // The screen-saver rule never posts to the runner, which the final check confirms for all
    // cases together.
    const HOOKPROC cbtProc = Proc(library_, "CProc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mapping_->DisableScreenSaver = c.disableScreenSaver;
        EXPECT_EQ(cbtProc(c.code, c.command, 0), c.swallows ? 1 : 0);
    }
    EXPECT_EQ(TakeRunnerPosts(), 0);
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
    // Each case breaks exactly one condition that a ready post needs.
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
        // SW_SHOWNA keeps the projector inactive, for the same Wine delay that SetUp avoids.
        ShowWindow(projector_, c.projectorVisible ? SW_SHOWNA : SW_HIDE);
        mapping_->ReadyAck = c.readyAck;
        EXPECT_EQ(getMessageProc(HC_ACTION, PM_REMOVE, lParam), 0);
        EXPECT_EQ(TakeReadyPosts(), 0);
    }
    // The last case left the run started and the projector present and visible, so clearing the
    // acknowledgement alone makes every condition hold.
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
    // The bound allows for tick granularity: if the burst took 250 ms, at most 2 + 2 = 4 posts may
    // appear.
    for (int i = 0; i < 50; ++i)
        getMessageProc(HC_ACTION, PM_REMOVE, lParam);
    const DWORD elapsed = GetTickCount() - start;
    const int burstPosts = TakeReadyPosts();
    EXPECT_GE(burstPosts, 1);
    EXPECT_LE(burstPosts, 2 + static_cast<int>(elapsed / 100)) << "in " << elapsed << " ms";

    // Each sleep outlasts the 100 ms gap, so exactly one retrieved message posts again while there
    // is no acknowledgement.
    for (int repeat = 0; repeat < 2; ++repeat) {
        Sleep(kPastReadyRepeatMs);
        getMessageProc(HC_ACTION, PM_REMOVE, lParam);
        EXPECT_EQ(TakeReadyPosts(), 1) << "repeat " << repeat;
    }

    // With the acknowledgement set, no post follows even after the gap has passed.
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
        // Sleeping first lets the previous case's post fall outside the 100 ms gap, so each
        // procedure's own post can be seen.
        Sleep(kPastReadyRepeatMs);
        // No key rule is on, so the key is passed on (0) and only the ready post shows the
        // procedure acted.
        EXPECT_EQ(Proc(library_, c.proc)(c.code, c.wParam, c.lParam), 0);
        EXPECT_EQ(TakeReadyPosts(), 1);
    }
}

TEST_F(HookLibrary, OutsideTheProjectorProcessEverythingPassesOn) {
    SetEveryRuleOn();
    // The ID of some other process, and also zero.
    for (uint32_t otherProcess : {static_cast<uint32_t>(GetCurrentProcessId() + 4), 0u}) {
        SCOPED_TRACE(otherProcess);
        mapping_->ProjectorProcessId = otherProcess;
        ExpectOnlyPassesOn(library_);
    }
    // The same state with this process as the projector does act.
    mapping_->ProjectorProcessId = GetCurrentProcessId();
    // ExitOnESC is on and PassESC is off, so Escape is swallowed and asks the stub to close.
    EXPECT_EQ(Proc(library_, "KProc")(HC_ACTION, VK_ESCAPE, kKeyDown), 1);
    EXPECT_EQ(TakeRunnerPosts(), 1);
}

TEST_F(HookLibrary, NegativeCodesPassOn) {
    SetEveryRuleOn();
    MSG retrieved{};
    // Negative codes must go straight on without looking at the mapping, even with every rule on.
    EXPECT_EQ(Proc(library_, "KProc")(-1, VK_ESCAPE, kKeyDown), 0);
    EXPECT_EQ(Proc(library_, "CProc")(-1, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(Proc(library_, "GProc")(-1, PM_REMOVE, reinterpret_cast<LPARAM>(&retrieved)), 0);
    EXPECT_EQ(TakeRunnerPosts(), 0);
    EXPECT_EQ(TakeReadyPosts(), 0);
}

TEST_F(HookLibrary, AnUnnumberedLibraryFindsNoMapping) {
    SetEveryRuleOn();
    // This unnumbered copy is loaded next to the numbered one in SetUp; only the numbered one
    // matches the mapping's name.
    HMODULE unnumbered = LoadCopy("tamblerun.dll");
    ASSERT_NE(unnumbered, nullptr);
    ExpectOnlyPassesOn(unnumbered);
    // The numbered library in the same state acts.
    EXPECT_EQ(Proc(library_, "CProc")(HCBT_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
}

} // namespace
