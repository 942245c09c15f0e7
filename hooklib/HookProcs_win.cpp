// The exported hook procedures. Each acts inside the run's projector and, for the key and screen-saver rules, on the
// stub's thread for the host window; otherwise it passes the call on, as it does for negative codes. Every decision
// reads the view afresh, since the stub rewrites settings during the show.
#include "HookLibrary.h"

#include "MovieInput.h"
#include "MovieWindow.h"

namespace {

struct KeyVerdict {
    bool endShow;
    bool swallow;
};

// A key that ends the show or is disabled is swallowed in both directions, so the projector never sees half a
// stroke; only the key-down (auto-repeats included) ends the show.
KeyVerdict JudgeKey(MappingView& view, WPARAM key, LPARAM keyData) {
    const bool keyDown = (static_cast<uint32_t>(keyData) & 0x80000000u) == 0;
    const bool escapeEnds = key == VK_ESCAPE && view.ExitOnESC != 0 && view.PassESC == 0;
    const bool anyKeyEnds = view.NotKeyInteraction != 0;
    if (escapeEnds || anyKeyEnds)
        return {keyDown, true};
    const bool windowsKey = key == VK_LWIN || key == VK_RWIN || key == VK_APPS;
    if (windowsKey && view.DisableW95Key != 0)
        return {false, true};
    return {false, false};
}

bool HoldsOffScreenSaver(MappingView& view, int code, WPARAM wParam) {
    // The low four bits of a system command are the system's own.
    return code == HCBT_SYSCOMMAND && (wParam & 0xFFF0) == SC_SCREENSAVE && view.DisableScreenSaver != 0;
}

// On the stub's thread, a key is bound for the host window when the host has the focus, or when nothing has and
// the host is the active window (keys then arrive as system keys for it). While the host's popup menu is open its
// keys belong to the menu, as they do when the menu was opened over the movie.
bool KeyIsForHost(MappingView& view) {
    const HWND host = AsWindow(view.HostWnd);
    if (view.MenuShowing != 0)
        return false;
    const HWND focus = GetFocus();
    return focus == host || (!focus && GetActiveWindow() == host);
}

// The system sends its screen-saver command to the foreground window, which on the stub's thread is the active one.
bool CommandIsForHost(MappingView& view) {
    return GetActiveWindow() == AsWindow(view.HostWnd);
}

// Input for the movie as the get-message hook sees it: the window is taken hold of (for the context menu and the
// cursor), and the mouse rules apply here only when the stub installed no mouse hook, which otherwise applies them
// first. A swallowed message reaches the projector as WM_NULL.
void OnRetrievedInput(MappingView& view, MSG& retrieved, bool removed) {
    if (!IsInputMessage(retrieved.message) || !IsMovieWindow(view, retrieved.hwnd))
        return;
    TouchMovieWindow(view, retrieved.hwnd, retrieved.message);
    if (!IsMouseMessage(retrieved.message) || view.MouseHook != 0)
        return;
    const MouseVerdict verdict = JudgeMouse(view, retrieved.message);
    // A message only peeked at stays in the queue and comes by again when it is removed: its requests wait for then.
    if (removed)
        PostMouseRequests(view, verdict);
    if (verdict.swallow) {
        retrieved.message = WM_NULL;
        retrieved.wParam = 0;
        retrieved.lParam = 0;
    }
}

} // namespace

extern "C" {

LRESULT CALLBACK MProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0) {
        if (MappingView* view = ProjectorView()) {
            AnnounceReadyIfShown(*view);
            const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
            const UINT message = static_cast<UINT>(wParam);
            if (mouse && IsMovieWindow(*view, mouse->hwnd)) {
                TouchMovieWindow(*view, mouse->hwnd, message);
                const MouseVerdict verdict = JudgeMouse(*view, message);
                // A message swallowed while only peeked at is removed all the same, so its requests go out then;
                // one that passes is seen again when it is removed.
                if (code == HC_ACTION || verdict.swallow)
                    PostMouseRequests(*view, verdict);
                if (verdict.swallow)
                    return 1;
            }
        }
    }
    return PassOn(RunView(), &SharedMapping::MouseHook, code, wParam, lParam);
}

LRESULT CALLBACK KProc(int code, WPARAM wParam, LPARAM lParam) {
    // HC_NOREMOVE is judged like HC_ACTION: a key swallowed while only peeked at is removed all the same, so the
    // close request must go out then.
    if (code >= 0) {
        if (MappingView* view = ProjectorView()) {
            AnnounceReadyIfShown(*view);
            const KeyVerdict verdict = JudgeKey(*view, wParam, lParam);
            if (verdict.endShow)
                PostRunnerClose(*view);
            if (verdict.swallow)
                return 1;
        } else if (MappingView* hostView = HostView(); hostView && KeyIsForHost(*hostView)) {
            const KeyVerdict verdict = JudgeKey(*hostView, wParam, lParam);
            // The host has the focus from the moment it shows, but the stub hears the runner message only from the
            // first-show step on; its close request works from the capture on, as its close box does.
            if (verdict.endShow)
                PostToHost(*hostView, WM_HOST_CLOSE, 0);
            if (verdict.swallow)
                return 1;
        }
    }
    return PassOn(RunView(), &SharedMapping::KeyboardHook, code, wParam, lParam);
}

LRESULT CALLBACK CProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0) {
        if (MappingView* view = ProjectorView()) {
            AnnounceReadyIfShown(*view);
            if (code == HCBT_ACTIVATE)
                PostToHost(*view, WM_HOST_WINDOW_ACTIVATED, wParam);
            if (HoldsOffScreenSaver(*view, code, wParam))
                return 1;
        } else if (MappingView* hostView = HostView()) {
            if (CommandIsForHost(*hostView) && HoldsOffScreenSaver(*hostView, code, wParam))
                return 1;
        }
    }
    return PassOn(RunView(), &SharedMapping::CbtHook, code, wParam, lParam);
}

LRESULT CALLBACK GProc(int code, WPARAM wParam, LPARAM lParam) {
    // Runs for every message a projector thread retrieves, which makes it the steady driver of the ready repeats.
    if (code >= 0) {
        if (MappingView* view = ProjectorView()) {
            AnnounceReadyIfShown(*view);
            if (auto* retrieved = reinterpret_cast<MSG*>(lParam))
                OnRetrievedInput(*view, *retrieved, (wParam & PM_REMOVE) != 0);
        }
    }
    return PassOn(RunView(), &SharedMapping::GetMessageHook, code, wParam, lParam);
}

// Required by the stub's binding but never installed.
LRESULT CALLBACK WProc(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK FProc(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK SProc(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // extern "C"
