// Starting packaged shows and looking at them from another process.
#include "ShowRunner.h"

#include <psapi.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Takes the running test program's full path and keeps everything up to and including the last
// backslash, so a file name can be appended directly: "C:\t\e2e.exe" gives "C:\t\". With no
// backslash, find_last_of returns npos, npos + 1 wraps to 0, and the result is empty.
std::string OwnDirectory() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

// The search criteria that MatchWindow reads through the LPARAM. Callers brace-initialise the
// first members by position (process, class, parent, and optionally visibility), then set Owner or
// All by name.
struct WindowSearch {
    DWORD ProcessId; // 0: any process
    const char* ClassName;
    HWND Parent; // nullptr: top-level windows
    bool Visible = true;
    HWND Owner = nullptr; // when given, only windows that it owns
    HWND Found = nullptr;
    std::vector<HWND>* All = nullptr; // when given, every match is collected instead of stopping at the first
};

// Every criterion must hold at once: an exact class name, visibility when asked, the direct
// parent, the owner, and the process. Returning FALSE stops the enumeration at the first match.
// When All is set, every match is collected and Found is left holding the last one.
BOOL CALLBACK MatchWindow(HWND window, LPARAM context) {
    WindowSearch& search = *reinterpret_cast<WindowSearch*>(context);
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // GA_PARENT gives the direct parent only. EnumChildWindows also visits grandchildren, and this
    // test filters them out.
    const bool parentMatches = (!search.Parent || GetAncestor(window, GA_PARENT) == search.Parent) &&
                               (!search.Owner || GetWindow(window, GW_OWNER) == search.Owner);
    if (lstrcmpA(name, search.ClassName) == 0 && (!search.Visible || IsWindowVisible(window)) && parentMatches &&
        (search.ProcessId == 0 || owner == search.ProcessId)) {
        search.Found = window;
        if (search.All) {
            search.All->push_back(window);
            return TRUE;
        }
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Reads the file in binary mode, so line endings are kept. A file that cannot be opened leaves the
// stream failed, and the result is an empty string.
std::string FileBesideProgram(const std::string& name) {
    std::ifstream in(OwnDirectory() + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The unsigned subtraction stays correct when the tick count wraps around. When the time is up,
// the condition is checked once more, so a state reached during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start > timeoutMs)
            return condition();
        Sleep(10);
    }
}

// The program path is quoted as the first argument so that spaces in it survive. When
// CreateProcessA fails, every handle stays null and Started() answers false.
ShowProcess::ShowProcess(const std::string& program, bool suspended) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string commandLine = "\"" + program + "\"";
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, suspended ? CREATE_SUSPENDED : 0,
                        nullptr, nullptr, &startup, &info))
        return;
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    // The thread handle is kept only for a suspended start, because Resume needs it. Otherwise it
    // is closed at once.
    if (suspended)
        thread_ = info.hThread;
    else
        CloseHandle(info.hThread);
}

// Does nothing unless the process was started suspended. Clearing thread_ makes a second call, and
// the destructor, skip the handle.
void ShowProcess::Resume() {
    if (!thread_)
        return;
    ResumeThread(thread_);
    CloseHandle(thread_);
    thread_ = nullptr;
}

// A process still running is terminated with STILL_ACTIVE as its code. The destructor then waits
// up to 5 s for it to end before the handle is closed.
ShowProcess::~ShowProcess() {
    if (thread_)
        CloseHandle(thread_);
    if (!process_)
        return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, STILL_ACTIVE);
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

HWND FindProcessWindow(DWORD processId, const char* className, bool visible) {
    WindowSearch search{processId, className, nullptr, visible};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::vector<HWND> ProcessWindows(DWORD processId, const char* className) {
    std::vector<HWND> windows;
    WindowSearch search{processId, className, nullptr};
    search.All = &windows;
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return windows;
}

// EnumChildWindows walks all descendants of parent. MatchWindow keeps only those whose direct
// parent is parent.
HWND FindVisibleChild(HWND parent, const char* className) {
    WindowSearch search{0, className, parent};
    EnumChildWindows(parent, MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// A child of the host is accepted at once. Failing that, the search falls back to a visible
// top-level window whose owner is the host.
HWND FindHostedWindow(HWND host, const char* className) {
    if (HWND child = FindVisibleChild(host, className))
        return child;
    WindowSearch search{0, className, nullptr};
    search.Owner = host;
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    // An owned window is on the screen by itself: it counts once it lies in the shown host's client area, not while
    // the host is still taking it in.
    RECT client{}, window{}, common{};
    GetClientRect(host, &client);
    // The client rectangle starts at 0,0 in client coordinates. Mapping its two corner points to
    // the screen makes it comparable with GetWindowRect.
    MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&client), 2);
    if (!search.Found || !IsWindowVisible(host) || !GetWindowRect(search.Found, &window) ||
        !IntersectRect(&common, &client, &window))
        return nullptr;
    return search.Found;
}

// The lambda keeps the last lookup, so the result is null when the time runs out before a host is
// shown.
HWND ShowProcess::WaitForHost(DWORD timeoutMs) const {
    HWND host = nullptr;
    WaitUntil([&] { return (host = FindProcessWindow(id_, kHostClass)) != nullptr; }, timeoutMs);
    return host;
}

HWND ShowProcess::WaitForProjector(HWND host, DWORD timeoutMs) const {
    HWND projector = nullptr;
    WaitUntil([&] { return (projector = FindHostedWindow(host, kProjectorClass)) != nullptr; }, timeoutMs);
    return projector;
}

// Gives STILL_ACTIVE when the process never started or did not end within timeoutMs.
DWORD ShowProcess::WaitForExit(DWORD timeoutMs) const {
    DWORD code = STILL_ACTIVE;
    if (process_ && WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process_, &code);
    return code;
}

// When no mapping of that name exists, handle_ and view_ stay null and IsOpen() is false. Only
// kMappingViewSize bytes are mapped.
MappingView::MappingView(const std::string& instanceSuffix) {
    handle_ = OpenFileMappingA(FILE_MAP_READ, FALSE, MappingName(instanceSuffix).c_str());
    if (handle_)
        view_ = static_cast<const SharedMapping*>(MapViewOfFile(handle_, FILE_MAP_READ, 0, 0, kMappingViewSize));
}

MappingView::~MappingView() {
    if (view_)
        UnmapViewOfFile(view_);
    if (handle_)
        CloseHandle(handle_);
}

// Opens and closes the mapping at once. This is true only while some process, the test included,
// still holds a handle to it.
bool MappingExists(const std::string& instanceSuffix) {
    HANDLE handle = OpenFileMappingA(FILE_MAP_READ, FALSE, MappingName(instanceSuffix).c_str());
    if (handle)
        CloseHandle(handle);
    return handle != nullptr;
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names are sorted and joined by single spaces, so a comparison does not depend on the order
// the file system returns: {"b", "a"} gives "a b". A missing directory gives "".
std::string DirectoryListing(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names)
        listing += (listing.empty() ? "" : " ") + name;
    return listing;
}

std::string WindowProgramPath(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    // Reading another process's module path needs query and read access. When OpenProcess fails,
    // the result is empty.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (!process)
        return std::string();
    char path[MAX_PATH] = {};
    // On failure the length is 0, so the string built below is empty as well.
    const DWORD length = GetModuleFileNameExA(process, nullptr, path, sizeof path);
    CloseHandle(process);
    return std::string(path, length);
}

std::string WindowText(HWND window) {
    char text[512] = {};
    // Titles longer than 511 characters are cut off.
    GetWindowTextA(window, text, sizeof text);
    return text;
}

PreferenceSection::PreferenceSection(const std::string& section) : key_("Software\\Halvane\\" + section) {}

// Deletes the section's key under HKEY_CURRENT_USER, so values a test set do not reach later runs.
PreferenceSection::~PreferenceSection() {
    RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
}

// Creates the key when it is absent. The stored size counts the terminating null, as REG_SZ data
// includes it.
bool PreferenceSection::Set(const char* name, const std::string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
