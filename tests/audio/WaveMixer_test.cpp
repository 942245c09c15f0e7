// Wave volume and mixer mutes against a scripted wave mapper and scripted mixer devices: the volume capability
// rule, which lines and controls the walk visits, the bit of each control across devices, failures that skip only
// their part, and a silent run's save, mute and restore.
#include "audio/WaveMixer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Return codes the scripted mixer answers with; every method answers 0 for success, so each of
// these only has to be nonzero and distinct from the others.
constexpr uint32_t kMmSysErrError = 1;
constexpr uint32_t kMmSysErrInvalHandle = 5;
constexpr uint32_t kMmSysErrInvalParam = 11;
// Control types other than mute, which the mute walk must neither count nor write; their values
// are not decoded here.
constexpr uint32_t kControlVolume = 0x50030001;
constexpr uint32_t kControlOnOff = 0x20010001;
constexpr uint32_t kControlBoolean = 0x20010000;

// One mixer control. For a mute control, Value 1 reads as muted and 0 as unmuted. ReadFails makes
// GetControlValue fail and WriteFails makes SetControlValue fail after the write is recorded.
struct Control {
    uint32_t Type = kMixerControlTypeMute;
    uint32_t Value = 0;
    bool ReadFails = false;
    bool WriteFails = false;
};

// One source line. QueryFails fails GetSourceLine and ControlsFail fails GetLineControls; the
// controls themselves live in the device's map under these ids.
struct Source {
    uint32_t Target = kMixerLineTargetWaveOut;
    std::vector<uint32_t> ControlIds; // into the device's controls, in the line's order
    bool QueryFails = false;
    bool ControlsFail = false;
    std::optional<uint32_t> ClaimedControls; // a cControls that differs from the list, as a broken driver answers
};

// One destination line. QueryFails fails GetDestinationLine, so none of its sources is reachable.
struct Destination {
    uint32_t Target = kMixerLineTargetUndefined;
    std::vector<Source> Sources;
    bool QueryFails = false;
};

// One mixer device. CapsFail fails the destination count and OpenFails fails OpenMixer; either one
// hides every line and control of the device.
struct Device {
    std::map<uint32_t, Control> Controls;
    std::vector<Destination> Destinations;
    bool CapsFail = false;
    bool OpenFails = false;
};

// One SetControlValue call, recorded whether the write then failed or not, so expectations list
// attempts in visit order.
struct Write {
    uint32_t Device;
    uint32_t ControlId;
    uint32_t Value;
    bool operator==(const Write& other) const {
        return std::tie(Device, ControlId, Value) == std::tie(other.Device, other.ControlId, other.Value);
    }
};

void PrintTo(const Write& write, std::ostream* out) {
    *out << "{device " << write.Device << ", control " << write.ControlId << ", value " << write.Value << "}";
}

// gtest appends the returned name to each instantiated test, so every case's Name must be unique
// and made of letters, digits and underscores.
template <typename Case> std::string NameOf(const ::testing::TestParamInfo<Case>& info) {
    return info.param.Name;
}

// One device's lines: destination d has line id 0xFFFF0000 + d, its source s has (d + 1) * 0x100 + s.
uint32_t SourceLineId(uint32_t destination, uint32_t source) {
    // Destination 1, source 2 gives 0x202. The ids stay distinct only while a destination has
    // fewer than 256 sources, and they can never equal a destination id of the form 0xFFFF0000 +
    // d.
    return (destination + 1) * 0x100 + source;
}

// Answers as winmm would for the devices described, and fails the test on a call winmm would refuse as misuse: a
// handle that is not open, a line or control that does not exist, a control list asked with the wrong count.
class ScriptedWaveMixer : public IWaveMixer {
public:
    // Devices are indexed by their device id, from 0, in the order given.
    explicit ScriptedWaveMixer(std::vector<Device> devices = {}) : Devices(std::move(devices)) {}

    // With Support unset, the capability query fails, as in the CapabilityQueryFails case.
    uint32_t GetWaveMapperSupport(uint32_t& support) override {
        if (!Support)
            return kMmSysErrError;
        support = *Support;
        return 0;
    }
    // An unreadable volume answers an error and leaves volume untouched.
    uint32_t GetWaveMapperVolume(uint32_t& volume) override {
        if (!VolumeReadable)
            return kMmSysErrInvalHandle;
        volume = Volume;
        return 0;
    }
    // Every set is recorded and succeeds, so VolumesSet shows whether, and in what order, the code
    // under test wrote the volume.
    uint32_t SetWaveMapperVolume(uint32_t volume) override {
        VolumesSet.push_back(volume);
        Volume = volume;
        return 0;
    }

    uint32_t MixerDeviceCount() override { return static_cast<uint32_t>(Devices.size()); }

    // An id at or past MixerDeviceCount is misuse and fails the test, while CapsFail is an
    // ordinary failure the walk must tolerate.
    uint32_t GetMixerDestinationCount(uint32_t deviceId, uint32_t& destinations) override {
        if (deviceId >= Devices.size()) {
            ADD_FAILURE() << "caps of device " << deviceId;
            return kMmSysErrInvalParam;
        }
        if (Devices[deviceId].CapsFail)
            return kMmSysErrError;
        destinations = static_cast<uint32_t>(Devices[deviceId].Destinations.size());
        return 0;
    }

    // Open tracks the open devices. A second open of the same device fails the test, and
    // MixerMutes checks that the set is empty afterwards.
    uint32_t OpenMixer(uint32_t deviceId, uintptr_t& mixer) override {
        if (deviceId >= Devices.size()) {
            ADD_FAILURE() << "open of device " << deviceId;
            return kMmSysErrInvalParam;
        }
        if (Devices[deviceId].OpenFails)
            return kMmSysErrError;
        mixer = HandleOf(deviceId);
        if (!Open.insert(deviceId).second)
            ADD_FAILURE() << "device " << deviceId << " opened twice";
        return 0;
    }

    // DeviceOf fails the test on a handle that is not open, so closing twice or closing a
    // never-opened handle is caught here.
    uint32_t CloseMixer(uintptr_t mixer) override {
        const std::optional<uint32_t> device = DeviceOf(mixer);
        if (!device)
            return kMmSysErrInvalHandle;
        Open.erase(*device);
        return 0;
    }

    // A destination line reports its source count and no controls. Its id, 0xFFFF0000 +
    // destination, matches no source line, so passing it to GetLineControls fails the test.
    uint32_t GetDestinationLine(uintptr_t mixer, uint32_t destination, MixerLine& line) override {
        const std::optional<uint32_t> device = DeviceOf(mixer);
        if (!device)
            return kMmSysErrInvalHandle;
        if (destination >= Devices[*device].Destinations.size()) {
            ADD_FAILURE() << "destination " << destination << " of device " << *device;
            return kMmSysErrInvalParam;
        }
        const Destination& d = Devices[*device].Destinations[destination];
        if (d.QueryFails)
            return kMmSysErrError;
        line = {0xFFFF0000 + destination, static_cast<uint32_t>(d.Sources.size()), 0, d.Target};
        return 0;
    }

    // Both indexes must exist; asking past the counts reported earlier is misuse.
    uint32_t GetSourceLine(uintptr_t mixer, uint32_t destination, uint32_t source, MixerLine& line) override {
        const std::optional<uint32_t> device = DeviceOf(mixer);
        if (!device)
            return kMmSysErrInvalHandle;
        const std::vector<Destination>& destinations = Devices[*device].Destinations;
        if (destination >= destinations.size() || source >= destinations[destination].Sources.size()) {
            ADD_FAILURE() << "source " << source << " of destination " << destination << " of device " << *device;
            return kMmSysErrInvalParam;
        }
        const Source& s = destinations[destination].Sources[source];
        if (s.QueryFails)
            return kMmSysErrError;
        // ClaimedControls replaces the reported count but not the real list. A caller that asks
        // GetLineControls for the claimed count fails the test at the count check, so a line
        // claiming kMaxLineControls + 1 must be skipped without asking.
        const uint32_t controls = s.ClaimedControls.value_or(static_cast<uint32_t>(s.ControlIds.size()));
        line = {SourceLineId(destination, source), 0, controls, s.Target};
        return 0;
    }

    // The count must equal the line's real list size exactly, as winmm requires the caller to pass
    // the cControls it was given.
    uint32_t GetLineControls(uintptr_t mixer, uint32_t lineId, uint32_t count,
                             std::vector<MixerControl>& controls) override {
        const std::optional<uint32_t> device = DeviceOf(mixer);
        if (!device)
            return kMmSysErrInvalHandle;
        const Source* source = FindSource(*device, lineId);
        if (source == nullptr || count != source->ControlIds.size()) {
            ADD_FAILURE() << "controls of line " << lineId << " of device " << *device << ", count " << count;
            return kMmSysErrInvalParam;
        }
        if (source->ControlsFail)
            return kMmSysErrError;
        // Cleared first so nothing a caller left in the vector is taken for this line's controls.
        controls.clear();
        for (uint32_t id : source->ControlIds)
            controls.push_back({id, Devices[*device].Controls.at(id).Type});
        return 0;
    }

    // An unknown handle or control id has already failed the test inside FindControl; the error
    // code only stops the call.
    uint32_t GetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t& value) override {
        Control* control = FindControl(mixer, controlId);
        if (control == nullptr)
            return kMmSysErrInvalHandle;
        if (control->ReadFails) {
            value = 1; // what a failed call leaves behind must not count
            return kMmSysErrError;
        }
        value = control->Value;
        return 0;
    }

    uint32_t SetControlValue(uintptr_t mixer, uint32_t controlId, uint32_t value) override {
        Control* control = FindControl(mixer, controlId);
        if (control == nullptr)
            return kMmSysErrInvalHandle;
        // Recorded before WriteFails is checked, so a failing write still shows up in Writes, as
        // control 5 of device 2 does in FailedQueriesSkipOnlyTheirPart.
        Writes.push_back({*DeviceOf(mixer), controlId, value});
        if (control->WriteFails)
            return kMmSysErrError;
        control->Value = value;
        return 0;
    }

    // The value of every control, by device and id.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> States() const {
        // Used by SilentRun as a snapshot before the run, compared whole after the restore.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> states;
        for (uint32_t d = 0; d < Devices.size(); ++d)
            for (const auto& [id, control] : Devices[d].Controls)
                states[{d, id}] = control.Value;
        return states;
    }

    std::vector<Device> Devices;
    // Volume support is on by default, and the volume is readable, so a default mixer lets the
    // volume be read and set.
    std::optional<uint32_t> Support = kWaveCapsVolume;
    bool VolumeReadable = true;
    uint32_t Volume = 0;
    std::vector<uint32_t> VolumesSet;
    std::vector<Write> Writes;
    // Ids of the devices currently open, filled by OpenMixer and emptied by CloseMixer.
    std::set<uint32_t> Open;

private:
    // Handles never equal device ids, so a device id passed where the handle belongs is caught.
    static uintptr_t HandleOf(uint32_t deviceId) { return 0xC000 + deviceId * 0x10; }

    // Only open devices are searched, so a handle stays valid just between its open and its close.
    // For example, 0xC020 maps to device 2 only while device 2 is open.
    std::optional<uint32_t> DeviceOf(uintptr_t mixer) {
        for (uint32_t device : Open)
            if (HandleOf(device) == mixer)
                return device;
        ADD_FAILURE() << "handle " << mixer << " is not open";
        return std::nullopt;
    }

    // Inverts SourceLineId by trying every destination and source of the device; nullptr for any
    // other id, including destination ids.
    const Source* FindSource(uint32_t device, uint32_t lineId) const {
        const std::vector<Destination>& destinations = Devices[device].Destinations;
        for (uint32_t d = 0; d < destinations.size(); ++d)
            for (uint32_t s = 0; s < destinations[d].Sources.size(); ++s)
                if (SourceLineId(d, s) == lineId)
                    return &destinations[d].Sources[s];
        return nullptr;
    }

    // Resolves the handle and the control id together; each failure has already failed the test
    // before nullptr is returned.
    Control* FindControl(uintptr_t mixer, uint32_t controlId) {
        const std::optional<uint32_t> device = DeviceOf(mixer);
        if (!device)
            return nullptr;
        auto found = Devices[*device].Controls.find(controlId);
        if (found == Devices[*device].Controls.end()) {
            ADD_FAILURE() << "control " << controlId << " of device " << *device;
            return nullptr;
        }
        return &found->second;
    }
};

// Builders for the test devices: Muted and Unmuted give mute controls, and Other gives a control
// of another type set to 1.
Control Of(uint32_t type, uint32_t value) {
    Control control;
    control.Type = type;
    control.Value = value;
    return control;
}
Control Muted() {
    return Of(kMixerControlTypeMute, 1);
}
Control Unmuted() {
    return Of(kMixerControlTypeMute, 0);
}
Control Other(uint32_t type) {
    return Of(type, 1);
}
Source Line(uint32_t target, std::vector<uint32_t> controlIds) {
    Source source;
    source.Target = target;
    source.ControlIds = std::move(controlIds);
    return source;
}
Destination Dest(uint32_t target, std::vector<Source> sources) {
    Destination destination;
    destination.Target = target;
    destination.Sources = std::move(sources);
    return destination;
}

// A device with one destination of target type undefined and one wave-output source holding the given controls.
Device OneLine(std::map<uint32_t, Control> controls) {
    Device device;
    device.Controls = controls;
    Source source = Line(kMixerLineTargetWaveOut, {});
    // std::map iterates in ascending key order, so the line lists its controls by ascending id,
    // and expected writes follow that order.
    for (const auto& entry : controls)
        source.ControlIds.push_back(entry.first);
    device.Destinations = {Dest(kMixerLineTargetUndefined, {source})};
    return device;
}

// --- Wave volume ---

struct VolumeCase {
    const char* Name;
    std::optional<uint32_t> Support; // none: the capability query fails
    bool Readable;
    uint32_t ExpectedVolume; // what GetWaveVolume and SetWaveVolume answer
    bool ExpectSet;
};

void PrintTo(const VolumeCase& c, std::ostream* out) {
    *out << c.Name;
}

// Each VolumeCase is run once through GetWaveVolume and once through SetWaveVolume.
class WaveVolume : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(WaveVolume, IsReadAndSetOnlyWithVolumeSupportAndAReadableVolume) {
    const VolumeCase& c = GetParam();
    ScriptedWaveMixer mixer;
    mixer.Support = c.Support;
    mixer.VolumeReadable = c.Readable;
    // A volume unlike both 0 and the value set, so that an answer of 0 can only mean the volume
    // was refused.
    mixer.Volume = 0x8000C000;

    EXPECT_EQ(GetWaveVolume(mixer), c.ExpectedVolume);
    // Reading the volume must never write it.
    EXPECT_TRUE(mixer.VolumesSet.empty());
    // SetWaveVolume answers the volume it replaces: 0x8000C000, not the new 0x00110022. When the
    // volume is refused, it answers 0 and writes nothing.
    EXPECT_EQ(SetWaveVolume(0x00110022, mixer), c.ExpectedVolume);
    EXPECT_EQ(mixer.VolumesSet, c.ExpectSet ? std::vector<uint32_t>{0x00110022} : std::vector<uint32_t>{});
}

// WAVECAPS_PITCH 1, PLAYBACKRATE 2, LRVOLUME 8, SYNC 0x10, SAMPLEACCURATE 0x20.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaveVolume,
    ::testing::Values(VolumeCase{"VolumeAmongOtherCapabilities", 0x1 | kWaveCapsVolume | 0x8, true, 0x8000C000, true},
                      VolumeCase{"VolumeAlone", kWaveCapsVolume, true, 0x8000C000, true},
                      VolumeCase{"CapabilityQueryFails", std::nullopt, true, 0, false},
                      VolumeCase{"EveryCapabilityButVolume", 0x1 | 0x2 | 0x8 | 0x10 | 0x20, true, 0, false},
                      VolumeCase{"VolumeUnreadableAsWinesMapperAnswers", kWaveCapsVolume, false, 0, false}),
    NameOf<VolumeCase>);

// --- Mixer mutes ---

struct MuteCase {
    const char* Name;
    std::vector<Device> Devices;
    uint32_t Mask;
    bool Apply;
    uint32_t ExpectedResult;
    // Mask bit k is the value written to the k-th mute control visited, and ExpectedResult bit k
    // is set when that control read as muted before the write.
    std::vector<Write> ExpectedWrites; // in the order the controls are visited
};

void PrintTo(const MuteCase& c, std::ostream* out) {
    *out << c.Name;
}

class MixerMutes : public ::testing::TestWithParam<MuteCase> {};

TEST_P(MixerMutes, VisitsEachWaveOutputMuteControlOnceWithItsBit) {
    const MuteCase& c = GetParam();
    ScriptedWaveMixer mixer(c.Devices);
    // The walk is run once, with the case's mask and apply flag, against a fresh scripted mixer.
    EXPECT_EQ(ExchangeMixerMutes(c.Mask, c.Apply, mixer), c.ExpectedResult);
    EXPECT_EQ(mixer.Writes, c.ExpectedWrites);
    EXPECT_TRUE(mixer.Open.empty()) << "every opened device is closed";
    EXPECT_TRUE(mixer.VolumesSet.empty());
}

// The walk visits only the undefined, wave-out and aux destinations, in that order, giving their
// controls 10, 11 and 15 bits 0, 1 and 2. Mask 0b010 writes 0, 1 and 0, and the states 1, 0, 1
// give 0b101.
Device TargetTypes() {
    // Destinations of every target type, each with one wave-output source holding one mute control whose id is
    // 10 + the destination's target type; those of undefined and aux are muted, that of wave-out is not.
    Device device;
    for (uint32_t target : {kMixerLineTargetUndefined, kMixerLineTargetWaveOut, kMixerLineTargetWaveIn,
                            kMixerLineTargetMidiOut, kMixerLineTargetMidiIn, kMixerLineTargetAux}) {
        device.Controls[10 + target] = target == kMixerLineTargetWaveOut ? Unmuted() : Muted();
        device.Destinations.push_back(Dest(target, {Line(kMixerLineTargetWaveOut, {10 + target})}));
    }
    return device;
}

// Only the two wave-out sources are visited: 21 takes bit 0 and 24 takes bit 1. Mask 0b01 writes 1
// and then 0, and the states 0 and 1 give 0b10.
Device SourceTypes() {
    // One destination whose sources have the target types undefined, wave-out, wave-in, aux, wave-out, holding
    // controls 20 to 24.
    Device device;
    Destination destination = Dest(kMixerLineTargetUndefined, {});
    uint32_t id = 20;
    for (uint32_t target : {kMixerLineTargetUndefined, kMixerLineTargetWaveOut, kMixerLineTargetWaveIn,
                            kMixerLineTargetAux, kMixerLineTargetWaveOut}) {
        device.Controls[id] = Muted();
        destination.Sources.push_back(Line(target, {id++}));
    }
    // Set after the loop so that exactly one wave-out source reads unmuted and the two bits
    // differ.
    device.Controls[21] = Unmuted();
    device.Destinations = {destination};
    return device;
}

// Only controls 1 and 5 take bits, 0 and 1. Both get 1 from mask 0b11, and the states 0 and 1 give
// 0b10, so the other types neither use bits nor get writes.
Device ControlTypes() {
    // The other on/off control types and a volume, all set, between two mute controls.
    Device device = OneLine({{1, Unmuted()},
                             {2, Other(kControlVolume)},
                             {3, Other(kControlOnOff)},
                             {4, Other(kControlBoolean)},
                             {5, Muted()}});
    return device;
}

// Control 7 is seen again after 8 in the second destination, and that repeat takes no bit. Run on
// SharedControl(1) and then SharedControl(0), device 0 gives 7 bit 0 and 8 bit 1, and device 1
// gives them bits 2 and 3. Mask 0b1001 writes 1, 0, 0, 1, and the states 1, 1, 0, 1 give 0b1011.
Device SharedControl(uint32_t stateOf7) {
    // Control 7 is reachable from both wave-out destinations; control 8 only from the second.
    Device device;
    device.Controls = {{7, Of(kMixerControlTypeMute, stateOf7)}, {8, Muted()}};
    device.Destinations = {Dest(kMixerLineTargetWaveOut, {Line(kMixerLineTargetWaveOut, {7})}),
                           Dest(kMixerLineTargetAux, {Line(kMixerLineTargetWaveOut, {8, 7})})};
    return device;
}

// Two devices of 20 muted controls each: 40 mute controls, 8 more than a 32-bit mask has bits.
std::vector<Device> ThirtyTwoPlusEight() {
    std::map<uint32_t, Control> first, second;
    for (uint32_t id = 0; id < 20; ++id) {
        first[id] = Muted();
        second[id] = Muted();
    }
    return {OneLine(first), OneLine(second)};
}

std::vector<Write> WritesOfThirtyTwoPlusEight() {
    std::vector<Write> writes;
    for (uint32_t k = 0; k < 40; ++k)
        writes.push_back({k / 20, k % 20, k < 32 ? 1u : 0u});
    return writes;
}

// Devices 0 and 1 fail before any line is read and take no bits. In device 2, only controls 5 and
// 6 are reached: 5 takes bit 0 even though its read fails, and its state counts as 0. Control 6
// takes bit 1, and device 3's control 1 takes bit 2. Mask 0b1011 writes 1, 1, 0, and the result is
// 0b010.
std::vector<Device> Failures() {
    Device capsFail = OneLine({{1, Muted()}});
    capsFail.CapsFail = true;
    Device openFails = OneLine({{1, Muted()}});
    openFails.OpenFails = true;

    // Destination 0 fails; destination 1's sources: the query fails, the control list fails, the control list is
    // implausibly long, then one whose first control cannot be read or written and whose second is muted.
    Device partial;
    partial.Controls = {{1, Muted()}, {2, Muted()}, {3, Muted()}, {4, Muted()}, {5, Muted()}, {6, Muted()}};
    partial.Controls[5].ReadFails = true;
    partial.Controls[5].WriteFails = true;
    Source queryFails = Line(kMixerLineTargetWaveOut, {2});
    queryFails.QueryFails = true;
    Source controlsFail = Line(kMixerLineTargetWaveOut, {3});
    controlsFail.ControlsFail = true;
    Source tooLong = Line(kMixerLineTargetWaveOut, {4});
    // A claim past kMaxLineControls, while the real list holds one control, so asking for the
    // claimed count would fail the test.
    tooLong.ClaimedControls = kMaxLineControls + 1;
    partial.Destinations = {
        Dest(kMixerLineTargetUndefined, {Line(kMixerLineTargetWaveOut, {1})}),
        Dest(kMixerLineTargetUndefined, {queryFails, controlsFail, tooLong, Line(kMixerLineTargetWaveOut, {5, 6})})};
    // Control 1 sits only under this failing destination, so it must never be read or written.
    partial.Destinations[0].QueryFails = true;

    // An unmuted device after the failures shows that the walk goes on and still numbers its bits
    // from where it stopped.
    Device last = OneLine({{1, Unmuted()}});
    return {capsFail, openFails, partial, last};
}

// In MaskBitsRunOnAcrossDevices, device 1's controls take bits 2 to 4 after device 0's bits 0 and
// 1. The states 1, 0, 0, 0, 1 give 0b10001, and mask 0b10110 writes 0, 1, 1, 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixerMutes,
    ::testing::Values(
        MuteCase{"NoMixerDevices", {}, 0xFFFFFFFF, true, 0, {}},
        MuteCase{"TwoDevicesFirstMutedSameIdOnEach",
                 {OneLine({{10, Muted()}}), OneLine({{10, Unmuted()}})},
                 0xFFFFFFFF,
                 true,
                 0x1,
                 {{0, 10, 1}, {1, 10, 1}}},
        MuteCase{"DestinationsOfUndefinedWaveOutAndAuxOnly",
                 {TargetTypes()},
                 0b010,
                 true,
                 0b101,
                 {{0, 10, 0}, {0, 11, 1}, {0, 15, 0}}},
        MuteCase{"WaveOutSourcesOnly", {SourceTypes()}, 0b01, true, 0b10, {{0, 21, 1}, {0, 24, 0}}},
        MuteCase{"MuteControlsOnly", {ControlTypes()}, 0b11, true, 0b10, {{0, 1, 1}, {0, 5, 1}}},
        MuteCase{"ControlOnTwoDestinationsOnceAndAgainOnTheNextDevice",
                 {SharedControl(1), SharedControl(0)},
                 0b1001,
                 true,
                 0b1011,
                 {{0, 7, 1}, {0, 8, 0}, {1, 7, 0}, {1, 8, 1}}},
        MuteCase{"MaskBitsRunOnAcrossDevices",
                 {OneLine({{1, Muted()}, {2, Unmuted()}}), OneLine({{1, Unmuted()}, {2, Unmuted()}, {3, Muted()}})},
                 0b10110,
                 true,
                 0b10001,
                 {{0, 1, 0}, {0, 2, 1}, {1, 1, 1}, {1, 2, 0}, {1, 3, 1}}},
        MuteCase{"ControlsBeyondTheThirtySecondHaveNoBitAndGetZero", ThirtyTwoPlusEight(), 0xFFFFFFFF, true, 0xFFFFFFFF,
                 WritesOfThirtyTwoPlusEight()},
        MuteCase{"WithoutApplyNothingIsWritten",
                 {OneLine({{1, Muted()}, {2, Unmuted()}, {3, Muted()}})},
                 0xFFFFFFFF,
                 false,
                 0b101,
                 {}},
        MuteCase{"FailedQueriesSkipOnlyTheirPart", Failures(), 0b1011, true, 0b010, {{2, 5, 1}, {2, 6, 1}, {3, 1, 0}}}),
    NameOf<MuteCase>);

// --- A silent run ---

struct RunCase {
    const char* Name;
    std::vector<Device> Devices;
    bool VolumeSupport;
    uint32_t ExpectedSavedMask;
    std::vector<uint32_t> ExpectedVolumesSet;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.Name;
}

// Each RunCase saves, mutes, checks, restores and checks again on one scripted mixer.
class SilentRun : public ::testing::TestWithParam<RunCase> {};

// The run's calls: save and mute before the projector runs, restore at the end.
TEST_P(SilentRun, MutesEverythingDuringTheShowAndPutsItBackAfter) {
    const RunCase& c = GetParam();
    ScriptedWaveMixer mixer(c.Devices);
    // A support value of 0 has every capability bit clear, so the volume is neither read nor set.
    mixer.Support = c.VolumeSupport ? kWaveCapsVolume : 0;
    mixer.Volume = 0xA000B000;
    // Taken before anything is written, so the restore can be checked control by control.
    const auto before = mixer.States();

    // The volume and mutes are read first, the all-ones mask then mutes every mute control, and
    // the volume is set to 0 last.
    const uint32_t savedVolume = GetWaveVolume(mixer);
    const uint32_t savedMask = ExchangeMixerMutes(0xFFFFFFFF, true, mixer);
    SetWaveVolume(0, mixer);
    EXPECT_EQ(savedMask, c.ExpectedSavedMask);
    for (const auto& [key, value] : mixer.States()) {
        const Control& control = mixer.Devices[key.first].Controls.at(key.second);
        // Only mute controls may change during the show; the volume control of MixedDevices must
        // keep its value.
        if (control.Type == kMixerControlTypeMute)
            EXPECT_EQ(value, 1u) << "during the show, control " << key.second << " of device " << key.first;
        else
            EXPECT_EQ(value, before.at(key)) << "non-mute control " << key.second << " of device " << key.first;
    }

    // Writing the saved mask back gives each control its own earlier bit, so every control returns
    // to its earlier state.
    ExchangeMixerMutes(savedMask, true, mixer);
    SetWaveVolume(savedVolume, mixer);
    EXPECT_EQ(mixer.States(), before);
    // This holds in both ways: restored when supported, never written when not.
    EXPECT_EQ(mixer.Volume, 0xA000B000);
    EXPECT_EQ(mixer.VolumesSet, c.ExpectedVolumesSet);
}

// The saved bits run 1, 0 for device 0's controls 1 and 2, then 0, 1 for controls 7 and 8, then 0,
// 1 for controls 4 and 5, giving 0b101001. Control 3, a volume control, takes no bit.
std::vector<Device> MixedDevices() {
    return {OneLine({{1, Muted()}, {2, Unmuted()}, {3, Other(kControlVolume)}}), SharedControl(0),
            OneLine({{4, Unmuted()}, {5, Muted()}})};
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentRun,
                         ::testing::Values(RunCase{"MixedDevices", MixedDevices(), true, 0b101001, {0, 0xA000B000}},
                                           RunCase{"NoMixerOnlyTheVolume", {}, true, 0, {0, 0xA000B000}},
                                           RunCase{
                                               "NoVolumeSupportOnlyTheMixers", MixedDevices(), false, 0b101001, {}}),
                         NameOf<RunCase>);

} // namespace
