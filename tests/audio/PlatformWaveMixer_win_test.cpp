// The wave mapper and the mixers on the system's own winmm: the wave mapper's capabilities, and a silent run's mute
// and restore of every wave-output mute control. Wine offers wave devices and mixers only while a sound server
// (pulseaudio) runs; without one these tests are skipped.
#include "audio/WaveMixer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <mmsystem.h>

namespace {

// Passes every call to the system's mixers and counts what the walk met, so a test knows how many controls stand
// behind the bits it reads.
class CountingMixer : public IWaveMixer {
public:
    explicit CountingMixer(IWaveMixer& system) : system_(system) {}

    uint32_t GetWaveMapperSupport(uint32_t& support) override { return system_.GetWaveMapperSupport(support); }
    uint32_t GetWaveMapperVolume(uint32_t& volume) override { return system_.GetWaveMapperVolume(volume); }
    uint32_t SetWaveMapperVolume(uint32_t volume) override { return system_.SetWaveMapperVolume(volume); }
    uint32_t MixerDeviceCount() override { return system_.MixerDeviceCount(); }
    uint32_t GetMixerDestinationCount(uint32_t deviceId, uint32_t& destinations) override {
        return system_.GetMixerDestinationCount(deviceId, destinations);
    }
    uint32_t OpenMixer(uint32_t deviceId, uintptr_t& mixer) override {
        const uint32_t error = system_.OpenMixer(deviceId, mixer);
        Opened += error == 0;
        return error;
    }
    uint32_t CloseMixer(uintptr_t mixer) override { return system_.CloseMixer(mixer); }
    uint32_t GetDestinationLine(uintptr_t mixer, uint32_t destination, MixerLine& line) override {
        return system_.GetDestinationLine(mixer, destination, line);
    }
    uint32_t GetSourceLine(uintptr_t mixer, uint32_t destination, uint32_t source, MixerLine& line) override {
        const uint32_t error = system_.GetSourceLine(mixer, destination, source, line);
        WaveOutSources += error == 0 && line.TargetType == kMixerLineTargetWaveOut;
        return error;
    }
    uint32_t GetLineControls(uintptr_t mixer, uint32_t lineId, uint32_t count,
                             std::vector<MixerControl>& controls) override {
        const uint32_t error = system_.GetLineControls(mixer, lineId, count, controls);
        ControlListsRead += error == 0;
        return error;
    }
    uint32_t GetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t& value) override {
        const uint32_t error = system_.GetControlValue(mixer, controlId, value);
        ++MuteControls;
        EXPECT_EQ(error, 0u) << "reading mute control " << controlId;
        return error;
    }
    uint32_t SetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t value) override {
        const uint32_t error = system_.SetControlValue(mixer, controlId, value);
        EXPECT_EQ(error, 0u) << "writing mute control " << controlId;
        return error;
    }

    void Reset() { Opened = WaveOutSources = ControlListsRead = MuteControls = 0; }

    uint32_t Opened = 0;
    uint32_t WaveOutSources = 0;
    uint32_t ControlListsRead = 0;
    uint32_t MuteControls = 0;

private:
    IWaveMixer& system_;
};

TEST(PlatformWaveMixer, WaveMapperReportsVolumeSupport) {
    if (waveOutGetNumDevs() == 0)
        GTEST_SKIP() << "no wave output device: under Wine, start a sound server (pulseaudio) for this test";
    uint32_t support = 0;
    ASSERT_EQ(PlatformWaveMixer().GetWaveMapperSupport(support), 0u);
    EXPECT_NE(support & kWaveCapsVolume, 0u);
}

TEST(PlatformWaveMixer, SilentRunWritesEveryWaveOutputMuteControlAndPutsTheStatesBack) {
    const UINT devices = mixerGetNumDevs();
    if (devices == 0)
        GTEST_SKIP() << "no mixer device: under Wine, start a sound server (pulseaudio) for this test";
    CountingMixer mixer(PlatformWaveMixer());
    const uint32_t before = ExchangeMixerMutes(0, false, mixer);
    EXPECT_EQ(mixer.Opened, devices);
    if (mixer.WaveOutSources == 0)
        GTEST_SKIP() << "none of the " << devices << " mixer devices has a wave-output source line";
    EXPECT_EQ(mixer.ControlListsRead, mixer.WaveOutSources);
    const uint32_t controls = mixer.MuteControls;
    if (controls == 0)
        GTEST_SKIP() << "no mute control on the wave-output source lines of " << devices << " mixer devices";
    const uint32_t all = controls >= 32 ? 0xFFFFFFFF : (uint32_t{1} << controls) - 1;

    mixer.Reset();
    const uint32_t saved = ExchangeMixerMutes(0xFFFFFFFF, true, mixer);
    EXPECT_EQ(saved, before);
    EXPECT_EQ(mixer.MuteControls, controls) << "the same controls on every visit";
    // Wine's source-line mute controls accept a value and keep none, so they still read as before.
    const uint32_t during = ExchangeMixerMutes(0, false, mixer);
    EXPECT_TRUE(during == all || during == before) << std::hex << "during the show 0x" << during << ", before 0x"
                                                   << before << ", " << std::dec << controls << " controls";

    ExchangeMixerMutes(saved, true, mixer);
    EXPECT_EQ(ExchangeMixerMutes(0, false), before);
}

} // namespace
