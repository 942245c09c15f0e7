// A small sound system for tests of the run's mute and restore: a wave mapper with a volume and two mixer devices
// with one wave-output mute control each. Its state is a plain record, so that it can live in memory that a test
// shares with a program it starts.
#pragma once

#include "audio/WaveMixer.h"

#include <cstdint>
#include <vector>

struct MixerModelState {
    uint32_t Mutes[2] = {}; // the two devices' mute controls, 1 = muted
    uint32_t Volume = 0;    // the wave mapper's
    uint32_t Opens = 0;     // mixer devices opened
    uint32_t Writes = 0;    // mute controls and volumes written
};

// Each device has one destination (target undefined) with one wave-output source line, which carries a volume
// control and the mute control. A mixer handle is the device id plus 1.
class ModelMixer : public IWaveMixer {
public:
    explicit ModelMixer(MixerModelState& state) : state_(state) {}

    uint32_t GetWaveMapperSupport(uint32_t& support) override {
        support = kWaveCapsVolume;
        return 0;
    }
    uint32_t GetWaveMapperVolume(uint32_t& volume) override {
        volume = state_.Volume;
        return 0;
    }
    uint32_t SetWaveMapperVolume(uint32_t volume) override {
        state_.Volume = volume;
        ++state_.Writes;
        return 0;
    }
    uint32_t MixerDeviceCount() override { return 2; }
    uint32_t GetMixerDestinationCount(uint32_t deviceId, uint32_t& destinations) override {
        destinations = 1;
        return deviceId < 2 ? 0 : kBadDeviceId;
    }
    uint32_t OpenMixer(uint32_t deviceId, uintptr_t& mixer) override {
        if (deviceId >= 2)
            return kBadDeviceId;
        mixer = deviceId + 1;
        ++state_.Opens;
        return 0;
    }
    uint32_t CloseMixer(uintptr_t) override { return 0; }
    uint32_t GetDestinationLine(uintptr_t, uint32_t, MixerLine& line) override {
        line = {0xFFFF0000, 1, 0, kMixerLineTargetUndefined};
        return 0;
    }
    uint32_t GetSourceLine(uintptr_t, uint32_t, uint32_t, MixerLine& line) override {
        line = {0, 0, 2, kMixerLineTargetWaveOut};
        return 0;
    }
    uint32_t GetLineControls(uintptr_t, uint32_t, uint32_t, std::vector<MixerControl>& controls) override {
        controls = {{kVolumeControl, kVolumeControlType}, {kMuteControl, kMixerControlTypeMute}};
        return 0;
    }
    uint32_t GetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t& value) override {
        if (controlId != kMuteControl)
            return kInvalidParameter;
        value = state_.Mutes[mixer - 1];
        return 0;
    }
    uint32_t SetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t value) override {
        if (controlId != kMuteControl)
            return kInvalidParameter;
        state_.Mutes[mixer - 1] = value;
        ++state_.Writes;
        return 0;
    }

private:
    static constexpr uint32_t kBadDeviceId = 2;       // MMSYSERR_BADDEVICEID
    static constexpr uint32_t kInvalidParameter = 11; // MMSYSERR_INVALPARAM
    static constexpr uint32_t kVolumeControl = 2;
    static constexpr uint32_t kVolumeControlType = 0x50030001;
    static constexpr uint32_t kMuteControl = 3;

    MixerModelState& state_;
};
