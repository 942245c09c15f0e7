// focus_probe.dll: global get-message and CBT hooks that log the keyboard messages each thread retrieves and the
// system commands that reach default processing, into the memory a focus test created. Without that memory it only
// passes calls on.
#include "FocusProbe.h"

namespace {

// Opened on first use rather than at load: the library is loaded by the hooks into processes that exist before the
// test creates the memory and after it has gone.
FocusProbeLog* Log() {
    static FocusProbeLog* log = nullptr;
    if (!log) {
        if (HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kFocusProbeMemory)) {
            log = static_cast<FocusProbeLog*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(FocusProbeLog)));
            CloseHandle(mapping);
        }
    }
    return log;
}

void Record(HWND window, UINT message, WPARAM wParam) {
    FocusProbeLog* log = Log();
    if (!log)
        return;
    const LONG index = InterlockedIncrement(&log->Count) - 1;
    if (index < 0 || static_cast<uint32_t>(index) >= kFocusProbeCapacity)
        return;
    FocusProbeRecord& record = log->Records[index];
    record.Process = GetCurrentProcessId();
    record.Window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    record.Message = message;
    record.WParam = static_cast<uint32_t>(wParam);
    InterlockedExchange(&record.Written, 1);
}

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP ||
           message == WM_CHAR;
}

} // namespace

extern "C" {

LRESULT CALLBACK ProbeGetMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && (wParam & PM_REMOVE) && message && IsKeyMessage(message->message))
        Record(message->hwnd, message->message, message->wParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK ProbeCbt(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_SYSCOMMAND)
        Record(GetActiveWindow(), WM_SYSCOMMAND, wParam);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // extern "C"
