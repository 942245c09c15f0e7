// Directory links through the system, or through the host's ln when running under Wine.
#include "DirectoryLink.h"

#include <windows.h>

namespace {

// INVALID_FILE_ATTRIBUTES means the path does not exist or cannot be queried, so it never counts
// as a link.
bool IsReparsePoint(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Looked up by name, so an absent export yields null instead of a load failure.
FARPROC Kernel32(const char* name) {
    return GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
}

// The host path of a Windows path under Wine; empty elsewhere.
std::string HostPath(const std::string& path) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    // This export exists only under Wine; elsewhere it is null and the result is empty.
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(Kernel32("wine_get_unix_file_name")));
    if (!toUnix)
        return std::string();
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char* unixPath = toUnix(wide);
    if (!unixPath)
        return std::string();
    std::string result = unixPath;
    // The result is copied first, then the returned buffer is freed on the process heap.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

// Runs a host program under Wine and waits until done() holds (a host program cannot be waited for as a process).
bool RunOnHost(const char* program, std::string commandLine, bool (*done)(const std::string&),
               const std::string& path) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // commandLine is a copy, because CreateProcessA may write into the command-line buffer.
    if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Polls up to 100 times at 20 ms intervals, about two seconds, then reports whatever done
    // says.
    for (int i = 0; i < 100 && !done(path); ++i)
        Sleep(20);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return done(path);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool IsGone(const std::string& path) {
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

} // namespace

bool MakeDirectoryLink(const std::string& link, const std::string& target) {
    using CreateLink = BOOLEAN(WINAPI*)(const char*, const char*, DWORD);
    const auto createLink = reinterpret_cast<CreateLink>(reinterpret_cast<void*>(Kernel32("CreateSymbolicLinkA")));
    // A successful call is not enough on its own. Only a reparse point at link counts; otherwise
    // the function falls through to the host.
    if (createLink && createLink(link.c_str(), target.c_str(), 1 /* SYMBOLIC_LINK_FLAG_DIRECTORY */) &&
        IsReparsePoint(link))
        return true;
    const std::string hostLink = HostPath(link), hostTarget = HostPath(target);
    return !hostLink.empty() && !hostTarget.empty() &&
           RunOnHost("Z:\\bin\\ln", "/bin/ln -s " + Quoted(hostTarget) + " " + Quoted(hostLink), IsReparsePoint, link);
}

bool RemoveDirectoryLink(const std::string& link) {
    // Both calls remove the link entry itself, not the directory it points to; the second covers a
    // link the first cannot remove.
    if (RemoveDirectoryA(link.c_str()) || DeleteFileA(link.c_str()))
        return true;
    const std::string hostLink = HostPath(link);
    // Success is judged by the path being gone, not by rm's result.
    return !hostLink.empty() && RunOnHost("Z:\\bin\\rm", "/bin/rm -f " + Quoted(hostLink), IsGone, link);
}
