// Saving, muting and restoring the wave mapper's volume and the mixers' wave-output mute controls, over IWaveMixer.
#include "audio/WaveMixer.h"

#include <algorithm>

namespace {

bool HasVolume(IWaveMixer& mixer) {
    uint32_t support = 0;
    return mixer.GetWaveMapperSupport(support) == 0 && (support & kWaveCapsVolume) != 0;
}

bool IsMutedDestination(uint32_t targetType) {
    return targetType == kMixerLineTargetUndefined || targetType == kMixerLineTargetWaveOut ||
           targetType == kMixerLineTargetAux;
}

// The bit position and the remaining mask run on across devices; the ids seen are per device, so a control
// reachable from two destinations of one device gets one bit.
struct MuteWalk {
    uint32_t Mask = 0;
    bool Apply = false;
    uint32_t Result = 0;
    uint32_t BitIndex = 0;
    std::vector<uint32_t> SeenIds;
};

void VisitLine(IWaveMixer& mixer, uintptr_t handle, const MixerLine& line, MuteWalk& walk) {
    if (line.Controls > kMaxLineControls)
        return;
    std::vector<MixerControl> controls;
    if (mixer.GetLineControls(handle, line.LineId, line.Controls, controls) != 0)
        return;
    for (const MixerControl& control : controls) {
        if (control.ControlType != kMixerControlTypeMute ||
            std::find(walk.SeenIds.begin(), walk.SeenIds.end(), control.ControlId) != walk.SeenIds.end())
            continue;
        walk.SeenIds.push_back(control.ControlId);
        // A value that cannot be read counts as not muted; the control still takes its bit, so the restore's
        // visit order matches the save's.
        uint32_t value = 0;
        if (mixer.GetControlValue(handle, control.ControlId, value) == 0 && value != 0 && walk.BitIndex < 32)
            walk.Result |= uint32_t{1} << walk.BitIndex;
        ++walk.BitIndex;
        if (walk.Apply) {
            mixer.SetControlValue(handle, control.ControlId, walk.Mask & 1);
            walk.Mask >>= 1;
        }
    }
}

void VisitDevice(IWaveMixer& mixer, uint32_t deviceId, MuteWalk& walk) {
    walk.SeenIds.clear();
    uint32_t destinations = 0;
    uintptr_t handle = 0;
    if (mixer.GetMixerDestinationCount(deviceId, destinations) != 0 || mixer.OpenMixer(deviceId, handle) != 0)
        return;
    for (uint32_t d = 0; d < destinations; ++d) {
        MixerLine destination;
        if (mixer.GetDestinationLine(handle, d, destination) != 0 || !IsMutedDestination(destination.TargetType))
            continue;
        for (uint32_t s = 0; s < destination.Connections; ++s) {
            MixerLine source;
            if (mixer.GetSourceLine(handle, d, s, source) == 0 && source.TargetType == kMixerLineTargetWaveOut)
                VisitLine(mixer, handle, source, walk);
        }
    }
    mixer.CloseMixer(handle);
}

} // namespace

uint32_t GetWaveVolume(IWaveMixer& mixer) {
    uint32_t volume = 0;
    if (!HasVolume(mixer) || mixer.GetWaveMapperVolume(volume) != 0)
        return 0;
    return volume;
}

uint32_t SetWaveVolume(uint32_t volume, IWaveMixer& mixer) {
    uint32_t previous = 0;
    if (!HasVolume(mixer) || mixer.GetWaveMapperVolume(previous) != 0)
        return 0;
    mixer.SetWaveMapperVolume(volume);
    return previous;
}

uint32_t ExchangeMixerMutes(uint32_t mask, bool apply, IWaveMixer& mixer) {
    MuteWalk walk;
    walk.Mask = mask;
    walk.Apply = apply;
    const uint32_t devices = mixer.MixerDeviceCount();
    for (uint32_t deviceId = 0; deviceId < devices; ++deviceId)
        VisitDevice(mixer, deviceId, walk);
    return walk.Result;
}
