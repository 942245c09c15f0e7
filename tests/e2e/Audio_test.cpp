// The show's sound seen from outside. The background MIDI file lies in the run directory while the show plays, held
// by the sequencer, and is never extracted when MIDI is muted. The wave sound is muted for the show and put back by
// every run that muted it; runs that end before their projector exists touch nothing. Under Wine a mixer's state is
// private to each process, so the sound runs use sound_probe, the stub with its mixer in memory shared with the test.
#include "MidiBytes.h"
#include "ShowFixture.h"
#include "SoundProbe.h"

namespace {

constexpr uint32_t kVolume = 0x8000C000;

// Whether some other handle keeps the file open.
bool InUse(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

TEST_F(Show, MidiFileIsInTheRunDirectoryDuringTheShowUnlessMidiIsMuted) {
    const struct {
        const char* Name;
        const char* Settings;
        bool Plays;
    } cases[] = {{"midiplays", "Midi=0\nMidiLoop=1\n", true}, {"midimuted", "Midi=1\nMidiLoop=1\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const StartedShow show(Pack(c.Name, ShowOptions(c.Settings).With({"Theme.MID", TenSecondMidi()})));
        ASSERT_NE(show.Projector, nullptr);
        ASSERT_TRUE(WaitForReady());
        const std::string midi = RunDir() + "\\theme.mid";
        if (c.Plays) {
            EXPECT_EQ(DirectoryListing(RunDir()), "projector.exe tamblerun0.dll theme.mid ~halvane.run");
            // Wine offers no MIDI output, yet its sequencer opens the file and keeps it open while it plays.
            EXPECT_TRUE(WaitUntil([&] { return InUse(midi); }, 5000)) << "the music was started";
        } else {
            EXPECT_EQ(DirectoryListing(RunDir()), "projector.exe tamblerun0.dll ~halvane.run");
        }
        EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
        EXPECT_EQ(DirectoryListing(base_), "");
    }
}

class SoundShow : public Show {
protected:
    void SetUp() override {
        Show::SetUp();
        memory_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SoundProbeBlock),
                                     kSoundProbeMemory);
        ASSERT_NE(memory_, nullptr);
        block_ = static_cast<SoundProbeBlock*>(MapViewOfFile(memory_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_NE(block_, nullptr);
    }
    void TearDown() override {
        if (block_)
            UnmapViewOfFile(block_);
        if (memory_)
            CloseHandle(memory_);
    }

    // A sound_probe program whose model sound system has, before the run, the first device muted and the second
    // not, and the volume kVolume.
    std::string PackProbe(const std::string& name, ShowOptions options) {
        options.Stub = "sound_probe.exe";
        *block_ = SoundProbeBlock{};
        block_->Mixer.Mutes[0] = 1;
        block_->Mixer.Volume = kVolume;
        return Pack(name, options);
    }

    void ExpectAsBefore() const {
        EXPECT_EQ(block_->Mixer.Mutes[0], 1u);
        EXPECT_EQ(block_->Mixer.Mutes[1], 0u);
        EXPECT_EQ(block_->Mixer.Volume, kVolume);
    }

    HANDLE memory_ = nullptr;
    SoundProbeBlock* block_ = nullptr;
};

// Muting writes both controls and the volume, and so does the restore.
constexpr uint32_t kMuteAndRestoreWrites = 6;

TEST_F(SoundShow, ShowWithTheSoundMutedPutsItBackAfterwards) {
    const struct {
        const char* Name;
        const char* Settings;
        const char* MutePreference; // the viewer's, when not empty
        bool Muted;
    } cases[] = {
        {"soundmuted", "Sound=0\n", "", true},
        {"soundviewer", "Sound=2\n", "1", true},
        {"soundfixed", "Sound=1\n", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string program = PackProbe(c.Name, ShowOptions(c.Settings));
        if (*c.MutePreference) {
            ASSERT_TRUE(prefs_.back()->Set("Mute", c.MutePreference));
        }
        const StartedShow show(program);
        ASSERT_NE(show.Projector, nullptr);
        ASSERT_TRUE(WaitForReady());
        if (c.Muted) {
            EXPECT_EQ(block_->Mixer.Mutes[0], 1u);
            EXPECT_EQ(block_->Mixer.Mutes[1], 1u);
            EXPECT_EQ(block_->Mixer.Volume, 0u);
        } else {
            ExpectAsBefore();
            EXPECT_EQ(block_->Mixer.Opens, 0u);
        }
        EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
        ExpectAsBefore();
        EXPECT_EQ(block_->Mixer.Writes, c.Muted ? kMuteAndRestoreWrites : 0u);
        EXPECT_EQ(DirectoryListing(base_), "");
    }
}

TEST_F(SoundShow, RunThatFailsAfterMutingPutsTheSoundBack) {
    // The capture gives up after 11 seconds and the run ends quietly.
    {
        const ShowProcess show(PackProbe("soundnowindow", ShowOptions("Sound=0\n", "nowindow\n")));
        ASSERT_TRUE(show.Started());
        EXPECT_EQ(show.WaitForExit(kEndMs), 0u);
        ExpectAsBefore();
        EXPECT_EQ(block_->Mixer.Writes, kMuteAndRestoreWrites);
        TerminateProcesses(ProcessesNamed("projector.exe"));
    }
    // An error ends the run; the pump shows it once the run is over.
    {
        const std::string program = PackProbe("sounderror", ShowOptions("Sound=0\n"));
        block_->RaiseAfterMute = 1;
        const ShowProcess show(program);
        ASSERT_TRUE(show.Started());
        EXPECT_EQ(DismissMessageBox("Error", kEndMs, show.Id()), "Exception occured: raised after the mute");
        EXPECT_EQ(show.WaitForExit(kEndMs), 0u);
        ExpectAsBefore();
        EXPECT_EQ(block_->Mixer.Writes, kMuteAndRestoreWrites);
        TerminateProcesses(ProcessesNamed("projector.exe"));
    }
}

TEST_F(SoundShow, RunThatEndsBeforeTheProjectorExistsTouchesNothing) {
    const struct {
        const char* Name;
        ShowOptions Options;
    } cases[] = {
        {"soundnolibrary", ShowOptions("Sound=0\n").WithoutHookLibrary()},
        {"soundbadprojector", ShowOptions("Sound=0\n").With({"projector.exe", "not a program"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const ShowProcess show(PackProbe(c.Name, c.Options));
        ASSERT_TRUE(show.Started());
        EXPECT_EQ(show.WaitForExit(kEndMs), 0u);
        ExpectAsBefore();
        EXPECT_EQ(block_->Mixer.Opens, 0u);
        EXPECT_EQ(block_->Mixer.Writes, 0u);
        EXPECT_EQ(DirectoryListing(base_), "");
    }
}

} // namespace
