// A library planted beside a packaged program under a system library's name (winmm.dll): it exports nothing and, when
// a process loads it, appends that process's program path to "<its own path>.loaded".
#include <windows.h>

#include <string>

namespace {

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    return length && length < sizeof path ? std::string(path, length) : std::string();
}

void WriteMarker(HINSTANCE self) {
    const std::string marker = ModulePath(self) + ".loaded";
    const std::string program = ModulePath(nullptr) + "\r\n";
    // Appended to, so that every process that loads it is named.
    HANDLE file = CreateFileA(marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, program.data(), static_cast<DWORD>(program.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        WriteMarker(self);
    return TRUE;
}
