// The library's attachment to its run: the mapping opened at load from the library's own file name, the runner
// message registered on first use, the posts to the host window, and the reference that keeps the library loaded.
#include "HookLibrary.h"

#include "base/Handle_win.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kReadyRepeatMs = 100;

MappingView* g_View = nullptr;
// The library's own module and full path, kept while it has a view, to take a lasting reference on it later.
HMODULE g_Self = nullptr;
char g_LibraryPath[1024] = {};
std::atomic<bool> g_KeptLoaded{false};
// Filled at load, registered lazily: RegisterWindowMessageA is user32, which DllMain must not call.
char g_RunnerMessageName[64] = {};
std::atomic<UINT> g_RunnerMessage{0};
// Hooks run on every thread of the projector; a race here costs at most one extra post.
std::atomic<bool> g_ReadyPosted{false};
std::atomic<DWORD> g_LastReadyPost{0};

// Only kernel32 work: this runs under the loader lock in whatever process a global hook brought the library into.
void Attach(HMODULE self) {
    char path[1024];
    const DWORD length = GetModuleFileNameA(self, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return; // a cut path could name another run's library
    const std::optional<int32_t> runIndex = RunIndexFromHookLibraryName(std::string_view(path, length));
    if (!runIndex)
        return;
    const std::string suffix = InstanceSuffix(*runIndex);
    const std::string messageName = RunnerMessageName(suffix);
    if (messageName.size() >= sizeof g_RunnerMessageName)
        return;
    std::memcpy(g_RunnerMessageName, messageName.c_str(), messageName.size() + 1);

    UniqueKernelHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, MappingName(suffix).c_str()));
    if (!mapping)
        return;
    // The view keeps the section alive; the handle is not needed past this point.
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, kMappingViewSize);
    mapping.reset();
    g_View = static_cast<MappingView*>(view);
    if (g_View) {
        g_Self = self;
        std::memcpy(g_LibraryPath, path, length + 1);
    }
}

void Detach() {
    if (g_View) {
        UnmapViewOfFile(const_cast<const SharedMapping*>(g_View));
        g_View = nullptr;
    }
}

UINT RunnerMessage() {
    UINT message = g_RunnerMessage.load();
    if (message == 0 && g_RunnerMessageName[0] != '\0') {
        message = RegisterWindowMessageA(g_RunnerMessageName);
        g_RunnerMessage.store(message);
    }
    return message;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Running in a stranger's process: a failure here must leave the library inert, never unwind into the loader.
        try {
            Attach(instance);
        } catch (...) {
            g_View = nullptr;
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        Detach();
    }
    return TRUE;
}

MappingView* RunView() {
    return g_View;
}

MappingView* ProjectorView() {
    MappingView* view = g_View;
    if (!view)
        return nullptr;
    const uint32_t projector = view->ProjectorProcessId;
    return projector != 0 && projector == GetCurrentProcessId() ? view : nullptr;
}

MappingView* HostView() {
    MappingView* view = g_View;
    if (!view)
        return nullptr;
    const uint32_t stub = view->StubProcessId;
    if (stub == 0 || stub != GetCurrentProcessId() || view->StubThreadId != GetCurrentThreadId())
        return nullptr;
    return view->ProjectorProcessId != 0 && view->HostWnd != 0 ? view : nullptr;
}

LRESULT PassOn(MappingView* view, uint32_t SharedMapping::*hook, int code, WPARAM wParam, LPARAM lParam) {
    const uint32_t handle = view ? view->*hook : 0;
    return CallNextHookEx(reinterpret_cast<HHOOK>(static_cast<uintptr_t>(handle)), code, wParam, lParam);
}

void PostRunnerClose(MappingView& view) {
    const DWORD stubThread = view.StubThreadId;
    const UINT message = RunnerMessage();
    if (stubThread != 0 && message != 0)
        PostThreadMessageA(stubThread, message, 0, 0);
}

void PostToHost(MappingView& view, UINT message, WPARAM wParam) {
    // A null window would make PostMessage post to this thread's own queue.
    if (const HWND host = AsWindow(view.HostWnd))
        PostMessageA(host, message, wParam, 0);
}

bool KeepLibraryLoaded() {
    if (g_KeptLoaded.load())
        return true;
    // LoadLibrary of the own path adds a reference that nothing gives back: when the stub unhooks while the projector
    // still runs, the system's release of the hook's reference cannot unload a library whose window procedure is
    // installed. GetModuleHandleEx's pin flag would do the same but is missing before Windows XP.
    if (!g_Self || g_LibraryPath[0] == '\0')
        return false;
    UniqueModule loaded(LoadLibraryA(g_LibraryPath));
    if (loaded.get() != g_Self)
        return false;
    loaded.release();
    // Two threads racing here take two references; one more is as harmless as one.
    g_KeptLoaded.store(true);
    return true;
}

void AnnounceReadyIfShown(MappingView& view) {
    if (view.ReadyAck != 0 || view.Started != 1)
        return;
    const HWND host = AsWindow(view.HostWnd);
    const HWND projector = AsWindow(view.ProjectorWnd);
    if (!host || !projector || !IsWindowVisible(projector))
        return;
    const DWORD now = GetTickCount();
    // Unsigned difference, so the tick counter's wrap after 49.7 days does not stop the repeats.
    if (g_ReadyPosted.load() && now - g_LastReadyPost.load() < kReadyRepeatMs)
        return;
    g_LastReadyPost.store(now);
    g_ReadyPosted.store(true);
    PostToHost(view, WM_HOST_PROJECTOR_READY, 0);
}
