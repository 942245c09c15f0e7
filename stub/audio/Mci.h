// The Media Control Interface as the player reaches it: one command call that mirrors mciSendCommandA, so a test can
// stand in for the device and see every command with its number, flags and device.
#pragma once

#include <cstdint>
#include <string>

// Values of <mmsystem.h>, named apart from its macros so both can be in scope; Mci_win.cpp checks they agree.
constexpr uint32_t kMciOpen = 0x803;
constexpr uint32_t kMciClose = 0x804;
constexpr uint32_t kMciPlay = 0x806;
constexpr uint32_t kMciSeek = 0x807;
constexpr uint32_t kMciStop = 0x808;
constexpr uint32_t kMciStatus = 0x814;

constexpr uint32_t kMciNotify = 0x1;
constexpr uint32_t kMciWait = 0x2;
constexpr uint32_t kMciOpenElement = 0x200;
constexpr uint32_t kMciSeekToStart = 0x100;
constexpr uint32_t kMciStatusItem = 0x100;

constexpr uint32_t kMciStatusLength = 1;
constexpr uint32_t kMciStatusPosition = 2;
constexpr uint32_t kMciStatusMode = 4;

constexpr uint32_t kMciModeNotReady = 524;
constexpr uint32_t kMciModeStop = 525;
constexpr uint32_t kMciModePlay = 526;
constexpr uint32_t kMciModeRecord = 527;
constexpr uint32_t kMciModeSeek = 528;
constexpr uint32_t kMciModePause = 529;
constexpr uint32_t kMciModeOpen = 530;

// MM_MCINOTIFY and the results it carries in its WParam.
constexpr uint32_t kMmMciNotify = 0x3B9;
constexpr uint32_t kMciNotifySuccessful = 1;
constexpr uint32_t kMciNotifySuperseded = 2;
constexpr uint32_t kMciNotifyAborted = 4;
constexpr uint32_t kMciNotifyFailure = 8;

// The fields of the MCI parameter records that the player fills or reads; which ones count depends on the command.
struct MciParams {
    uintptr_t Callback = 0;      // every command: the window that receives MM_MCINOTIFY
    std::string ElementName;     // open: the file, used when the flags hold kMciOpenElement
    uint16_t OpenedDeviceId = 0; // open: the device identifier answered
    uint32_t StatusItem = 0;     // status: the item asked for
    uint32_t StatusReturn = 0;   // status: the answer
};

class IMci {
public:
    virtual ~IMci() = default;
    // One mciSendCommandA; returns its error code, 0 on success.
    virtual uint32_t SendCommand(uint16_t deviceId, uint32_t command, uint32_t flags, MciParams& params) = 0;
    // mciGetErrorStringA's text for an error code; false when the system has none.
    virtual bool GetErrorString(uint32_t error, std::string& text) = 0;
};

// winmm's MCI; defined in the Win32 build only.
IMci& PlatformMci();
