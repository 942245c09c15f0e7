// Program entry: the restart loop, and the report for an error that escapes a host's set-up.
#include "app/Main.h"

#include "app/Error.h"

#include <cstdio>
#include <string>

namespace {

// Adds a full stop only when the message lacks one, and names the module by the file part of the
// executable path. It then ends the process with exit code 1, without returning to WinMain.
[[noreturn]] void ReportFatalError(const char* className, const void* address, const std::string& message) {
    const char* dot = (!message.empty() && message.back() == '.') ? "" : ".";
    const std::string path = PlatformFileSystem().OwnExecutablePath();
    // With no backslash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // used.
    const std::string module = path.substr(path.find_last_of('\\') + 1);
    // snprintf cuts a longer report to fit the 4096 bytes rather than overrunning.
    char text[4096];
    std::snprintf(text, sizeof text, "Exception %s in module %s at %08lX.\n%s%s", className, module.c_str(),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)), message.c_str(), dot);
    MessageBoxA(nullptr, text, "Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(1);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ComputeOsFlags();
    try {
        // A pass runs only while g_RestartFlag is set. Both flags are cleared before each pass, so
        // the loop repeats only when that pass sets g_RestartFlag again.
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
