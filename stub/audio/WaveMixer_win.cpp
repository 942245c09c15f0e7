// winmm's wave mapper and mixer devices behind IWaveMixer: each call gets the record sizes and flags winmm expects,
// and every mixer call names the opened mixer by its handle. winmm is the system directory's own (SystemLibrary);
// without it, or without one of its functions, that call fails as a system without the driver would answer.
#include "audio/WaveMixer.h"

#include "base/SystemLibrary_win.h"

#include <windows.h>

#include <mmsystem.h>

// The header's constants are checked against the mmsystem.h macros at build time, so a wrong value
// stops the build instead of sending a wrong flag or line type to winmm.
static_assert(kWaveCapsVolume == WAVECAPS_VOLUME);
static_assert(kMixerLineTargetUndefined == MIXERLINE_TARGETTYPE_UNDEFINED &&
              kMixerLineTargetWaveOut == MIXERLINE_TARGETTYPE_WAVEOUT &&
              kMixerLineTargetWaveIn == MIXERLINE_TARGETTYPE_WAVEIN &&
              kMixerLineTargetMidiOut == MIXERLINE_TARGETTYPE_MIDIOUT &&
              kMixerLineTargetMidiIn == MIXERLINE_TARGETTYPE_MIDIIN && kMixerLineTargetAux == MIXERLINE_TARGETTYPE_AUX);
static_assert(kMixerControlTypeMute == MIXERCONTROL_CONTROLTYPE_MUTE);
// The record sizes the 32-bit system expects.
static_assert(sizeof(WAVEOUTCAPSA) == 52 && sizeof(MIXERCAPSA) == 48 && sizeof(MIXERLINEA) == 168 &&
              sizeof(MIXERLINECONTROLSA) == 24 && sizeof(MIXERCONTROLA) == 148 && sizeof(MIXERCONTROLDETAILS) == 24 &&
              sizeof(MIXERCONTROLDETAILS_BOOLEAN) == 4);

namespace {

// WAVE_MAPPER is a device identifier, not an opened handle. waveOutGetVolume and waveOutSetVolume
// also accept an identifier cast to HWAVEOUT, so the mapper's volume is read and set without
// opening a device.
HWAVEOUT WaveMapperHandle() {
    return reinterpret_cast<HWAVEOUT>(static_cast<UINT_PTR>(WAVE_MAPPER));
}

// The uintptr_t that IWaveMixer carries is the HMIXER from OpenMixer. Each mixer call adds
// MIXER_OBJECTF_HMIXER so that winmm reads it as an opened handle and not as a device id.
HMIXEROBJ MixerObject(uintptr_t mixer) {
    return reinterpret_cast<HMIXEROBJ>(mixer);
}

// Callers copy the record whether or not the query succeeded. Since every record starts zeroed, a
// failed query gives zero in any field that winmm did not write.
void TakeLine(const MIXERLINEA& from, MixerLine& line) {
    line.LineId = from.dwLineID;
    line.Connections = from.cConnections;
    line.Controls = from.cControls;
    line.TargetType = from.Target.dwType;
}

// One channel, no items, one 32-bit boolean.
MIXERCONTROLDETAILS BooleanDetails(uint32_t controlId, MIXERCONTROLDETAILS_BOOLEAN& value) {
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = controlId;
    details.cChannels = 1;
    details.cMultipleItems = 0;
    details.cbDetails = sizeof value;
    // paDetails points at the caller's value. The returned record is only usable while that value
    // lives, so each caller keeps both in its own frame for the whole call.
    details.paDetails = &value;
    return details;
}

// A winmm function found by its name in the system's winmm, or null.
template <typename Function> Function* Winmm(const char* name) {
    // Each name is looked up once, when the members below are initialised. A null answer stays
    // null, and every Call through it answers MMSYSERR_NODRIVER.
    return WinmmLibrary().Find<Function>(name);
}

// The call's answer, or MMSYSERR_NODRIVER when the function could not be had.
template <typename Function, typename... Args> MMRESULT Call(Function* function, Args... args) {
    // Args are deduced from the call site and passed as they are. That is why call sites spell
    // their literals as UINT{…}, DWORD{…} or DWORD_PTR{…}: the type is then exact, and a narrowing
    // value fails to compile.
    return function ? function(args...) : MMSYSERR_NODRIVER;
}

class WinWaveMixer : public IWaveMixer {
public:
    uint32_t GetWaveMapperSupport(uint32_t& support) override {
        WAVEOUTCAPSA caps{};
        // caps starts zeroed, so a failed or missing call leaves support at 0, without the
        // kWaveCapsVolume bit.
        const MMRESULT error = Call(waveOutGetDevCaps_, WAVE_MAPPER, &caps, UINT{sizeof caps});
        support = caps.dwSupport;
        return error;
    }

    uint32_t GetWaveMapperVolume(uint32_t& volume) override {
        DWORD value = 0;
        // value starts at 0, so a failed read answers volume 0 together with the error.
        const MMRESULT error = Call(waveOutGetVolume_, WaveMapperHandle(), &value);
        volume = value;
        return error;
    }

    uint32_t SetWaveMapperVolume(uint32_t volume) override {
        return Call(waveOutSetVolume_, WaveMapperHandle(), DWORD{volume});
    }

    // No winmm, no mixer devices.
    uint32_t MixerDeviceCount() override { return mixerGetNumDevs_ ? mixerGetNumDevs_() : 0; }

    uint32_t GetMixerDestinationCount(uint32_t deviceId, uint32_t& destinations) override {
        MIXERCAPSA caps{};
        // mixerGetDevCapsA takes its device id as UINT_PTR. On failure the zeroed caps give a
        // destination count of 0, so there is nothing to walk.
        const MMRESULT error = Call(mixerGetDevCaps_, UINT_PTR{deviceId}, &caps, UINT{sizeof caps});
        destinations = caps.cDestinations;
        return error;
    }

    uint32_t OpenMixer(uint32_t deviceId, uintptr_t& mixer) override {
        HMIXER handle = nullptr;
        // Null callback, null instance and flags 0 open the mixer without notifications. On
        // failure the handle stays null, so mixer is 0.
        const MMRESULT error = Call(mixerOpen_, &handle, UINT{deviceId}, DWORD_PTR{0}, DWORD_PTR{0}, DWORD{0});
        mixer = reinterpret_cast<uintptr_t>(handle);
        return error;
    }

    uint32_t CloseMixer(uintptr_t mixer) override { return Call(mixerClose_, reinterpret_cast<HMIXER>(mixer)); }

    uint32_t GetDestinationLine(uintptr_t mixer, uint32_t destination, MixerLine& line) override {
        MIXERLINEA info{};
        info.cbStruct = sizeof info;
        // dwDestination is an index from 0 below the device's destination count, not a line id.
        info.dwDestination = destination;
        const MMRESULT error = Call(mixerGetLineInfo_, MixerObject(mixer), &info,
                                    DWORD{MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION});
        TakeLine(info, line);
        return error;
    }

    uint32_t GetSourceLine(uintptr_t mixer, uint32_t destination, uint32_t source, MixerLine& line) override {
        MIXERLINEA info{};
        info.cbStruct = sizeof info;
        info.dwDestination = destination;
        // dwSource is an index from 0 below the destination line's Connections. It is counted
        // within destination d, which is why both are sent.
        info.dwSource = source;
        const MMRESULT error =
            Call(mixerGetLineInfo_, MixerObject(mixer), &info, DWORD{MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE});
        TakeLine(info, line);
        return error;
    }

    uint32_t GetLineControls(uintptr_t mixer, uint32_t lineId, uint32_t count,
                             std::vector<MixerControl>& controls) override {
        // There is one MIXERCONTROLA per control, filled in place by winmm. cbmxctrl gives it the
        // stride, which the static_assert above pins.
        std::vector<MIXERCONTROLA> records(count);
        MIXERLINECONTROLSA request{};
        request.cbStruct = sizeof request;
        request.dwLineID = lineId;
        request.cControls = count;
        request.cbmxctrl = sizeof(MIXERCONTROLA);
        request.pamxctrl = records.data();
        const MMRESULT error = Call(mixerGetLineControls_, MixerObject(mixer), &request,
                                    DWORD{MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL});
        // Cleared before the result is known, so a failed query answers an empty list and never
        // the previous line's controls. On success the list has exactly count entries, in winmm's
        // order.
        controls.clear();
        if (error == 0)
            for (const MIXERCONTROLA& record : records)
                controls.push_back({record.dwControlID, record.dwControlType});
        return error;
    }

    uint32_t GetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t& value) override {
        MIXERCONTROLDETAILS_BOOLEAN state{};
        MIXERCONTROLDETAILS details = BooleanDetails(controlId, state);
        const MMRESULT error = Call(mixerGetControlDetails_, MixerObject(mixer), &details,
                                    DWORD{MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE});
        // state starts zeroed, so a failed read answers 0, meaning not muted.
        value = static_cast<uint32_t>(state.fValue);
        return error;
    }

    uint32_t SetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t value) override {
        MIXERCONTROLDETAILS_BOOLEAN state{};
        // The mask bit becomes the control's boolean, with 1 meaning muted.
        state.fValue = static_cast<LONG>(value);
        MIXERCONTROLDETAILS details = BooleanDetails(controlId, state);
        return Call(mixerSetControlDetails_, MixerObject(mixer), &details,
                    DWORD{MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE});
    }

private:
    // These const pointers are set in declaration order when the single instance is built. Each
    // missing export leaves only its own method failing.
    decltype(waveOutGetDevCapsA)* const waveOutGetDevCaps_ = Winmm<decltype(waveOutGetDevCapsA)>("waveOutGetDevCapsA");
    decltype(waveOutGetVolume)* const waveOutGetVolume_ = Winmm<decltype(waveOutGetVolume)>("waveOutGetVolume");
    decltype(waveOutSetVolume)* const waveOutSetVolume_ = Winmm<decltype(waveOutSetVolume)>("waveOutSetVolume");
    decltype(mixerGetNumDevs)* const mixerGetNumDevs_ = Winmm<decltype(mixerGetNumDevs)>("mixerGetNumDevs");
    decltype(mixerGetDevCapsA)* const mixerGetDevCaps_ = Winmm<decltype(mixerGetDevCapsA)>("mixerGetDevCapsA");
    decltype(mixerOpen)* const mixerOpen_ = Winmm<decltype(mixerOpen)>("mixerOpen");
    decltype(mixerClose)* const mixerClose_ = Winmm<decltype(mixerClose)>("mixerClose");
    decltype(mixerGetLineInfoA)* const mixerGetLineInfo_ = Winmm<decltype(mixerGetLineInfoA)>("mixerGetLineInfoA");
    decltype(mixerGetLineControlsA)* const mixerGetLineControls_ =
        Winmm<decltype(mixerGetLineControlsA)>("mixerGetLineControlsA");
    decltype(mixerGetControlDetailsA)* const mixerGetControlDetails_ =
        Winmm<decltype(mixerGetControlDetailsA)>("mixerGetControlDetailsA");
    decltype(mixerSetControlDetails)* const mixerSetControlDetails_ =
        Winmm<decltype(mixerSetControlDetails)>("mixerSetControlDetails");
};

} // namespace

IWaveMixer& PlatformWaveMixer() {
    // A function-local static is built once, on the first call, and the winmm lookups happen then.
    // Initialisation is thread-safe under C++11, and every later call answers the same object.
    static WinWaveMixer mixer;
    return mixer;
}
