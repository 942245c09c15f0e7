// The end of every run that passed the password: the close broadcast, the release of what the run holds, and the
// deletion of everything it extracted, the run directory last.
#include "app/Main.h"

#include "audio/WaveMixer.h"
#include "audio/mplayer.h"
#include "base/Error.h"
#include "base/Path.h"
#include "base/ShellDelete_win.h"
#include "run/Run.h"

#include <exception>
#include <optional>
#include <string>

namespace {

constexpr DWORD kRunDirRemovalMs = 1111;

// The teardown raises nothing: an error of a handler that runs in one of its drains is held while the teardown goes
// on, so that the sound is restored and every file deleted, and then handed to the pump, which shows it once the
// run is over. A run that ends for an error of its own shows that one instead.
class Drains {
public:
    void operator()() {
        try {
            DrainMessages();
        } catch (const std::exception& error) {
            if (!first_)
                first_ = error.what();
        }
    }
    void HandOver() const {
        if (first_ && !std::current_exception())
            ReportHandlerError(Exception(*first_));
    }

private:
    std::optional<std::string> first_;
};

void StopMidi(TfrmMain& host, Drains& drain) {
    if (host.MidiFile.empty())
        return;
    host.Midi.Value = true; // so the notification of the stop starts no new play
    if (host.MidiPlayer) {
        try {
            if (host.MidiPlayer->GetMode() == MciMode::Playing)
                host.MidiPlayer->Stop();
            drain();
            host.MidiPlayer->Close();
            drain();
        } catch (const std::exception&) {
        }
    }
    DeleteFileA(host.InRunDirectory(host.MidiFile).c_str());
}

void Unhook(RunState& run, Drains& drain) {
    if (run.KeyboardHook)
        UnhookWindowsHookEx(run.KeyboardHook);
    if (run.MouseHook)
        UnhookWindowsHookEx(run.MouseHook);
    if (run.CbtHook) {
        for (;;) {
            const bool done = UnhookWindowsHookEx(run.CbtHook) != FALSE;
            if (!done)
                MessageBeep(0);
            drain();
            if (done)
                break;
        }
    }
    if (run.GetMessageHook)
        UnhookWindowsHookEx(run.GetMessageHook);
    if (run.HookLibrary)
        FreeLibrary(run.HookLibrary);
}

void RemoveDirectoryTree(const std::string& runDir);

void DeleteHookLibrary(const TfrmMain& host, Drains& drain) {
    if (host.HookLibraryPath.empty())
        return;
    const std::string path = host.InRunDirectory(host.HookLibraryPath);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (DeleteFileA(path.c_str()))
            return;
        if (attempt < 3)
            Sleep(555);
        else
            MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        drain();
    }
}

// Removes the run directory while holding the start-up mutex, so that no stub starting meanwhile takes the
// directory for a leftover and begins its own run in it while this one deletes it.
void RemoveRunDirectory(const TfrmMain& host, RunState& run) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, kRunnerMutexName);
    const DWORD waited = mutex ? WaitForSingleObject(mutex, kStartupMutexWaitMs) : WAIT_FAILED;
    if (run.RunDirClaim != INVALID_HANDLE_VALUE)
        CloseHandle(run.RunDirClaim);
    run.RunDirClaim = INVALID_HANDLE_VALUE;
    DeleteTreeQuietly(AppendBackslash(host.RunDir) + "*.dat");
    RemoveDirectoryTree(host.RunDir);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        ReleaseMutex(mutex);
    if (mutex)
        CloseHandle(mutex);
}

void RemoveDirectoryTree(const std::string& runDir) {
    std::string directory = runDir;
    if (!directory.empty() && directory.back() == '\\')
        directory.pop_back();
    if (directory.empty() || RemoveDirectoryA(directory.c_str()))
        return;
    const DWORD start = GetTickCount();
    for (;;) {
        if (DeleteTreeQuietly(directory))
            return;
        Sleep(111);
        const DWORD now = GetTickCount();
        // An absolute difference, as the tick count may wrap.
        const DWORD elapsed = now >= start ? now - start : start - now;
        if (elapsed > kRunDirRemovalMs)
            break;
    }
    RecycleTreeQuietly(directory);
}

} // namespace

std::string TfrmMain::InRunDirectory(const std::string& name) const {
    // A bare name (before the launch made it a full path) refers to the run directory.
    return name.find('\\') == std::string::npos ? RunDir + name : name;
}

void ReleaseStartupMutex(RunState& run) {
    if (!run.StartupMutex)
        return;
    // Released before it is closed, so that a stub waiting for it goes on at once.
    if (run.StartupMutexOwned)
        ReleaseMutex(run.StartupMutex);
    CloseHandle(run.StartupMutex);
    run.StartupMutex = nullptr;
    run.StartupMutexOwned = false;
}

void RunTeardown(TfrmMain& host, RunState& run) {
    Drains drain;
    // The show is over for the viewer at once, whatever the clean-up below takes.
    ShowWindow(host.HostWnd, SW_HIDE);
    host.ShowOver = true;
    host.RunnerSvrMsg = 0;
    PostMessageA(HWND_BROADCAST, host.CloseMsg, reinterpret_cast<WPARAM>(host.HostWnd),
                 GlobalAddAtomA(host.ExeName.c_str()));
    if (run.PresenceAtom)
        GlobalDeleteAtom(run.PresenceAtom);
    ReleaseStartupMutex(run);
    if (host.ProjectorThreadId)
        AttachThreadInput(GetCurrentThreadId(), host.ProjectorThreadId, FALSE);

    StopMidi(host, drain);
    if (!host.ProjectorFile.empty())
        DeleteFileA((host.RunDir + host.ProjectorFile).c_str());
    for (const std::string& file : host.ExtractedFiles) {
        drain();
        DeleteFileA(file.c_str());
    }
    if (run.AudioSaved) {
        ExchangeMixerMutes(run.SavedMixerMutes, true, *host.WaveMixer);
        SetWaveVolume(run.SavedWaveVolume, *host.WaveMixer);
    }

    if (host.ProjectorThread)
        CloseHandle(host.ProjectorThread);
    if (host.ProjectorProcess)
        CloseHandle(host.ProjectorProcess);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    g_MessageFilter = {};
    Unhook(run, drain);

    if (host.Mapping) {
        // Cleared first, so the hook library inside the projector stops using them before the view goes.
        host.Mapping->ProjectorProcessId = 0;
        host.Mapping->ProjectorWnd = 0;
        host.Mapping->HostWnd = 0;
        host.Mapping->HostWndCopy = 0;
        host.Mapping->NotKeyInteraction = 0;
        Sleep(111);
        // Cleared with the release: handlers still run in the drains below and in the pump's error box.
        SharedMapping* view = host.Mapping;
        host.Mapping = nullptr;
        UnmapViewOfFile(view);
    }
    if (run.MappingHandle)
        CloseHandle(run.MappingHandle);

    PostMessageA(host.HostWnd, WM_CLOSE, 0, 0);
    drain();
    host.DeleteToolFiles();
    drain();
    host.RemoveCreatedSubdirs();
    drain();

    // A run that ended before it created its own directory has nothing there to delete: a directory of that name
    // may be another show's.
    if (host.RunDirOwned) {
        DeleteHookLibrary(host, drain);
        RemoveRunDirectory(host, run);
    }
    drain.HandOver();
}
