// TMediaPlayer's commands and its one-shot notification request, and the host's MIDI loop rule.
#include "audio/mplayer.h"

#include <limits>

// Uses mci_ directly rather than Send or TakeNotifyFlag. A pending notify request is left
// untouched, the close always waits, and its error is neither stored nor raised, since a
// destructor must not throw.
TMediaPlayer::~TMediaPlayer() {
    if (deviceId_ != 0) {
        MciParams params;
        params.Callback = NotifyWindow;
        mci_.SendCommand(deviceId_, kMciClose, kMciWait, params);
    }
}

void TMediaPlayer::RequireOpen() const {
    if (!isOpen_)
        throw EMCIDeviceError("Device Not Open");
}

// Example: after SetNotify(false), the next Play sends flags 0, so no MM_MCINOTIFY arrives. The
// Play after that finds nothing pending and gets its default, kMciNotify.
uint32_t TMediaPlayer::TakeNotifyFlag(uint32_t defaultFlag) {
    if (!notifyPending_)
        return defaultFlag;
    notifyPending_ = false;
    return notify_ ? kMciNotify : 0;
}

uint32_t TMediaPlayer::Send(uint16_t deviceId, uint32_t command, uint32_t flags, MciParams& params) {
    params.Callback = NotifyWindow;
    return mci_.SendCommand(deviceId, command, flags, params);
}

uint32_t TMediaPlayer::Status(uint32_t item) {
    MciParams params;
    params.StatusItem = item;
    // There is no open check here. A failed status is kept in lastError_, and StatusReturn is
    // answered as it was left.
    lastError_ = Send(deviceId_, kMciStatus, kMciWait | kMciStatusItem, params);
    return params.StatusReturn;
}

void TMediaPlayer::Open() {
    if (isOpen_)
        Close();
    uint32_t flags = kMciWait | TakeNotifyFlag(0);
    MciParams params;
    if (!ElementName.empty()) {
        flags |= kMciOpenElement;
        params.ElementName = ElementName;
    }
    // The open is sent to device 0. MCI answers the new device's id in OpenedDeviceId, and every
    // later command is sent to that id.
    lastError_ = Send(0, kMciOpen, flags, params);
    if (lastError_ != 0) {
        std::string text;
        if (!mci_.GetErrorString(lastError_, text))
            text = "Unknown MCI Error";
        throw EMCIDeviceError(text);
    }
    isOpen_ = true;
    deviceId_ = params.OpenedDeviceId;
}

void TMediaPlayer::Close() {
    // This tests deviceId_ rather than isOpen_. A failed close keeps both, so a later Close or the
    // destructor tries again.
    if (deviceId_ == 0)
        return;
    MciParams params;
    lastError_ = Send(deviceId_, kMciClose, kMciWait | TakeNotifyFlag(0), params);
    if (lastError_ == 0) {
        isOpen_ = false;
        deviceId_ = 0;
    }
}

void TMediaPlayer::Play() {
    RequireOpen();
    // Example: at position 100 of length 100, the play would end at once, so it seeks to the start
    // first. Any other position plays on from where it is.
    if (AutoRewind && GetPosition() == GetLength())
        Rewind();
    // Never waits: the host learns of the end through MM_MCINOTIFY, which it asks for unless told otherwise.
    MciParams params;
    lastError_ = Send(deviceId_, kMciPlay, TakeNotifyFlag(kMciNotify), params);
}

void TMediaPlayer::Stop() {
    RequireOpen();
    MciParams params;
    lastError_ = Send(deviceId_, kMciStop, kMciWait | TakeNotifyFlag(0), params);
}

void TMediaPlayer::Rewind() {
    RequireOpen();
    MciParams params;
    // Rewind leaves lastError_ and any pending notify request as they are, so the request still
    // applies to the Play that follows.
    Send(deviceId_, kMciSeek, kMciWait | kMciSeekToStart, params);
}

MciMode TMediaPlayer::GetMode() {
    if (!isOpen_)
        return MciMode::NotReady;
    const uint32_t mode = Status(kMciStatusMode);
    // A failed status leaves no mode; read it, and anything out of range, as not ready.
    if (mode < kMciModeNotReady || mode > kMciModeOpen)
        return MciMode::NotReady;
    // The range check above makes this subtraction land inside MciMode. For example,
    // kMciModeNotReady + 2 gives Playing.
    return static_cast<MciMode>(mode - kMciModeNotReady);
}

uint32_t TMediaPlayer::GetPosition() {
    return Status(kMciStatusPosition);
}

uint32_t TMediaPlayer::GetLength() {
    RequireOpen();
    return Status(kMciStatusLength);
}

void TMediaPlayer::SetNotify(bool value) {
    notify_ = value;
    notifyPending_ = true;
}

void TMediaPlayer::HandleMciNotify(uintptr_t wParam) {
    switch (wParam) {
    case kMciNotifySuccessful:
        notifyResult_ = MciNotifyResult::Successful;
        break;
    case kMciNotifySuperseded:
        notifyResult_ = MciNotifyResult::Superseded;
        break;
    case kMciNotifyAborted:
        notifyResult_ = MciNotifyResult::Aborted;
        break;
    case kMciNotifyFailure:
        notifyResult_ = MciNotifyResult::Failure;
        break;
    default:
        break;
    }
    // An unknown wParam keeps the previous result, but OnNotify is still called.
    if (OnNotify)
        OnNotify(*this);
}

void ContinueMidiLoop(TMediaPlayer& player, bool midiMuted, int32_t& loopTimes) {
    // Muted at teardown, so the notification of the final stop starts nothing.
    if (midiMuted)
        return;
    // Held at the lowest value rather than wrapped round to the endless count.
    if (loopTimes != std::numeric_limits<int32_t>::min())
        --loopTimes;
    // Requested even when no play follows. The request then stays pending for the next Open, Close
    // or Stop.
    player.SetNotify(true);
    if (loopTimes > 0)
        player.Play();
}
