// A program that a show starts before its movie: records how it was started into the file that HV_PROBE_RECORD
// names, then stays running until the event that HV_PROBE_RELEASE names is set (or 30 s have passed).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main() {
    const char* recordPath = std::getenv("HV_PROBE_RECORD");
    const char* releaseName = std::getenv("HV_PROBE_RELEASE");
    if (!recordPath || !releaseName)
        return 2;
    // Opened before the record is written, so that a test that has read the record can rely on it.
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, releaseName);

    char module[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;

    // The last line tells a reader that the record is whole.
    std::FILE* out = std::fopen(recordPath, "wb");
    if (!out)
        return 3;
    std::fprintf(out, "cmdline=%s\nmodule=%s\npid=%lu\nshow=%d\nend=1\n", GetCommandLineA(), module,
                 GetCurrentProcessId(), show);
    std::fclose(out);

    if (release)
        WaitForSingleObject(release, 30000);
    return 0;
}
