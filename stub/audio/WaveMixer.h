// The wave mapper's volume and the mute controls of the mixer devices, as a silent run saves, mutes and restores them.
// winmm is reached through IWaveMixer, whose calls mirror the waveOut and mixer functions, so a test can stand in
// for the wave mapper and every mixer device.
#pragma once

#include <cstdint>
#include <vector>

// Values of <mmsystem.h>, named apart from its macros; WaveMixer_win.cpp checks they agree.
constexpr uint32_t kWaveCapsVolume = 0x4;
constexpr uint32_t kMixerLineTargetUndefined = 0;
constexpr uint32_t kMixerLineTargetWaveOut = 1;
constexpr uint32_t kMixerLineTargetWaveIn = 2;
constexpr uint32_t kMixerLineTargetMidiOut = 3;
constexpr uint32_t kMixerLineTargetMidiIn = 4;
constexpr uint32_t kMixerLineTargetAux = 5;
constexpr uint32_t kMixerControlTypeMute = 0x20010002;

// A line's control list larger than this is taken for a broken driver's answer and skipped like a failed query,
// rather than allocated.
constexpr uint32_t kMaxLineControls = 4096;

// The fields of MIXERLINEA that the walk reads.
struct MixerLine {
    uint32_t LineId = 0;      // dwLineID
    uint32_t Connections = 0; // cConnections: the source lines of a destination
    uint32_t Controls = 0;    // cControls
    uint32_t TargetType = 0;  // Target.dwType
};

// The fields of MIXERCONTROLA that the walk reads.
struct MixerControl {
    uint32_t ControlId = 0;
    uint32_t ControlType = 0;
};

// Every call answers winmm's MMRESULT, 0 on success. A mixer is a handle from OpenMixer until CloseMixer.
class IWaveMixer {
public:
    virtual ~IWaveMixer() = default;
    // waveOutGetDevCapsA for the wave mapper: its dwSupport.
    virtual uint32_t GetWaveMapperSupport(uint32_t& support) = 0;
    // waveOutGetVolume and waveOutSetVolume on the wave mapper.
    virtual uint32_t GetWaveMapperVolume(uint32_t& volume) = 0;
    virtual uint32_t SetWaveMapperVolume(uint32_t volume) = 0;
    // mixerGetNumDevs.
    virtual uint32_t MixerDeviceCount() = 0;
    // mixerGetDevCapsA by device id: its cDestinations.
    virtual uint32_t GetMixerDestinationCount(uint32_t deviceId, uint32_t& destinations) = 0;
    // mixerOpen by device id, without callback; mixerClose.
    virtual uint32_t OpenMixer(uint32_t deviceId, uintptr_t& mixer) = 0;
    virtual uint32_t CloseMixer(uintptr_t mixer) = 0;
    // mixerGetLineInfoA for destination line d, and for source line s of destination d.
    virtual uint32_t GetDestinationLine(uintptr_t mixer, uint32_t destination, MixerLine& line) = 0;
    virtual uint32_t GetSourceLine(uintptr_t mixer, uint32_t destination, uint32_t source, MixerLine& line) = 0;
    // mixerGetLineControlsA for all controls of a line, count being the line's cControls; fills controls in order.
    virtual uint32_t GetLineControls(uintptr_t mixer, uint32_t lineId, uint32_t count,
                                     std::vector<MixerControl>& controls) = 0;
    // mixerGetControlDetailsA and mixerSetControlDetails of one channel's boolean value.
    virtual uint32_t GetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t& value) = 0;
    virtual uint32_t SetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t value) = 0;
};

// winmm's wave mapper and mixers; defined in the Win32 build only.
IWaveMixer& PlatformWaveMixer();

// The wave mapper's volume (low word left, high word right), or 0 when it has no volume or cannot be read.
uint32_t GetWaveVolume(IWaveMixer& mixer = PlatformWaveMixer());
// Sets the wave mapper's volume when it has one and its current volume can be read; answers that volume, else 0.
uint32_t SetWaveVolume(uint32_t volume, IWaveMixer& mixer = PlatformWaveMixer());
// Answers the states of the mute controls on the wave-output source lines of all mixer devices, bit k for the k-th
// control visited (1 = muted); with apply, the k-th control is set from bit k of mask in the same pass.
uint32_t ExchangeMixerMutes(uint32_t mask, bool apply, IWaveMixer& mixer = PlatformWaveMixer());
