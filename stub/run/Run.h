// State of one session run that lives only while RunSession does, shared by its phases and its teardown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class TfrmMain;

struct RunState {
    ATOM PresenceAtom = 0;
    HANDLE StartupMutex = nullptr;
    std::string TemporaryBase;
    HMODULE HookLibrary = nullptr;
    HHOOK KeyboardHook = nullptr;
    HHOOK GetMessageHook = nullptr;
    HHOOK CbtHook = nullptr;
    HHOOK MouseHook = nullptr;
    HANDLE MappingHandle = nullptr;
    // Saved before a show that mutes the sound, put back by the teardown.
    bool AudioSaved = false;
    uint32_t SavedWaveVolume = 0;
    uint32_t SavedMixerMutes = 0;
};

// Shell deletes of a file, pattern or directory tree without any user interface (FOF_SILENT, FOF_NOCONFIRMATION,
// FOF_NOERRORUI); the second sends it to the recycle bin instead.
bool DeleteTreeQuietly(const std::string& path);
bool RecycleTreeQuietly(const std::string& path);

// The run's phases after the extraction; each returns false when the run must end.
bool BindHookLibrary(TfrmMain& host, RunState& run);
bool LaunchProjector(TfrmMain& host, RunState& run);
void RunShowLoop(TfrmMain& host);

// Whether both files hold the same bytes; a file that cannot be read counts as empty.
bool FilesEqual(const std::string& a, const std::string& b);
