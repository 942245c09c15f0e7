// A hidden host window of the stub's own class, served by the stub's window procedure, for tests that drive the host
// object in-process. Header-only: the programs that include it link the stub's library.
#pragma once

#include "app/Main.h"
#include "host/HostWndProc.h"

inline HWND CreateStubHostWindow() {
    static const ATOM registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = HostWndProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = HostWindowClass;
        return RegisterClassA(&windowClass);
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExA(0, HostWindowClass, "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}
