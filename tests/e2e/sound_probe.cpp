// The stub's pass, as halvane.exe runs it, with the host's wave mixer replaced by the model sound system that the
// starting test shares with it (SoundProbe.h). Exit code 3 when that memory does not exist.
#include "SoundProbe.h"
#include "app/Main.h"
#include "base/Error.h"

namespace {

SoundProbeBlock* g_Block = nullptr;

// Asks for one more message when the run has muted the sound, for a test that wants an error raised then.
class ProbeMixer : public ModelMixer {
public:
    using ModelMixer::ModelMixer;
    uint32_t SetWaveMapperVolume(uint32_t volume) override {
        const uint32_t result = ModelMixer::SetWaveMapperVolume(volume);
        if (g_Block->RaiseAfterMute && g_HostObject)
            PostMessageA(g_HostObject->HostWnd, WM_NULL, 0, 0);
        return result;
    }
};

// Sits in the filter slot until the show loop takes it over: gives the host its mixer before the run starts, and
// raises the requested error once the sound is muted.
void Filter(void* context, MSG& message, bool& handled) {
    if (message.message == WM_HOST_START && g_HostObject)
        g_HostObject->WaveMixer = static_cast<IWaveMixer*>(context);
    if (g_Block->RaiseAfterMute && g_Block->Mixer.Writes > 0) {
        g_Block->RaiseAfterMute = 0;
        handled = true;
        throw Exception("raised after the mute");
    }
}

} // namespace

int main() {
    HANDLE memory = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kSoundProbeMemory);
    if (!memory)
        return 3;
    g_Block = static_cast<SoundProbeBlock*>(MapViewOfFile(memory, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SoundProbeBlock)));
    if (!g_Block)
        return 3;
    ProbeMixer mixer(g_Block->Mixer);
    ComputeOsFlags();
    g_MessageFilter = {Filter, &mixer};
    g_RestartFlag = false;
    g_QuitFlag = false;
    RunPass();
    UnmapViewOfFile(g_Block);
    CloseHandle(memory);
    return 0;
}
