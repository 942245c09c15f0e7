// The memory that the focus tests share with focus_probe.dll, a library of global hooks that the test installs
// before it starts a show, so that every hook of the show's own library runs first: what the probe records is what
// that library let through to the windows and to the system's handling.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr char kFocusProbeMemory[] = "HvFocusProbeLog";
constexpr uint32_t kFocusProbeCapacity = 4096;

// A keyboard message that a thread retrieved, or a system command that default processing was about to carry out
// (Message WM_SYSCOMMAND, Window: the thread's active window).
struct FocusProbeRecord {
    uint32_t Process;
    uint32_t Window;
    uint32_t Message;
    uint32_t WParam;
    volatile LONG Written; // set last, so a reader never takes a half-written record
};

struct FocusProbeLog {
    volatile LONG Count; // records claimed so far, some of them maybe beyond the capacity
    FocusProbeRecord Records[kFocusProbeCapacity];
};
