// The session run: password, run directory and instance suffix under the start-up mutex, extraction of the session,
// binding, launch and show, and the teardown on every way out.
#include "app/Main.h"

#include "app/TemporaryBase.h"
#include "base/Error.h"
#include "base/Handle_win.h"
#include "base/Path.h"
#include "base/ShellDelete_win.h"
#include "run/Cleanup.h"
#include "run/Run.h"

#include <shellapi.h>

#include <string>

namespace {

constexpr char kSession[] = "Session1";
constexpr char kRunDirName[] = "Bnd_Rt";
// Not beginning with a period, which the in-use test passes over.
constexpr char kRunDirClaimName[] = "~halvane.run";

// The directory part of a path, without a trailing backslash except for a drive root ("C:\").
std::string FolderOf(const std::string& path) {
    std::string directory(DirectoryOf(path));
    if (directory.size() > 3 && directory.back() == '\\')
        directory.pop_back();
    return directory;
}

// Another live run holds this index: its view exists under the index's name, whatever temporary base it uses.
bool MappingNameTaken(int32_t runIndex) {
    const UniqueKernelHandle existing(
        OpenFileMappingA(FILE_MAP_READ, FALSE, MappingName(InstanceSuffix(runIndex)).c_str()));
    return existing.valid();
}

// Opened without sharing and deleted on close, the claim makes IsTreeFree see the directory in use for as long as
// this process lives: a crashed run's claim goes with it, so its leftover is reclaimed by the next run.
HANDLE OpenRunDirectoryClaim(const std::string& runDir) {
    return CreateFileA((AppendBackslash(runDir) + kRunDirClaimName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

bool IsRealDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Chooses RunDir and RunIndex under the start-up mutex and creates the directory with this run's claim in it.
void ClaimRunDirectory(TfrmMain& host, RunState& run) {
    for (;;) {
        if (MappingNameTaken(host.RunIndex)) {
            host.RunDir = run.TemporaryBase + kRunDirName + std::to_string(++host.RunIndex);
            continue;
        }
        if (CreatePrivateDirectory(host.RunDir)) {
            // Swapped for a link at once: nothing of this run goes there, and nothing there is deleted.
            if (!IsRealDirectory(host.RunDir))
                throw Exception("Can't create dir " + host.RunDir);
            host.RunDirOwned = true;
            run.RunDirClaim = OpenRunDirectoryClaim(host.RunDir);
            if (run.RunDirClaim == INVALID_HANDLE_VALUE)
                throw Exception("Can't create dir " + host.RunDir);
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw Exception("Can't create dir " + host.RunDir);
        // Left over by a run that did not clean up, unless something in it is still in use.
        if (IsTreeFree(host.RunDir) && DeleteTreeQuietly(host.RunDir))
            continue;
        host.RunDir = run.TemporaryBase + kRunDirName + std::to_string(++host.RunIndex);
    }
}

} // namespace

void TfrmMain::RunSession() {
    SendMessageA(HostWnd, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconA(GetModuleHandleA(nullptr), "MAINICON")));
    if (!CheckPassword())
        return;

    RunState run;
    Mapping = nullptr;
    ProjectorProcess = nullptr;
    ProjectorThread = nullptr;
    ProjectorThreadId = 0;
    ProjectorWnd = nullptr;
    ProjectorEnded = false;
    ProjectorReady = false;
    ShowOver = false;
    RunDirOwned = false;
    run.PresenceAtom = GlobalAddAtomA(("aakq " + ExeName).c_str());

    try {
        SetCurrentDirectoryA(FolderOf(PlatformFileSystem().OwnExecutablePath()).c_str());

        Appender->UseOwnExecutable = true;
        Appender->OnExtractFile = [this](TVexExeAppender& sender, std::string& fileName, std::string& directory,
                                         bool& skip) { OnExtractEntry(sender, fileName, directory, skip); };
        switch (CurrentDir) {
        case 0:
            // A scan with every entry skipped tells whether the session has folders.
            SkipAllEntries = true;
            HasFolderEntries = false;
            Appender->Extract(kSession);
            SkipAllEntries = false;
            UseOwnDir = !HasFolderEntries;
            break;
        case 1:
            UseOwnDir = false;
            break;
        case 2:
            UseOwnDir = true;
            break;
        default:
            break;
        }

        run.TemporaryBase = TemporaryBase(*this);
        RunDir = run.TemporaryBase + kRunDirName;
        RunIndex = 0;
        run.StartupMutex = CreateMutexA(nullptr, FALSE, kRunnerMutexName);
        if (run.StartupMutex) {
            const DWORD waited = WaitForSingleObject(run.StartupMutex, kStartupMutexWaitMs);
            if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
                RunTeardown(*this, run);
                return;
            }
            run.StartupMutexOwned = true;
        }
        ClaimRunDirectory(*this, run);
        InstanceSuffix = ::InstanceSuffix(RunIndex);
        ReleaseStartupMutex(run);
        RunDir = AppendBackslash(RunDir);

        SkipAllEntries = false;
        Appender->DestDir = RunDir;
        ProjectorFile.clear();
        MidiFile.clear();
        HookLibraryPath.clear();
        ExtractedFiles.clear();
        ToolIniFiles.clear();
        CreatedSubdirs.clear();
        SatelliteFiles.clear();
        Appender->Extract(kSession);
        if (!HookLibraryPath.empty()) {
            InstallSatelliteTools();
            SetCursor(LoadCursorA(nullptr, IDC_WAIT));
            if (BindHookLibrary(*this, run) && LaunchProjector(*this, run))
                RunShowLoop(*this);
        }
    } catch (...) {
        RunTeardown(*this, run);
        throw;
    }
    RunTeardown(*this, run);
}
