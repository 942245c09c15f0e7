// winmm's MCI behind IMci: each command gets the parameter record it expects, zero-filled apart from the callback.
// winmm is the system directory's own (SystemLibrary); without it every command fails and has no error text.
#include "audio/Mci.h"

#include "base/SystemLibrary_win.h"

#include <windows.h>

#include <mmsystem.h>

// Compile-time checks that the header's own constants equal the system's macros, so every value
// passed through IMci reaches winmm unchanged. A mismatch stops the build.
static_assert(kMciOpen == MCI_OPEN && kMciClose == MCI_CLOSE && kMciPlay == MCI_PLAY && kMciSeek == MCI_SEEK &&
              kMciStop == MCI_STOP && kMciStatus == MCI_STATUS);
static_assert(kMciNotify == MCI_NOTIFY && kMciWait == MCI_WAIT && kMciOpenElement == MCI_OPEN_ELEMENT &&
              kMciSeekToStart == MCI_SEEK_TO_START && kMciStatusItem == MCI_STATUS_ITEM);
static_assert(kMciStatusLength == MCI_STATUS_LENGTH && kMciStatusPosition == MCI_STATUS_POSITION &&
              kMciStatusMode == MCI_STATUS_MODE);
static_assert(kMciModeNotReady == MCI_MODE_NOT_READY && kMciModeStop == MCI_MODE_STOP &&
              kMciModePlay == MCI_MODE_PLAY && kMciModeRecord == MCI_MODE_RECORD && kMciModeSeek == MCI_MODE_SEEK &&
              kMciModePause == MCI_MODE_PAUSE && kMciModeOpen == MCI_MODE_OPEN);
static_assert(kMmMciNotify == MM_MCINOTIFY && kMciNotifySuccessful == MCI_NOTIFY_SUCCESSFUL &&
              kMciNotifySuperseded == MCI_NOTIFY_SUPERSEDED && kMciNotifyAborted == MCI_NOTIFY_ABORTED &&
              kMciNotifyFailure == MCI_NOTIFY_FAILURE);

namespace {

class WinMci : public IMci {
public:
    // Looks up both entry points once, when PlatformMci builds its static instance. A null pointer
    // left here makes Send answer MCIERR_DEVICE_NOT_INSTALLED and GetErrorString return false.
    WinMci()
        : sendCommand_(WinmmLibrary().Find<decltype(mciSendCommandA)>("mciSendCommandA")),
          getErrorString_(WinmmLibrary().Find<decltype(mciGetErrorStringA)>("mciGetErrorStringA")) {}

    uint32_t SendCommand(uint16_t deviceId, uint32_t command, uint32_t flags, MciParams& params) override {
        switch (command) {
        case kMciOpen: {
            // No device type: MCI picks the driver from the element's extension.
            MCI_OPEN_PARMSA open{};
            open.dwCallback = params.Callback;
            // The pointer borrows params.ElementName's buffer, so the string must stay unchanged
            // until Send returns.
            open.lpstrElementName = params.ElementName.c_str();
            const uint32_t error = Send(deviceId, command, flags, open);
            if (error == 0)
                params.OpenedDeviceId = static_cast<uint16_t>(open.wDeviceID);
            return error;
        }
        case kMciStatus: {
            MCI_STATUS_PARMS status{};
            status.dwCallback = params.Callback;
            status.dwItem = params.StatusItem;
            const uint32_t error = Send(deviceId, command, flags, status);
            // Copied back whatever the error, so callers must check the returned code before
            // trusting StatusReturn.
            params.StatusReturn = static_cast<uint32_t>(status.dwReturn);
            return error;
        }
        case kMciPlay: {
            MCI_PLAY_PARMS play{};
            play.dwCallback = params.Callback;
            return Send(deviceId, command, flags, play);
        }
        case kMciSeek: {
            MCI_SEEK_PARMS seek{};
            seek.dwCallback = params.Callback;
            return Send(deviceId, command, flags, seek);
        }
        // Close, stop and any other command get the generic record, which carries only the
        // callback.
        default: {
            MCI_GENERIC_PARMS generic{};
            generic.dwCallback = params.Callback;
            return Send(deviceId, command, flags, generic);
        }
        }
    }

    bool GetErrorString(uint32_t error, std::string& text) override {
        char buffer[4096];
        // False both when winmm lacks the function and when it has no text for the code.
        if (!getErrorString_ || !getErrorString_(error, buffer, sizeof buffer))
            return false;
        // Terminates the last byte so the copy into text stops inside the buffer even if the
        // returned text filled it.
        buffer[sizeof buffer - 1] = '\0';
        text = buffer;
        return true;
    }

private:
    // Passes the typed record's address as the DWORD_PTR parameter mciSendCommandA takes, so each
    // case above can build the record its own command expects.
    template <typename Record> uint32_t Send(uint16_t deviceId, uint32_t command, uint32_t flags, Record& record) {
        if (!sendCommand_)
            return MCIERR_DEVICE_NOT_INSTALLED;
        return sendCommand_(deviceId, command, flags, reinterpret_cast<DWORD_PTR>(&record));
    }

    decltype(mciSendCommandA)* const sendCommand_;
    decltype(mciGetErrorStringA)* const getErrorString_;
};

} // namespace

IMci& PlatformMci() {
    // A function-local static is built on the first call and shared by every caller afterwards, so
    // the library lookups happen once.
    static WinMci mci;
    return mci;
}
