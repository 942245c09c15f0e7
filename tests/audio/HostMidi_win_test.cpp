// The show's background music through the host's own code, with a scripted MCI device in place of the system's:
// the routing of the MIDI entry, the play message at the host window, MM_MCINOTIFY fed to the window as MCI posts
// it, the loop count, and the teardown that stops the music and deletes the file. Also the teardown's restore of a
// silent run's sound, which no error of a handler running in the teardown's drains may skip.
#include "MidiBytes.h"
#include "ModelMixer.h"
#include "ScriptedMci.h"
#include "SessionWriter.h"
#include "StubHostWindow.h"
#include "TempDir.h"
#include "app/Main.h"
#include "audio/mplayer.h"
#include "base/Error.h"
#include "run/Run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kDevice = 7; // the scripted device's identifier
constexpr uint32_t kMciErrFileNotFound = 275;

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// A hidden host window of the stub's own class, served by the stub's window procedure for the host object.
class HostMidi : public ::testing::Test {
protected:
    void SetUp() override {
        host_.HostWnd = CreateStubHostWindow();
        ASSERT_NE(host_.HostWnd, nullptr);
        g_HostObject = &host_;

        runDir_ = dir_.File("run") + "\\";
        ASSERT_TRUE(CreateDirectoryA(runDir_.c_str(), nullptr));
        host_.RunDir = runDir_;
        // A full path, as the launch leaves it.
        host_.MidiFile = runDir_ + "tune.mid";
        WriteFile(host_.MidiFile, TenSecondMidi());

        // Every play runs to the end of the file, so each one rewinds first.
        mci_.StatusValues[kMciStatusPosition] = 10000;
        mci_.StatusValues[kMciStatusLength] = 10000;
        // As MCI does: a play with a notification owes one when it ends; a stop ends it at once, aborted.
        mci_.AfterCommand = [this](const Call& call, uintptr_t callback, uint32_t error) {
            if (error != 0)
                return;
            if (call.Command == kMciPlay) {
                mci_.StatusValues[kMciStatusMode] = kMciModePlay;
                if (call.Flags & kMciNotify)
                    ++owed_;
            } else if (call.Command == kMciStop) {
                mci_.StatusValues[kMciStatusMode] = kMciModeStop;
                for (; owed_ > 0; --owed_)
                    PostMessageA(reinterpret_cast<HWND>(callback), kMmMciNotify, kMciNotifyAborted, kDevice);
            }
        };
        NewPlayer();
    }

    void TearDown() override {
        g_MessageFilter = {};
        try {
            DrainMessages();
        } catch (const std::exception&) {
        }
        g_HostObject = nullptr;
        DestroyWindow(host_.HostWnd);
    }

    void NewPlayer() {
        host_.MidiPlayer = std::make_unique<TMediaPlayer>(mci_);
        mci_.Calls.clear();
        mci_.Callbacks.clear();
        mci_.Elements.clear();
        owed_ = 0;
    }

    // The show loop's first-show step posts this once.
    void PostPlay() {
        PostMessageA(host_.HostWnd, WM_HOST_PLAY_MIDI, 0, 0);
        DrainMessages();
    }

    // Ends the plays that owe a notification, one at a time, with the given result, until none is owed or limit
    // notifications were delivered; answers how many were.
    size_t EndPlays(uintptr_t result, size_t limit) {
        size_t delivered = 0;
        for (; owed_ > 0 && delivered < limit; ++delivered) {
            --owed_;
            mci_.StatusValues[kMciStatusMode] = kMciModeStop;
            PostMessageA(host_.HostWnd, kMmMciNotify, result, kDevice);
            DrainMessages();
        }
        return delivered;
    }

    TempDir dir_;
    std::string runDir_;
    ScriptedMci mci_;
    size_t owed_ = 0;
    TfrmMain host_;
};

TEST_F(HostMidi, FilePlaysAsOftenAsTheLoopSettingsSayWhateverEachPlayReports) {
    constexpr int32_t kEndless = std::numeric_limits<int32_t>::max(); // what the host makes of MidiLoopTimes 0
    const struct {
        const char* Name;
        bool Loop;
        int32_t LoopTimes;
        uintptr_t Result;
        size_t Plays;
    } cases[] = {
        {"loop off", false, 3, kMciNotifySuccessful, 1},
        {"three times", true, 3, kMciNotifySuccessful, 3},
        {"three failed plays", true, 3, kMciNotifyFailure, 3},
        {"three aborted plays", true, 3, kMciNotifyAborted, 3},
        {"once", true, 1, kMciNotifySuccessful, 1},
        {"negative count", true, -4, kMciNotifySuccessful, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NewPlayer();
        host_.MidiLoop.Value = c.Loop;
        host_.MidiLoopTimes = c.LoopTimes;
        PostPlay();
        EndPlays(c.Result, 100);
        EXPECT_EQ(owed_, 0u) << "the music has stopped";
        EXPECT_EQ(mci_.Count(kMciOpen), 1u);
        EXPECT_EQ(mci_.Count(kMciPlay), c.Plays);
        EXPECT_EQ(mci_.Count(kMciClose), 0u) << "the device stays open until the teardown";
        ASSERT_FALSE(mci_.Calls.empty());
        EXPECT_EQ(mci_.Calls.front(), (Call{0, kMciOpen, kMciWait | kMciOpenElement}));
        EXPECT_EQ(mci_.Elements.front(), host_.MidiFile);
        for (const Call& call : mci_.Calls) {
            if (call.Command == kMciPlay) {
                EXPECT_EQ(call, (Call{kDevice, kMciPlay, kMciNotify}));
            }
        }
        EXPECT_EQ(mci_.Callbacks, std::vector<uintptr_t>(mci_.Calls.size(), reinterpret_cast<uintptr_t>(host_.HostWnd)))
            << "MCI notifies the host window";
    }

    NewPlayer();
    host_.MidiLoop.Value = true;
    host_.MidiLoopTimes = kEndless;
    PostPlay();
    EXPECT_EQ(EndPlays(kMciNotifySuccessful, 500), 500u);
    EXPECT_EQ(owed_, 1u) << "still playing after 500 plays";
    EXPECT_EQ(mci_.Count(kMciPlay), 501u);
    EXPECT_EQ(host_.MidiLoopTimes, kEndless - 500);
}

// A play message that comes again (posted twice, or once more by a second first-show step) must not open a second
// device over the first, whose close might fail and leave it open for good: a run plays its file once.
TEST_F(HostMidi, RepeatedPlayMessageOpensNoSecondDevice) {
    host_.MidiLoop.Value = false;
    PostPlay();
    mci_.Errors[kMciClose] = {kMciErrFileNotFound}; // a device that would not close
    PostPlay();
    EXPECT_EQ(mci_.Count(kMciOpen), 1u);
    EXPECT_EQ(mci_.Count(kMciPlay), 1u);
    EXPECT_EQ(mci_.Count(kMciClose), 0u);
    EXPECT_TRUE(host_.MidiPlayer->IsOpen());
}

TEST_F(HostMidi, NothingOpensForAMissingFileAndAFailedOpenIsSwallowed) {
    host_.MidiLoop.Value = true;
    host_.MidiLoopTimes = 3;

    const std::string present = host_.MidiFile;
    host_.MidiFile = runDir_ + "missing.mid";
    EXPECT_NO_THROW(PostPlay());
    EXPECT_TRUE(mci_.Calls.empty());

    host_.MidiFile = present;
    mci_.Errors[kMciOpen] = {kMciErrFileNotFound};
    mci_.ErrorText = "The specified file cannot be found.";
    EXPECT_NO_THROW(PostPlay()) << "the show goes on without its music";
    EXPECT_EQ(mci_.Calls, (std::vector<Call>{{0, kMciOpen, kMciWait | kMciOpenElement}}));
    EXPECT_FALSE(host_.MidiPlayer->IsOpen());
}

// The session's MIDI entry goes through the host's routing, then the play message arrives: muted, the file is never
// written and no device opens; otherwise it plays.
TEST_F(HostMidi, MutedMidiIsNeitherExtractedNorOpened) {
    const std::string packed = dir_.File("packed.bin");
    {
        std::FILE* out = std::fopen(packed.c_str(), "w+b");
        ASSERT_NE(out, nullptr);
        std::fwrite("stub", 1, 4, out);
        SessionWriter writer(out);
        writer.AddEntry("Theme.MID", "", 0x01D0000000000000ULL, TenSecondMidi());
        writer.Finish("Session1");
        std::fclose(out);
    }
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "muted" : "not muted");
        NewPlayer();
        DeleteFileA((runDir_ + "theme.mid").c_str());
        host_.Midi.Value = muted;
        host_.MidiFile.clear();
        host_.Appender = std::make_unique<TVexExeAppender>();
        host_.Appender->UseOwnExecutable = false;
        host_.Appender->SourceFile = packed;
        host_.Appender->DestDir = runDir_;
        host_.Appender->OnExtractFile = [this](TVexExeAppender& sender, std::string& name, std::string& directory,
                                               bool& skip) { host_.OnExtractEntry(sender, name, directory, skip); };
        host_.Appender->Extract("Session1");
        EXPECT_EQ(Exists(runDir_ + "theme.mid"), !muted);
        if (!host_.MidiFile.empty())
            host_.MidiFile = runDir_ + host_.MidiFile; // as the launch does
        PostPlay();
        EXPECT_EQ(mci_.Count(kMciOpen), muted ? 0u : 1u);
        EXPECT_EQ(mci_.Count(kMciPlay), muted ? 0u : 1u);
    }
}

// The run's teardown, from its start: the music still playing is stopped at once, the notification of the stop
// starts nothing, the device is closed and the file deleted; music that has ended is only closed.
TEST_F(HostMidi, TeardownStopsTheMusicWithoutAnotherStartAndDeletesTheFile) {
    const struct {
        const char* Name;
        bool Loop;
        size_t EndedPlays;
        size_t Plays;
        bool Stops;
    } cases[] = {
        {"looping, second play running", true, 1, 2, true},
        {"played once and ended", false, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NewPlayer();
        host_.Midi.Value = false;
        host_.MidiLoop.Value = c.Loop;
        host_.MidiLoopTimes = 3;
        host_.RunDir = runDir_;
        CreateDirectoryA(runDir_.c_str(), nullptr);
        WriteFile(host_.MidiFile, TenSecondMidi());
        PostPlay();
        EndPlays(kMciNotifySuccessful, c.EndedPlays);
        ASSERT_EQ(mci_.Count(kMciPlay), c.Plays);
        const int32_t loopTimes = host_.MidiLoopTimes;
        const size_t before = mci_.Calls.size();

        RunState run;
        host_.RunDirOwned = true;
        RunTeardown(host_, run);

        std::vector<Call> expected = {{kDevice, kMciStatus, kMciWait | kMciStatusItem, kMciStatusMode}};
        if (c.Stops)
            expected.push_back({kDevice, kMciStop, kMciWait});
        expected.push_back({kDevice, kMciClose, kMciWait});
        EXPECT_EQ(std::vector<Call>(mci_.Calls.begin() + static_cast<std::ptrdiff_t>(before), mci_.Calls.end()),
                  expected);
        EXPECT_EQ(host_.MidiPlayer->NotifyResult(), c.Stops ? MciNotifyResult::Aborted : MciNotifyResult::Successful);
        EXPECT_EQ(host_.MidiLoopTimes, loopTimes) << "the aborted play is not counted";
        EXPECT_FALSE(host_.MidiPlayer->IsOpen());
        EXPECT_FALSE(Exists(host_.MidiFile));
        EXPECT_FALSE(Exists(runDir_)) << "the run directory is removed last";
    }
}

// A filter that fails on every message of its kind, and posts the next one first, so that each of the
// teardown's drains meets a failing handler until the teardown empties the filter slot.
constexpr UINT kFailingMessage = WM_APP + 7;

void FailEveryTime(void* context, MSG& message, bool& handled) {
    if (message.message != kFailingMessage)
        return;
    handled = true;
    PostMessageA(static_cast<TfrmMain*>(context)->HostWnd, kFailingMessage, 0, 0);
    throw Exception("raised by a handler");
}

TEST_F(HostMidi, TeardownRestoresTheSoundAndDeletesFilesThoughHandlersRaiseMeanwhile) {
    const struct {
        const char* Name;
        bool Saved;
        bool EndedByError; // the teardown runs while the run's own error is on its way to the pump
        const char* Shown; // what the pump raises afterwards
    } cases[] = {
        {"sound saved by the launch", true, false, "raised by a handler"},
        {"run ended by its own error", true, true, ""},
        {"nothing saved", false, false, "raised by a handler"},
    };
    host_.MidiFile.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CreateDirectoryA(runDir_.c_str(), nullptr);
        host_.ExtractedFiles = {runDir_ + "a.txt", runDir_ + "b.txt"};
        for (const std::string& file : host_.ExtractedFiles)
            WriteFile(file, "x");
        // As the show left it: every mute control on, the volume 0.
        MixerModelState state;
        state.Mutes[0] = state.Mutes[1] = 1;
        ModelMixer mixer(state);
        host_.WaveMixer = &mixer;
        RunState run;
        host_.RunDirOwned = true;
        run.AudioSaved = c.Saved;
        run.SavedMixerMutes = 0x1; // the first device was muted before the show, the second not
        run.SavedWaveVolume = 0x8000C000;

        g_MessageFilter = {FailEveryTime, &host_};
        PostMessageA(host_.HostWnd, kFailingMessage, 0, 0);
        if (c.EndedByError) {
            try {
                throw Exception("ended the run");
            } catch (const Exception&) {
                EXPECT_NO_THROW(RunTeardown(host_, run));
            }
        } else {
            EXPECT_NO_THROW(RunTeardown(host_, run));
        }
        host_.WaveMixer = &PlatformWaveMixer();

        if (c.Saved) {
            EXPECT_EQ(state.Mutes[0], 1u);
            EXPECT_EQ(state.Mutes[1], 0u);
            EXPECT_EQ(state.Volume, 0x8000C000u);
        } else {
            EXPECT_EQ(state.Opens + state.Writes, 0u) << "a run that saved nothing touches nothing";
        }
        EXPECT_FALSE(Exists(runDir_ + "a.txt"));
        EXPECT_FALSE(Exists(runDir_ + "b.txt"));
        EXPECT_FALSE(Exists(runDir_));
        EXPECT_EQ(g_MessageFilter.Callback, nullptr);

        // The next message the pump dispatches brings up the handler's error, once.
        std::string shown;
        for (int i = 0; i < 2; ++i) {
            PostMessageA(host_.HostWnd, WM_NULL, 0, 0);
            try {
                DrainMessages();
            } catch (const Exception& error) {
                shown += error.what();
            }
        }
        EXPECT_EQ(shown, c.Shown);
    }
}

} // namespace
