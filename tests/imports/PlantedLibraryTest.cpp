// A winmm.dll planted beside a packaged program: a whole show that mutes the sound, and so uses winmm, runs on the
// system's copy and never loads the planted one.
#include "ShowFixture.h"

#include <psapi.h>

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string SystemDirectory() {
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, sizeof path);
    return Lower(std::string(path, length < sizeof path ? length : 0)) + "\\";
}

// The full paths, lower-cased, of the modules loaded in the process.
std::vector<std::string> LoadedModules(DWORD processId) {
    std::vector<std::string> paths;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process)
        return paths;
    HMODULE modules[1024];
    DWORD needed = 0;
    if (EnumProcessModules(process, modules, sizeof modules, &needed)) {
        const DWORD count = std::min<DWORD>(needed / sizeof(HMODULE), 1024);
        for (DWORD i = 0; i < count; ++i) {
            char path[MAX_PATH];
            const DWORD length = GetModuleFileNameExA(process, modules[i], path, sizeof path);
            if (length > 0 && length < sizeof path)
                paths.push_back(Lower(std::string(path, length)));
        }
    }
    CloseHandle(process);
    return paths;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Wine prefers its own winmm to a copy that the search finds, where Windows takes the first copy found: the one
// beside the program. Wine's per-program override "native first" makes it search as Windows does; elsewhere the key
// means nothing.
class NativeFirstWinmm {
public:
    explicit NativeFirstWinmm(const std::string& programName)
        : key_("Software\\Wine\\AppDefaults\\" + programName + "\\DllOverrides") {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        static const char kOrder[] = "native,builtin";
        RegSetValueExA(key, "winmm", 0, REG_SZ, reinterpret_cast<const BYTE*>(kOrder), sizeof kOrder);
        RegCloseKey(key);
    }
    ~NativeFirstWinmm() {
        RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, key_.substr(0, key_.rfind('\\')).c_str());
    }
    NativeFirstWinmm(const NativeFirstWinmm&) = delete;
    NativeFirstWinmm& operator=(const NativeFirstWinmm&) = delete;

private:
    std::string key_;
};

TEST_F(Show, WinmmPlantedBesideTheProgramIsNeverLoaded) {
    const std::string program = Pack("planted", ShowOptions("Sound=0\n"));
    const std::string planted = dir_.File("winmm.dll");
    ASSERT_TRUE(CopyFileA((ModuleDirectory() + "planted\\winmm.dll").c_str(), planted.c_str(), FALSE));
    const std::string marker = planted + ".loaded";

    {
        const NativeFirstWinmm nativeFirst("planted.exe");
        StartedShow show(program);
        EXPECT_NE(show.Projector, nullptr) << "the show started";
        if (show.Projector) {
            // In use by now: the sound was muted before the projector was resumed.
            const std::vector<std::string> modules = LoadedModules(show.Process.Id());
            EXPECT_TRUE(Contains(modules, SystemDirectory() + "winmm.dll")) << "winmm from the system directory";
            EXPECT_FALSE(Contains(modules, Lower(planted))) << "the planted winmm";
            EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
        }
    }
    if (PathExists(marker)) {
        // The stub ran on the planted copy and died at its first winmm call, leaving the crash debugger and the
        // projector it had created suspended, both holding this program's output open.
        TerminateProcesses(ProcessesNamed("winedbg.exe"));
        TerminateProcesses(ProcessesNamed("projector.exe"));
    }
    EXPECT_FALSE(PathExists(marker)) << "the planted winmm.dll was loaded by " << ReadWholeFile(marker);
}

} // namespace
