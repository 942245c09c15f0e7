// Clean-up of what the run put into tool folders and created sub-directories, and the in-use test for trees.
#include "run/Cleanup.h"

#include "app/Main.h"
#include "base/Handle_win.h"
#include "base/Path.h"

#include <string>

namespace {

// A tool executable may still be closing when the teardown runs; give it about 2.4 s before leaving the file to
// the run directory's removal.
constexpr int kDeleteAttempts = 22;
constexpr DWORD kDeleteRetryPauseMs = 111;

void DeleteWithRetries(const std::string& path) {
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        if (DeleteFileA(path.c_str()))
            return;
        Sleep(kDeleteRetryPauseMs);
    }
}

bool EndsWithBackslash(const std::string& text) {
    return !text.empty() && text.back() == '\\';
}

} // namespace

void TfrmMain::DeleteToolFiles() {
    // Backwards: the copies appended after all settings files go first, and each settings file goes before the
    // directory entry that precedes it, so every tool directory is empty when its removal is tried.
    for (auto it = ToolIniFiles.rbegin(); it != ToolIniFiles.rend(); ++it) {
        if (EndsWithBackslash(*it))
            RemoveDirectoryA(it->substr(0, it->size() - 1).c_str());
        else
            DeleteWithRetries(*it);
    }
    for (auto it = SatelliteFiles.rbegin(); it != SatelliteFiles.rend(); ++it)
        DeleteWithRetries(it->Path);
}

void TfrmMain::RemoveCreatedSubdirs() {
    const std::string base = Appender ? Appender->DestDir : std::string();
    for (auto it = CreatedSubdirs.rbegin(); it != CreatedSubdirs.rend(); ++it) {
        std::string folder = *it;
        if (EndsWithBackslash(folder))
            folder.pop_back();
        // Deepest first; a parent that another entry still fills simply fails until its last child is gone.
        while (!folder.empty()) {
            RemoveDirectoryA((base + folder).c_str());
            const size_t slash = folder.find_last_of('\\');
            folder.erase(slash == std::string::npos ? 0 : slash);
        }
    }
}

bool IsFileFree(const std::string& path) {
    const UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

bool IsTreeFree(const std::string& pattern) {
    const std::string directory(DirectoryOf(pattern));

    // FindFirstFileA reports every attribute, so hidden, system and read-only files are tested too.
    WIN32_FIND_DATAA found;
    const UniqueFind search(FindFirstFileA(pattern.c_str(), &found));
    if (!search)
        return true;
    bool free = true;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        // A junction or link leads outside the tree: it counts as in use under any name, so nothing is deleted
        // through it.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            free = false;
        else if (name[0] == '.')
            continue; // passed over, as any other name beginning with a period
        else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            free = IsTreeFree(directory + found.cFileName + "\\*.*");
        else
            free = IsFileFree(directory + found.cFileName);
    } while (free && FindNextFileA(search.get(), &found));
    return free;
}
