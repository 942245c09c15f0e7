// The MCI player against a scripted device that records every command: flags, the one-shot notification request,
// rewinding at the end, errors, notifications, and the host's MIDI loop built on them.
#include "ScriptedMci.h"
#include "audio/mplayer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every status the player sends waits and names an item.
constexpr uint32_t kStatusFlags = kMciWait | kMciStatusItem;
// An arbitrary nonzero window, so every recorded callback can be checked against it.
constexpr uintptr_t kWindow = 0x5150;
// Error codes the scripted device is told to return; their values are not interpreted.
constexpr uint32_t kMciErrFileNotFound = 275;
constexpr uint32_t kMciErrHardware = 262;

// Device 7 is the id ScriptedMci hands out by default.
Call Status(uint32_t item) {
    return {7, kMciStatus, kStatusFlags, item};
}

// Returns the message of an EMCIDeviceError, or "(no error)" when action returns normally; any
// other exception propagates.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EMCIDeviceError& error) {
        return error.what();
    }
    return "(no error)";
}

class MediaPlayer : public ::testing::Test {
protected:
    MediaPlayer() {
        player.NotifyWindow = kWindow;
        player.ElementName = "C:\\show\\tune.mid";
    }
    // Opens device 7 and forgets the open.
    void OpenDevice() {
        player.Open();
        // ASSERT_EQ in a helper returns only from the helper; a failure here is still recorded for
        // the test.
        ASSERT_EQ(player.DeviceId(), 7);
        mci.Calls.clear();
    }

    ScriptedMci mci;
    // Declared after mci, so mci is built before the player and destroyed after it, and the close
    // the player's destructor may send still reaches a live device.
    TMediaPlayer player{mci};
};

// Play first asks for position and length, 0 and 9000, and finds no need to rewind. Rewind sends a
// waiting seek to the start without a status. Close sets the device id back to 0.
TEST_F(MediaPlayer, LifeOfOnePlaySendsEachCommandWithItsFlagsAndTheWindow) {
    mci.StatusValues[kMciStatusPosition] = 0;
    mci.StatusValues[kMciStatusLength] = 9000;
    mci.StatusValues[kMciStatusMode] = kMciModePlay;

    player.Open();
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceId(), 7);
    player.Play();
    EXPECT_EQ(player.GetMode(), MciMode::Playing);
    player.Stop();
    player.Rewind();
    EXPECT_EQ(player.GetLength(), 9000u);
    player.Close();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.DeviceId(), 0);

    const std::vector<Call> expected = {
        {0, kMciOpen, kMciWait | kMciOpenElement},
        Status(kMciStatusPosition),
        Status(kMciStatusLength),
        {7, kMciPlay, kMciNotify},
        Status(kMciStatusMode),
        {7, kMciStop, kMciWait},
        {7, kMciSeek, kMciWait | kMciSeekToStart},
        Status(kMciStatusLength),
        {7, kMciClose, kMciWait},
    };
    EXPECT_EQ(mci.Calls, expected);
    EXPECT_EQ(mci.Elements.front(), "C:\\show\\tune.mid");
    // Every command, status included, carries the notify window.
    EXPECT_EQ(mci.Callbacks, std::vector<uintptr_t>(expected.size(), kWindow));
}

// Opening an open player closes the old device first, and an empty ElementName sends the open
// without the element flag.
TEST_F(MediaPlayer, OpenClosesAnOpenDeviceFirstAndSendsNoElementWhenNoneIsNamed) {
    OpenDevice();
    mci.NextDeviceId = 9;
    player.ElementName.clear();
    player.Open();
    const std::vector<Call> expected = {{7, kMciClose, kMciWait}, {0, kMciOpen, kMciWait}};
    EXPECT_EQ(mci.Calls, expected);
    EXPECT_EQ(player.DeviceId(), 9);
    EXPECT_TRUE(player.IsOpen());
}

// The flags of one command: with no request pending, after SetNotify(true) and after SetNotify(false); the same
// command sent once more shows that the request was used up.
TEST_F(MediaPlayer, NotificationRequestIsUsedByTheNextOpenCloseStopOrPlay) {
    struct Case {
        const char* Name;
        uint32_t Command;
        bool StartOpen;
        void (*Act)(TMediaPlayer&);
        uint32_t Flags[3]; // none pending, true, false
    };
    const Case cases[] = {
        {"Open",
         kMciOpen,
         false,
         [](TMediaPlayer& p) {
             p.Close();
             p.Open();
         },
         {0x202, 0x203, 0x202}},
        {"Close",
         kMciClose,
         true,
         [](TMediaPlayer& p) {
             // The second run finds the player closed by the first, so it reopens before closing;
             // only the close's flags are compared.
             if (!p.IsOpen())
                 p.Open();
             p.Close();
         },
         {0x2, 0x3, 0x2}},
        {"Stop", kMciStop, true, [](TMediaPlayer& p) { p.Stop(); }, {0x2, 0x3, 0x2}},
        {"Play", kMciPlay, true, [](TMediaPlayer& p) { p.Play(); }, {0x1, 0x1, 0x0}},
    };
    const std::optional<bool> requests[] = {std::nullopt, true, false};
    for (const Case& c : cases) {
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(std::string(c.Name) + " with request " + std::to_string(r));
            // A fresh device and player for each combination, so no request or call carries over.
            ScriptedMci device;
            TMediaPlayer p(device);
            p.ElementName = "tune.mid";
            if (c.StartOpen)
                p.Open();
            if (requests[r])
                p.SetNotify(*requests[r]);
            // Flags of the latest call of this command; 0xFFFFFFFF when the command was never
            // sent, which no row expects.
            auto flagsOfLast = [&] {
                for (auto it = device.Calls.rbegin(); it != device.Calls.rend(); ++it)
                    if (it->Command == c.Command)
                        return it->Flags;
                return 0xFFFFFFFFu;
            };
            c.Act(p);
            EXPECT_EQ(flagsOfLast(), c.Flags[r]);
            // The request is consumed even when it was false.
            EXPECT_FALSE(p.NotifyPending());
            c.Act(p);
            EXPECT_EQ(flagsOfLast(), c.Flags[0]);
        }
    }
}

// Seek and status commands leave a pending false request for the next Play, which then loses the
// notify flag.
TEST_F(MediaPlayer, SeekAndStatusLeaveTheRequestForTheNextPlay) {
    OpenDevice();
    player.SetNotify(false);
    player.Rewind();
    player.GetMode();
    player.GetPosition();
    player.GetLength();
    EXPECT_TRUE(player.NotifyPending());
    // Notify() gives the pending request's value, false here.
    EXPECT_FALSE(player.Notify());
    player.Play();
    EXPECT_EQ(mci.Calls.back(), (Call{7, kMciPlay, 0}));
}

// A rewind is sent only when auto-rewind is on and the position equals the length. With
// auto-rewind off, no status is asked at all.
TEST_F(MediaPlayer, PlayRewindsFirstOnlyWhenAutoRewindFindsThePreviousPlayAtTheEnd) {
    struct Case {
        uint32_t Position;
        uint32_t Length;
        bool AutoRewind;
        std::vector<Call> Expected;
    };
    const Call seek{7, kMciSeek, kMciWait | kMciSeekToStart};
    const Call play{7, kMciPlay, kMciNotify};
    const Case cases[] = {
        {4000, 4000, true, {Status(kMciStatusPosition), Status(kMciStatusLength), seek, play}},
        {1200, 4000, true, {Status(kMciStatusPosition), Status(kMciStatusLength), play}},
        {4000, 4000, false, {play}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Position) + "/" + std::to_string(c.Length) + (c.AutoRewind ? " auto" : ""));
        // OpenDevice clears the calls, so each case's expectation starts just after its open.
        OpenDevice();
        mci.StatusValues[kMciStatusPosition] = c.Position;
        mci.StatusValues[kMciStatusLength] = c.Length;
        player.AutoRewind = c.AutoRewind;
        player.Play();
        EXPECT_EQ(mci.Calls, c.Expected);
        player.Close();
    }
}

// A closed player refuses Play, Stop, Rewind and GetLength with "Device Not Open" before sending
// anything.
TEST_F(MediaPlayer, ClosedPlayerRefusesBeforeAnyCommand) {
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"Play", [&] { player.Play(); }},
        {"Stop", [&] { player.Stop(); }},
        {"Rewind", [&] { player.Rewind(); }},
        {"GetLength", [&] { player.GetLength(); }},
    };
    for (const auto& [name, action] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorOf(action), "Device Not Open");
    }
    // Neither of these needs a device: the mode is simply not ready, and there is nothing to close.
    EXPECT_EQ(player.GetMode(), MciMode::NotReady);
    player.Close();
    EXPECT_TRUE(mci.Calls.empty());
    // The position is asked for all the same, of device 0, and MCI's refusal is only stored.
    mci.Errors[kMciStatus] = {kMciErrHardware};
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(player.GetPosition(), 0u); }), "(no error)");
    EXPECT_EQ(mci.Calls, (std::vector<Call>{{0, kMciStatus, kStatusFlags, kMciStatusPosition}}));
    EXPECT_EQ(player.LastError(), kMciErrHardware);

    // After an open and a close, the player refuses again, as it did before any open.
    OpenDevice();
    player.Close();
    mci.Calls.clear();
    EXPECT_EQ(ErrorOf([&] { player.Play(); }), "Device Not Open");
    EXPECT_TRUE(mci.Calls.empty());
}

// When GetErrorString fails, the text falls back to "Unknown MCI Error". The text is asked once,
// for the open's error, and the player stays closed with that error stored.
TEST_F(MediaPlayer, FailedOpenRaisesTheSystemTextOrUnknownAndStaysClosed) {
    const std::optional<std::string> texts[] = {std::string("The specified file cannot be found."), std::nullopt};
    for (const std::optional<std::string>& text : texts) {
        SCOPED_TRACE(text.value_or("no text"));
        ScriptedMci device;
        device.Errors[kMciOpen] = {kMciErrFileNotFound};
        device.ErrorText = text;
        TMediaPlayer p(device);
        p.ElementName = "missing.mid";
        EXPECT_EQ(ErrorOf([&] { p.Open(); }), text.value_or("Unknown MCI Error"));
        EXPECT_EQ(device.ErrorTextsAsked, std::vector<uint32_t>{kMciErrFileNotFound});
        EXPECT_FALSE(p.IsOpen());
        EXPECT_EQ(p.DeviceId(), 0);
        EXPECT_EQ(p.LastError(), kMciErrFileNotFound);
    }
}

TEST_F(MediaPlayer, EveryCommandButSeekStoresItsErrorWithoutRaising) {
    struct Case {
        const char* Name;
        uint32_t Command;
        std::function<void()> Act;
    };
    const Case cases[] = {
        {"Play", kMciPlay, [&] { player.Play(); }},
        {"Stop", kMciStop, [&] { player.Stop(); }},
        {"GetMode", kMciStatus, [&] { EXPECT_EQ(player.GetMode(), MciMode::NotReady); }},
        {"GetPosition", kMciStatus, [&] { player.GetPosition(); }},
        {"GetLength", kMciStatus, [&] { player.GetLength(); }},
        {"Close", kMciClose, [&] { player.Close(); }},
    };
    player.AutoRewind = false; // Play sends nothing but the play
    OpenDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // One queued error is consumed by the next command of this kind only.
        mci.Errors[c.Command] = {kMciErrHardware};
        EXPECT_EQ(ErrorOf(c.Act), "(no error)");
        EXPECT_EQ(player.LastError(), kMciErrHardware);
        // A successful status resets LastError to 0, so each case starts clean.
        player.GetPosition();
        EXPECT_EQ(player.LastError(), 0u);
    }
    // A close that fails keeps the device.
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(player.DeviceId(), 7);

    // The failing status stores the hardware error. A failed seek neither raises nor stores its
    // own code, and a successful seek doesn't clear the error either.
    mci.Errors[kMciStatus] = {kMciErrHardware};
    player.GetPosition();
    mci.Errors[kMciSeek] = {kMciErrFileNotFound};
    player.Rewind();
    EXPECT_EQ(player.LastError(), kMciErrHardware);
    player.Rewind();
    EXPECT_EQ(player.LastError(), kMciErrHardware);
}

// Statuses outside the known modes, such as 0 or one past kMciModeOpen, map to NotReady.
TEST_F(MediaPlayer, ModeIsTheStatusLessNotReadyAndNotReadyWhenOutOfRange) {
    const std::pair<uint32_t, MciMode> cases[] = {
        {kMciModeNotReady, MciMode::NotReady}, {kMciModeStop, MciMode::Stopped}, {kMciModePlay, MciMode::Playing},
        {kMciModeRecord, MciMode::Recording},  {kMciModeSeek, MciMode::Seeking}, {kMciModePause, MciMode::Paused},
        {kMciModeOpen, MciMode::Open},         {0, MciMode::NotReady},           {kMciModeOpen + 1, MciMode::NotReady},
    };
    OpenDevice();
    for (const auto& [status, mode] : cases) {
        SCOPED_TRACE(status);
        mci.StatusValues[kMciStatusMode] = status;
        EXPECT_EQ(player.GetMode(), mode);
    }
}

TEST_F(MediaPlayer, NotificationRecordsKnownResultsAndAlwaysCallsTheHandler) {
    std::vector<MciNotifyResult> seen;
    player.OnNotify = [&](TMediaPlayer& sender) {
        EXPECT_EQ(&sender, &player);
        seen.push_back(sender.NotifyResult());
    };
    using R = MciNotifyResult;
    // Each wParam is paired with the result the handler must see, in delivery order; the mapping
    // is taken as the table gives it.
    const std::pair<uintptr_t, R> steps[] = {
        {4, R::Aborted}, {3, R::Aborted},  {2, R::Superseded}, {0, R::Superseded},
        {8, R::Failure}, {16, R::Failure}, {1, R::Successful}, {0x108, R::Successful},
    };
    std::vector<R> expected;
    for (const auto& [wParam, result] : steps) {
        player.HandleMciNotify(wParam);
        expected.push_back(result);
    }
    EXPECT_EQ(seen, expected);
    // Handling a notification sends no command.
    EXPECT_TRUE(mci.Calls.empty());

    // Without a handler, the result is still recorded.
    player.OnNotify = nullptr;
    player.HandleMciNotify(kMciNotifyFailure);
    EXPECT_EQ(player.NotifyResult(), R::Failure);
}

// The destructor sends a waiting close, without notify even when one was requested, only when a
// device is still held, including after a failed close.
TEST(MediaPlayerDestructor, ClosesWaitingOnlyWhileADeviceIsKept) {
    struct Case {
        const char* Name;
        void (*Prepare)(TMediaPlayer&, ScriptedMci&);
        std::vector<Call> Expected;
    };
    const Case cases[] = {
        {"never opened", [](TMediaPlayer&, ScriptedMci&) {}, {}},
        {"open, notification asked for",
         [](TMediaPlayer& p, ScriptedMci&) {
             p.Open();
             p.SetNotify(true);
         },
         {{7, kMciClose, kMciWait}}},
        {"closed",
         [](TMediaPlayer& p, ScriptedMci&) {
             p.Open();
             p.Close();
         },
         {}},
        {"close failed",
         [](TMediaPlayer& p, ScriptedMci& mci) {
             p.Open();
             mci.Errors[kMciClose] = {kMciErrHardware};
             p.Close();
         },
         {{7, kMciClose, kMciWait}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedMci mci;
        size_t before = 0;
        {
            TMediaPlayer p(mci);
            p.NotifyWindow = kWindow;
            p.ElementName = "tune.mid";
            c.Prepare(p, mci);
            before = mci.Calls.size();
        }
        EXPECT_EQ(std::vector<Call>(mci.Calls.begin() + static_cast<std::ptrdiff_t>(before), mci.Calls.end()),
                  c.Expected);
        // The destructor's close also carries the window.
        for (size_t i = before; i < mci.Callbacks.size(); ++i)
            EXPECT_EQ(mci.Callbacks[i], kWindow);
    }
}

// The host's way with the show's MIDI file: open, play with a notification, and with the loop on, answer every
// notification with ContinueMidiLoop. MCI is simulated by delivering one notification, with the given result, for
// each play that asked for one, until none is owed or the limit is reached.
struct LoopRun {
    size_t Plays = 0;
    size_t Rewinds = 0;
    int32_t LoopTimesLeft = 0;
    // Read as NotifyPending() && Notify(): a pending request for a notification.
    bool RequestLeft = false; // a notification request still pending for the next command
};

LoopRun RunMidiLoop(bool loop, int32_t loopTimes, uintptr_t result, size_t limit) {
    ScriptedMci mci;
    // Every play runs to the end, so each later play starts with a rewind.
    mci.StatusValues[kMciStatusPosition] = 5000;
    mci.StatusValues[kMciStatusLength] = 5000;
    TMediaPlayer player(mci);
    // Never muted here, so only loopTimes can end the loop.
    const bool midiMuted = false;
    if (loop)
        player.OnNotify = [&](TMediaPlayer& sender) { ContinueMidiLoop(sender, midiMuted, loopTimes); };
    player.ElementName = "C:\\run\\tune.mid";
    player.Open();
    player.Play();
    size_t delivered = 0;
    // Plays that asked for a notification, each owed one delivery.
    auto owed = [&] {
        size_t count = 0;
        for (const Call& call : mci.Calls)
            count += call.Command == kMciPlay && (call.Flags & kMciNotify) != 0;
        return count;
    };
    // One notification is delivered per owed play, so a handler that plays again extends the loop,
    // and limit stops an endless count.
    while (delivered < owed() && delivered < limit) {
        ++delivered;
        player.HandleMciNotify(result);
    }
    return {mci.Count(kMciPlay), mci.Count(kMciSeek), loopTimes, player.NotifyPending() && player.Notify()};
}

// With position equal to length, every play, including the first, is preceded by a seek, so
// Rewinds equals Plays. A count of 1 or less plays once, and the notification's result never
// changes the count.
TEST(MidiLoop, PlaysTheFileAsOftenAsTheCountSaysWhateverEachPlayReports) {
    constexpr int32_t kEndless = std::numeric_limits<int32_t>::max();
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    struct Case {
        bool Loop;
        int32_t LoopTimes;
        uintptr_t Result;
        size_t Plays;
        bool RequestLeft;
    };
    // The last notification of a loop still asks for a notification, which the teardown's next command takes.
    const Case cases[] = {
        {true, 3, kMciNotifySuccessful, 3, true},   {true, 3, kMciNotifyAborted, 3, true},
        {true, 3, kMciNotifyFailure, 3, true},      {true, 1, kMciNotifySuccessful, 1, true},
        {true, -1, kMciNotifySuccessful, 1, true},  {true, kLowest, kMciNotifySuccessful, 1, true},
        {false, 3, kMciNotifySuccessful, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.LoopTimes) + (c.Loop ? " looped, result " : " unlooped, result ") +
                     std::to_string(c.Result));
        const LoopRun run = RunMidiLoop(c.Loop, c.LoopTimes, c.Result, 1000);
        EXPECT_EQ(run.Plays, c.Plays);
        EXPECT_EQ(run.Rewinds, c.Plays);
        EXPECT_EQ(run.RequestLeft, c.RequestLeft);
    }

    // The endless count is still playing after a thousand plays.
    const LoopRun endless = RunMidiLoop(true, kEndless, kMciNotifySuccessful, 1000);
    // The first play plus one play for each of the 1000 notifications delivered, with loopTimes
    // lowered by 1000.
    EXPECT_EQ(endless.Plays, 1001u);
    EXPECT_EQ(endless.LoopTimesLeft, kEndless - 1000);
}

TEST(MidiLoop, MutedBeforeTheStopTheAbortedPlayStartsNothing) {
    ScriptedMci mci;
    // The mode reads as playing, so the host's check below sends the stop.
    mci.StatusValues[kMciStatusMode] = kMciModePlay;
    TMediaPlayer player(mci);
    bool midiMuted = false;
    int32_t loopTimes = 3;
    player.OnNotify = [&](TMediaPlayer& sender) { ContinueMidiLoop(sender, midiMuted, loopTimes); };
    player.ElementName = "C:\\run\\tune.mid";
    player.Open();
    player.Play();

    midiMuted = true;
    if (player.GetMode() == MciMode::Playing)
        player.Stop();
    // Stands in for the aborted notification MCI would post for the stopped play. Because MIDI is
    // now muted, it starts no play and leaves loopTimes at 3.
    player.HandleMciNotify(kMciNotifyAborted);
    player.Close();

    EXPECT_EQ(mci.Count(kMciPlay), 1u);
    EXPECT_EQ(loopTimes, 3);
    EXPECT_FALSE(player.NotifyPending());
    // The mode check, the stop and the close, each waiting and none notifying.
    const std::vector<Call> tail = {Status(kMciStatusMode), {7, kMciStop, kMciWait}, {7, kMciClose, kMciWait}};
    EXPECT_EQ(std::vector<Call>(mci.Calls.end() - 3, mci.Calls.end()), tail);
}

} // namespace
