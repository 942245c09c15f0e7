// Libraries that the loader does not always take from the system directory (winmm, version), loaded from there by
// full path at run time: a planted copy beside the program, in a downloads folder say, is never used in their place.
#pragma once

#include <windows.h>

// One library, never unloaded: what was found in it stays valid to the process's end, also for static objects that
// call it on the way out.
class SystemLibrary {
public:
    // fileName: the library's file name in the system directory, as "winmm.dll". Loads it there or nowhere.
    explicit SystemLibrary(const char* fileName);
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    bool Loaded() const { return module_ != nullptr; }

    // The export as a pointer to the declared function, as Find<decltype(mciSendCommandA)>("mciSendCommandA"); null
    // when the library or the export is missing, which the caller takes for the call failing.
    template <typename Function> Function* Find(const char* name) const {
        if (!module_)
            return nullptr;
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_ = nullptr;
};

// The system's winmm.dll and version.dll, each loaded on first use.
const SystemLibrary& WinmmLibrary();
const SystemLibrary& VersionLibrary();
