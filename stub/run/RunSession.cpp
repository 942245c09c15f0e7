// The session run: password, run directory and instance suffix under the start-up mutex, extraction of the session,
// binding, launch and show, and the teardown on every way out.
#include "app/Main.h"

#include "app/Error.h"
#include "run/Cleanup.h"
#include "run/Run.h"

#include <shellapi.h>

#include <string>

namespace {

constexpr char kSession[] = "Session1";
constexpr char kRunDirName[] = "Bnd_Rt";
constexpr DWORD kStartupMutexWaitMs = 5555;

// The directory part of a path, without a trailing backslash except for a drive root ("C:\").
std::string DirectoryOf(const std::string& path) {
    std::string directory = path.substr(0, path.find_last_of('\\') + 1);
    if (directory.size() > 3 && directory.back() == '\\')
        directory.pop_back();
    return directory;
}

bool ShellDelete(const std::string& path, FILEOP_FLAGS flags) {
    std::string from = path;
    from.push_back('\0'); // the list ends with a second NUL
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = flags;
    return SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted;
}

} // namespace

bool DeleteTreeQuietly(const std::string& path) {
    return ShellDelete(path, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI);
}

bool RecycleTreeQuietly(const std::string& path) {
    return ShellDelete(path, FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_ALLOWUNDO);
}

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
    run.PresenceAtom = GlobalAddAtomA(("aakq " + ExeName).c_str());

    try {
        SetCurrentDirectoryA(DirectoryOf(PlatformFileSystem().OwnExecutablePath()).c_str());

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
        }
        for (;;) {
            if (CreateDirectoryA(RunDir.c_str(), nullptr))
                break;
            if (GetLastError() != ERROR_ALREADY_EXISTS)
                throw Exception("Can't create dir " + RunDir);
            // Left over by a run that did not clean up, unless something in it is still in use.
            if (IsTreeFree(RunDir) && DeleteTreeQuietly(RunDir))
                continue;
            ++RunIndex;
            RunDir = run.TemporaryBase + kRunDirName + std::to_string(RunIndex);
        }
        InstanceSuffix = ::InstanceSuffix(RunIndex);
        if (run.StartupMutex) {
            // Released before it is closed, so that a stub waiting for it goes on at once.
            ReleaseMutex(run.StartupMutex);
            CloseHandle(run.StartupMutex);
            run.StartupMutex = nullptr;
        }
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
