// TMediaPlayer: a small non-visual MCI player for the show's background MIDI file, and the host's loop rule that
// plays the file again when a play ends.
#pragma once

#include "audio/Mci.h"
#include "base/Error.h"

#include <cstdint>
#include <functional>
#include <string>

class EMCIDeviceError : public Exception {
public:
    explicit EMCIDeviceError(const std::string& message) : Exception(message) {}
    const char* ClassName() const override { return "EMCIDeviceError"; }
};

enum class MciNotifyResult : uint8_t { Successful, Superseded, Aborted, Failure };

// The device modes that GetMode answers: MCI's mode values less kMciModeNotReady.
enum class MciMode : uint8_t { NotReady, Stopped, Playing, Recording, Seeking, Paused, Open };

class TMediaPlayer final {
public:
    explicit TMediaPlayer(IMci& mci) : mci_(mci) {}
    // Closes a device that is still open, waiting and without a notification.
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    // Called after every MM_MCINOTIFY that HandleMciNotify receives, whatever its result.
    std::function<void(TMediaPlayer&)> OnNotify;

    bool IsOpen() const { return isOpen_; }
    bool Notify() const { return notify_; }
    bool NotifyPending() const { return notifyPending_; }
    uint16_t DeviceId() const { return deviceId_; }
    uint32_t LastError() const { return lastError_; }
    MciNotifyResult NotifyResult() const { return notifyResult_; }

    std::string ElementName;
    bool AutoRewind = true;
    uintptr_t NotifyWindow = 0; // HWND that MCI posts MM_MCINOTIFY to

    // Raises EMCIDeviceError with the system's error text when MCI refuses.
    void Open();
    void Close();
    // From the current position to the end, returning at once; the end arrives as MM_MCINOTIFY.
    void Play();
    void Stop();
    void Rewind();
    MciMode GetMode();
    uint32_t GetPosition();
    uint32_t GetLength();
    // A one-shot request for the next Open, Close, Stop or Play: notify or not.
    void SetNotify(bool value);
    // MM_MCINOTIFY's WParam; the device identifier in its LParam is not needed.
    void HandleMciNotify(uintptr_t wParam);

private:
    void RequireOpen() const;
    // Takes the pending request: kMciNotify or 0 for a waiting command, defaultFlag when none is pending.
    uint32_t TakeNotifyFlag(uint32_t defaultFlag);
    uint32_t Send(uint16_t deviceId, uint32_t command, uint32_t flags, MciParams& params);
    uint32_t Status(uint32_t item);

    IMci& mci_;
    bool isOpen_ = false;
    bool notify_ = false;
    bool notifyPending_ = false;
    uint16_t deviceId_ = 0;
    uint32_t lastError_ = 0;
    MciNotifyResult notifyResult_ = MciNotifyResult::Successful;
};

// The host's answer to the end of a play: unless MIDI is muted, count the play and, while plays remain, play again
// with a notification. Every notification counts, failed and aborted ones too.
void ContinueMidiLoop(TMediaPlayer& player, bool midiMuted, int32_t& loopTimes);
