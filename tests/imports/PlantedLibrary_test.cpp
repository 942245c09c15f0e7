// Libraries planted beside a packaged program under system libraries' names: a whole show that mutes the sound, and
// so uses winmm and the sound drivers, runs on the system's copies and never loads a planted one.
#include "ShowFixture.h"

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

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

// Wine prefers its own libraries to a copy that the search finds, where Windows takes the first copy found: the one
// beside the program. Wine's per-program override "native first" makes it search as Windows does for the names
// given; elsewhere the key means nothing.
class NativeFirst {
public:
    NativeFirst(const std::string& programName, const std::vector<std::string>& libraries)
        : key_("Software\\Wine\\AppDefaults\\" + programName + "\\DllOverrides") {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        static const char kOrder[] = "native,builtin";
        for (const std::string& library : libraries)
            RegSetValueExA(key, library.substr(0, library.rfind('.')).c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(kOrder), sizeof kOrder);
        RegCloseKey(key);
    }
    ~NativeFirst() {
        RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, key_.substr(0, key_.rfind('\\')).c_str());
    }
    NativeFirst(const NativeFirst&) = delete;
    NativeFirst& operator=(const NativeFirst&) = delete;

private:
    std::string key_;
};

// Libraries that the stub loads itself by full path (winmm), and libraries that system code loads by name on its
// behalf during a show (theming, sound drivers, common controls). Left out: version, which Wine's user32 imports, and
// imm32, which Wine's user32 loads from beside the program whatever the program restricts; Windows takes both from
// its known libraries, and no program can keep Wine's own loads from the search.
const std::vector<std::string> kPlanted = {"winmm.dll",  "uxtheme.dll",  "comctl32.dll", "msacm32.dll",  "midimap.dll",
                                           "dwmapi.dll", "shfolder.dll", "wsock32.dll",  "cryptbase.dll"};

TEST_F(Show, LibrariesPlantedBesideTheProgramAreNeverLoaded) {
    const std::string program = Pack("planted", ShowOptions("Sound=0\n"));
    for (const std::string& name : kPlanted)
        ASSERT_TRUE(CopyFileA((ModuleDirectory() + "planted\\winmm.dll").c_str(), dir_.File(name).c_str(), FALSE));

    std::vector<std::string> fromSystem;
    {
        const NativeFirst nativeFirst("planted.exe", kPlanted);
        StartedShow show(program);
        EXPECT_NE(show.Projector, nullptr) << "the show started";
        if (show.Projector) {
            // In use by now: the sound was muted before the projector was resumed.
            const std::vector<std::string> modules = LoadedModules(show.Process.Id());
            EXPECT_TRUE(Contains(modules, SystemDirectory() + "winmm.dll")) << "winmm from the system directory";
            for (const std::string& name : kPlanted) {
                EXPECT_FALSE(Contains(modules, Lower(dir_.File(name)))) << "the planted " << name;
                if (Contains(modules, SystemDirectory() + name))
                    fromSystem.push_back(name);
            }
            EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
        }
    }
    // Which names this system's show loads at all, and so which ones the run proves.
    std::string proven;
    for (const std::string& name : fromSystem)
        proven += (proven.empty() ? "" : " ") + name;
    RecordProperty("LoadedFromTheSystemDirectory", proven);
    std::printf("loaded from the system directory during the show: %s\n", proven.c_str());

    std::string loaded;
    for (const std::string& name : kPlanted)
        if (PathExists(dir_.File(name) + ".loaded"))
            loaded += name + " by " + ReadWholeFile(dir_.File(name) + ".loaded");
    if (!loaded.empty()) {
        // A stub that ran on a planted copy died at its first call into it, leaving the crash debugger and the
        // projector it had created suspended, both holding this program's output open.
        TerminateProcesses(ProcessesNamed("winedbg.exe"));
        TerminateProcesses(ProcessesNamed("projector.exe"));
    }
    EXPECT_EQ(loaded, "") << "planted libraries were loaded";
}

} // namespace
