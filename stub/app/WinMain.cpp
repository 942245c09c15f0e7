// Program entry: the restart loop, and the report for an error that escapes a host's set-up.
#include "app/Main.h"

#include "app/Error.h"

#include <cstdio>
#include <string>

namespace {

std::string ModuleFileName() {
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full(path, n);
    return full.substr(full.find_last_of('\\') + 1);
}

[[noreturn]] void ReportFatalError(const char* className, const void* address, const std::string& message) {
    const char* dot = (!message.empty() && message.back() == '.') ? "" : ".";
    char text[4096];
    std::snprintf(text, sizeof text, "Exception %s in module %s at %08lX.\n%s%s", className, ModuleFileName().c_str(),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)), message.c_str(), dot);
    MessageBoxA(nullptr, text, "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(1);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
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
