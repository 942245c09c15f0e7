// State of one session run that lives only while RunSession does, shared by its phases and its teardown.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class TfrmMain;

// How long a run waits for the start-up mutex, at start and for the removal of its directory.
constexpr DWORD kStartupMutexWaitMs = 5555;

struct RunState {
    ATOM PresenceAtom = 0;
    HANDLE StartupMutex = nullptr;
    bool StartupMutexOwned = false;
    // Held from the creation of the run directory until its removal; see ClaimRunDirectory.
    HANDLE RunDirClaim = INVALID_HANDLE_VALUE;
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

// Releases the start-up mutex if this run owns it, and closes it.
void ReleaseStartupMutex(RunState& run);

// Creates a directory that only the current user, SYSTEM and the administrators may open, so another local user
// cannot swap what the run extracts into it; where the system has no access control, a plain directory. False with
// the system's error when it cannot be created.
bool CreatePrivateDirectory(const std::string& path);

// A new private directory for the settings pass under base, named after this process; its path with a trailing
// backslash. Raises "Can't create dir " when none can be made.
std::string CreateSettingsDirectory(const std::string& base);

// Ends a run: tells other stubs, releases what the run holds and deletes what it extracted, in that order.
void RunTeardown(TfrmMain& host, RunState& run);

// Creates the directory and every missing parent, passing over failures.
void CreateDirectoryPath(const std::string& path);

// The run's phases after the extraction; each returns false when the run must end.
bool BindHookLibrary(TfrmMain& host, RunState& run);
bool LaunchProjector(TfrmMain& host, RunState& run);
void RunShowLoop(TfrmMain& host);

// Whether the file behind held and the file at other hold the same bytes; a file that cannot be read counts as
// empty.
bool FilesEqual(HANDLE held, const std::string& other);
