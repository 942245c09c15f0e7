// The memory that a sound test shares with sound_probe, a build of the stub whose run mutes and restores a model
// sound system kept there instead of the system's: under Wine a mixer's state is private to each process, so only a
// mixer in shared memory lets the test see what the run did, during the show and after it.
#pragma once

#include "ModelMixer.h"

#include <cstdint>

constexpr char kSoundProbeMemory[] = "HvSoundProbeMixer";

struct SoundProbeBlock {
    MixerModelState Mixer;
    // When set, a handler raises an error at the first message after the sound was muted, ending the run.
    uint32_t RaiseAfterMute = 0;
};
