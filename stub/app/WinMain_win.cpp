// Program entry: the restart loop, and the report for an error that escapes a host's set-up.
#include "app/Main.h"

#include "base/AnsiPath_win.h"
#include "base/Error.h"
#include "base/Path.h"

#include <cstdio>
#include <string>

namespace {

[[noreturn]] void ReportFatalError(const char* className, const void* address, const std::string& message) {
    const char* dot = (!message.empty() && message.back() == '.') ? "" : ".";
    const std::string path = PlatformFileSystem().OwnExecutablePath();
    const std::string module(FileNameOf(path));
    char text[4096];
    std::snprintf(text, sizeof text, "Exception %s in module %s at %08lX.\n%s%s", className, module.c_str(),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)), message.c_str(), dot);
    MessageBoxA(nullptr, text, "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(1);
}

// A packaged program often runs from a downloads folder full of strangers' files: no library is ever searched for
// beside it or in the current directory, neither by the stub nor by system code that loads libraries on its behalf.
// Both functions are newer than the oldest systems the stub runs on, so they are looked up.
void RestrictLibrarySearch() {
    constexpr DWORD kSearchSystem32 = 0x00000800; // LOAD_LIBRARY_SEARCH_SYSTEM32
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    using SetDefaultDllDirectoriesProc = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryProc = BOOL(WINAPI*)(LPCSTR);
    if (const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesProc>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories"))))
        setDefault(kSearchSystem32);
    if (const auto setDirectory =
            reinterpret_cast<SetDllDirectoryProc>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA"))))
        setDirectory("");
}

// A folder whose name the system's code page cannot hold, on a volume without short names, cannot be reached by
// the stub's ANSI calls: say so in the folder's own characters instead of failing on a name full of question marks.
bool OwnFolderIsReachable() {
    const std::wstring path = OwnExecutablePathW();
    if (path.empty() || AnsiPath(path))
        return true;
    const std::wstring name(FileNameOf(path));
    MessageBoxW(nullptr, UnreachableFolderText(path).c_str(), name.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
    return false;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictLibrarySearch();
    if (!OwnFolderIsReachable())
        return 1;
    ComputeOsFlags();
    try {
        while (g_RestartFlag) {
            g_QuitFlag = false;
            g_RestartFlag = false;
            RunPass();
        }
    } catch (const Exception& error) {
        ReportFatalError(error.ClassName(), error.Address(), error.what());
    } catch (const std::exception& error) {
        ReportFatalError("Exception", nullptr, error.what());
    }
    return 0;
}
