// The exported hook procedures. Each acts only inside the run's projector and otherwise passes the call on, as it
// does for negative codes; every decision reads the view afresh, since the stub rewrites settings during the show.
#include "HookLibrary.h"

namespace {

struct KeyVerdict {
    bool postRunnerClose;
    bool swallow;
};

// A key that ends the show or is disabled is swallowed in both directions, so the projector never sees half a
// stroke; only the key-down (auto-repeats included) asks the stub to close.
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

bool IsScreenSaverStart(int code, WPARAM wParam) {
    // The low four bits of a system command are the system's own.
    return code == HCBT_SYSCOMMAND && (wParam & 0xFFF0) == SC_SCREENSAVE;
}

} // namespace

extern "C" {

LRESULT CALLBACK MProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0) {
        if (MappingView* view = ProjectorView())
            AnnounceReadyIfShown(*view);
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
            if (verdict.postRunnerClose)
                PostRunnerClose(*view);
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
            if (IsScreenSaverStart(code, wParam) && view->DisableScreenSaver != 0)
                return 1;
        }
    }
    return PassOn(RunView(), &SharedMapping::CbtHook, code, wParam, lParam);
}

LRESULT CALLBACK GProc(int code, WPARAM wParam, LPARAM lParam) {
    // Runs for every message a projector thread retrieves, which makes it the steady driver of the ready repeats.
    if (code >= 0) {
        if (MappingView* view = ProjectorView())
            AnnounceReadyIfShown(*view);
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
