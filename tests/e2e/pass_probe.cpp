// Runs the stub's restart loop with a message filter that raises an error once and asks for a second pass, and
// prints each pass's end: the pump's error guard and the restart, seen from outside.
#include "app/Main.h"
#include "base/Error.h"

#include <cstdio>

namespace {

void Filter(void*, MSG& message, bool& handled) {
    if (message.message == WM_APP) {
        handled = true;
        g_RestartFlag = true;
        throw Exception("raised by a handler");
    }
}

} // namespace

int main() {
    ComputeOsFlags();
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE); // gives the thread its queue
    PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
    g_MessageFilter.Callback = Filter;
    int passes = 0;
    while (g_RestartFlag) {
        g_QuitFlag = false;
        g_RestartFlag = false;
        RunPass();
        ++passes;
        std::printf("pass %d ended, host %s\n", passes, g_HostObject ? "kept" : "freed");
    }
    return 0;
}
