// State of one session run that lives only while RunSession does, shared by its phases and its teardown.
#pragma once

#include <windows.h>

#include <string>

struct RunState {
    ATOM PresenceAtom = 0;
    HANDLE StartupMutex = nullptr;
    std::string TemporaryBase;
    HMODULE HookLibrary = nullptr;
    HHOOK KeyboardHook = nullptr;
    HHOOK GetMessageHook = nullptr;
    HHOOK CbtHook = nullptr;
    HHOOK MouseHook = nullptr;
    HANDLE MappingHandle = nullptr;
};

// Shell deletes of a file, pattern or directory tree without any user interface (FOF_SILENT, FOF_NOCONFIRMATION,
// FOF_NOERRORUI); the second sends it to the recycle bin instead.
bool DeleteTreeQuietly(const std::string& path);
bool RecycleTreeQuietly(const std::string& path);
