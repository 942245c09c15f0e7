// Sets up a host object from the session of its own executable, as the stub does, and prints what it made: the
// host window, the popup menu and the settings that the run will use. Exit code 2 with the message on an error.
#include "app/Main.h"
#include "base/Error.h"

#include <cstdio>
#include <memory>

namespace {

void PrintRecord(const char* name, const SettingRecord& r) {
    std::printf("%s=%d%d%d\n", name, r.Choosable, r.Enabled, r.Value);
}

void PrintHost(const TfrmMain& host) {
    char text[512];
    GetClassNameA(host.HostWnd, text, sizeof text);
    std::printf("class=%s\n", text);
    GetWindowTextA(host.HostWnd, text, sizeof text);
    std::printf("title=%s\n", text);
    std::printf("style=%08lX\n", static_cast<unsigned long>(GetWindowLongA(host.HostWnd, GWL_STYLE)));
    std::printf("exstyle=%08lX\n", static_cast<unsigned long>(GetWindowLongA(host.HostWnd, GWL_EXSTYLE)));
    RECT r;
    GetWindowRect(host.HostWnd, &r);
    std::printf("rect=%ld,%ld,%ld,%ld\n", r.left, r.top, r.right, r.bottom);
    std::printf("fields=%d,%d,%d,%d\n", host.Left, host.Top, host.Width, host.Height);
    std::printf("zoomed=%d\n", IsZoomed(host.HostWnd) ? 1 : 0);
    std::printf("setuponly=%d\n", host.SetupOnly ? 1 : 0);
    std::printf("menu=");
    const int count = host.PopupMenu ? GetMenuItemCount(host.PopupMenu) : 0;
    for (int i = 0; i < count; ++i) {
        GetMenuStringA(host.PopupMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        std::printf("%s%u:%s", i ? "," : "", GetMenuItemID(host.PopupMenu, i), text);
    }
    std::printf("\n");
    std::printf("midilooptimes=%d\n", host.MidiLoopTimes);
    PrintRecord("interaction", host.Interaction);
    PrintRecord("rightclickmenu", host.RightClickMenu);
    PrintRecord("sound", host.Sound);
    PrintRecord("midi", host.Midi);
    PrintRecord("keyinteraction", host.KeyInteraction);
}

} // namespace

int main() {
    ComputeOsFlags();
    auto host = std::make_unique<TfrmMain>();
    g_HostObject = host.get();
    try {
        host->Initialise();
        PrintHost(*host);
        // The start message that Initialise posted would begin the run (or the setup dialog); the probe only looks
        // for it and leaves the run to the show tests.
        MSG start;
        if (PeekMessageA(&start, host->HostWnd, WM_HOST_START, WM_HOST_START, PM_REMOVE))
            std::printf("started=1\n");
        host->Shutdown();
    } catch (const Exception& error) {
        std::printf("error=%s\n", error.what());
        return 2;
    }
    g_HostObject = nullptr;
    return 0;
}
