// Starting the projector far off-screen with the environment of the show, and capturing its main window.
#include "app/Main.h"

#include "audio/WaveMixer.h"
#include "base/Handle_win.h"
#include "base/SystemLibrary_win.h"
#include "host/Embedding.h"
#include "run/Run.h"

#include <string>
#include <vector>

namespace {

constexpr DWORD kInputIdleMs = 11111;
constexpr DWORD kCaptureMs = 11000;
// How long an ended projector may take to let go of its files.
constexpr DWORD kProjectorEndMs = 5555;
constexpr DWORD kStartupFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION | STARTF_FORCEOFFFEEDBACK;
constexpr DWORD kStartX = 5000;
constexpr DWORD kStartY = static_cast<DWORD>(-5000);

std::string Decimal(uintptr_t value) {
    return std::to_string(value);
}

void SetVariable(const std::string& name, const std::string& value) {
    SetEnvironmentVariableA(name.c_str(), value.c_str());
}

std::string CurrentDirectory() {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return length && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::string WithoutTrailingBackslash(std::string path) {
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

// The whole file behind the handle, or nothing when it cannot be read.
std::vector<char> ReadWhole(HANDLE file) {
    std::vector<char> contents;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < 0x7FFFFFFF) {
        contents.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file, contents.data(), static_cast<DWORD>(contents.size()), &read, nullptr) ||
            read != contents.size())
            contents.clear();
    }
    return contents;
}

// A file opened for reading that nobody may write, rename or delete while it is held (invalid when it cannot be
// opened so).
UniqueFile HoldFile(const std::string& path) {
    return UniqueFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The whole file, or nothing when it cannot be opened or read.
std::vector<char> ReadFileShared(const std::string& path) {
    const UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return {};
    return ReadWhole(file.get());
}

// The version library is the system directory's own; without it the projector counts as older than 6.
bool ProductVersionIsSixOrLater(const std::string& path) {
    const SystemLibrary& library = VersionLibrary();
    const auto getSize = library.Find<decltype(GetFileVersionInfoSizeA)>("GetFileVersionInfoSizeA");
    const auto getInfo = library.Find<decltype(GetFileVersionInfoA)>("GetFileVersionInfoA");
    const auto queryValue = library.Find<decltype(VerQueryValueA)>("VerQueryValueA");
    if (!getSize || !getInfo || !queryValue)
        return false;
    DWORD ignored = 0;
    const DWORD size = getSize(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<char> block(size);
    if (!getInfo(path.c_str(), 0, size, block.data()))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!queryValue(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    return static_cast<int32_t>(fixed->dwProductVersionMS) >= 0x00060000;
}

// True when the projector process is gone (or cannot be waited for) after a 1 ms wait.
bool ProjectorGone(const TfrmMain& host) {
    return WaitForSingleObject(host.ProjectorProcess, 1) != WAIT_TIMEOUT;
}

void Capture(TfrmMain& host) {
    const DWORD start = GetTickCount();
    while (!host.ProjectorWnd && GetTickCount() - start <= kCaptureMs) {
        if (ProjectorGone(host)) {
            host.ProjectorEnded = true;
            return;
        }
        if (host.Mapping->ProjectorWnd) {
            while (!IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(host.Mapping->ProjectorWnd)))) {
                if (ProjectorGone(host))
                    break;
            }
        }
        EnumThreadWindows(host.ProjectorThreadId, FindProjectorWindowProc, reinterpret_cast<LPARAM>(&host));
    }
}

} // namespace

bool FilesEqual(HANDLE held, const std::string& other) {
    return ReadWhole(held) == ReadFileShared(other);
}

bool LaunchProjector(TfrmMain& host, RunState& run) {
    if (host.ProjectorFile.empty())
        return false;
    const std::string projectorPath = host.RunDir + host.ProjectorFile;
    if (!host.MidiFile.empty())
        host.MidiFile = host.RunDir + host.MidiFile;
    std::string applicationName = projectorPath;

    const std::string hostWindow = Decimal(reinterpret_cast<uintptr_t>(host.HostWnd));
    SetVariable("BrondelLocalDir_Engine", PlatformFileSystem().OwnExecutablePath());
    SetVariable("BrondelEngine_ID", Decimal(GetCurrentProcessId()));
    SetVariable("BrondelEngine_WH", hostWindow);
    SetVariable(host.ExeName, hostWindow);

    const std::string initialDir = WithoutTrailingBackslash(host.UseOwnDir ? CurrentDirectory() : host.RunDir);
    StoreMappingString(host.Mapping->InitialDir, initialDir);
    // An identical copy under the entry's own name in the start directory is started in place of the extracted one.
    // It stays held against writers from the comparison until its process exists, so what runs is what was compared.
    const std::string candidate = initialDir + "\\" + host.ProjectorEntryName;
    UniqueFile copy = HoldFile(candidate);
    if (copy && FilesEqual(copy.get(), projectorPath))
        applicationName = candidate;
    else
        copy.reset();

    SetVariable("BrondelLocalDir_Projector", applicationName);
    SetVariable("BrondelLocalDir_RootDir", host.RunDir);
    SetVariable("BrondelLocalDir_InitialDir", initialDir);

    host.Mapping->ProjectorV6OrLater = 0;
    if (ProductVersionIsSixOrLater(applicationName))
        host.Mapping->ProjectorV6OrLater = 1;

    host.ProjectorPath = applicationName;
    host.Mapping->CreatingProcess = 1;
    // The name buffer holds 260 characters: a longer path is not started rather than cut to another file's name.
    if (applicationName.size() > MAX_PATH - 1)
        return false;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = kStartupFlags;
    startup.wShowWindow = SW_SHOWNORMAL;
    startup.dwX = kStartX;
    startup.dwY = kStartY;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(applicationName.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        initialDir.c_str(), &startup, &process))
        return false;
    copy.reset();
    host.ProjectorProcess = process.hProcess;
    host.ProjectorThread = process.hThread;
    host.ProjectorProcessId = process.dwProcessId;
    host.ProjectorThreadId = process.dwThreadId;
    host.Mapping->ProjectorProcessId = process.dwProcessId;
    host.Mapping->ProjectorThreadId = process.dwThreadId;

    if (host.Sound.Value) {
        IWaveMixer& mixer = *host.WaveMixer;
        run.SavedWaveVolume = GetWaveVolume(mixer);
        run.SavedMixerMutes = ExchangeMixerMutes(0xFFFFFFFF, true, mixer);
        run.AudioSaved = true;
        SetWaveVolume(0, mixer);
    }

    host.ProjectorWnd = nullptr;
    ResumeThread(host.ProjectorThread);
    host.Mapping->Embedding = 1;
    WaitForInputIdle(host.ProjectorProcess, kInputIdleMs);

    Capture(host);
    if (!host.ProjectorWnd) {
        // A projector that never shows a window would run on unseen, holding the run directory's files.
        if (!ProjectorGone(host)) {
            TerminateProcess(host.ProjectorProcess, 1);
            WaitForSingleObject(host.ProjectorProcess, kProjectorEndMs);
        }
        host.ProjectorEnded = true;
        return false;
    }

    Sleep(55);
    FitHostToProjector(host);
    ShowWindow(host.ProjectorWnd, SW_HIDE);
    AttachThreadInput(GetCurrentThreadId(), host.ProjectorThreadId, TRUE);
    if (!host.BeforeShow.empty())
        host.RunBeforeShow();
    EmbedProjector(host);
    return true;
}
