// Packaged shows started as separate processes and watched from outside: the host window, the embedded projector,
// the shared view of the run, and what the run leaves behind. Free of the test framework, so the benchmark uses it.
#pragma once

#include "contract/HookContract.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

constexpr char kHostClass[] = "ZozoBrondelWindow";
constexpr char kProjectorClass[] = "ShockwaveFlash";

// A file beside the running program, whole.
std::string FileBesideProgram(const std::string& name);

// Polls condition every 10 ms until it holds or the time is up; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// A top-level window of the class that belongs to the process (shown, unless visible is false), or nullptr.
HWND FindProcessWindow(DWORD processId, const char* className, bool visible = true);
// Every shown top-level window of the class that belongs to the process.
std::vector<HWND> ProcessWindows(DWORD processId, const char* className);
// A shown window of the class whose parent is parent, or nullptr.
HWND FindVisibleChild(HWND parent, const char* className);
// A shown window of the class that the host took in: its child, or a top-level window it owns; nullptr when none.
HWND FindHostedWindow(HWND host, const char* className);

// A program started without waiting; terminated by the destructor if it is still running.
class ShowProcess {
public:
    // Suspended, it waits for Resume, so that several programs can be set going within a few milliseconds.
    explicit ShowProcess(const std::string& program, bool suspended = false);
    ~ShowProcess();
    ShowProcess(const ShowProcess&) = delete;
    ShowProcess& operator=(const ShowProcess&) = delete;

    void Resume();
    bool Started() const { return process_ != nullptr; }
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_; }
    // The process's visible top-level window of the host class, or nullptr when none appears in time.
    HWND WaitForHost(DWORD timeoutMs) const;
    // The visible projector window that host took in (its child, or a window it owns), or nullptr when none appears
    // in time.
    HWND WaitForProjector(HWND host, DWORD timeoutMs) const;
    // The exit code, or STILL_ACTIVE when the process still runs after the time.
    DWORD WaitForExit(DWORD timeoutMs) const;

private:
    HANDLE process_ = nullptr;
    HANDLE thread_ = nullptr; // while suspended
    DWORD id_ = 0;
};

// The run's shared view, opened read-only by name while the run holds it.
class MappingView {
public:
    explicit MappingView(const std::string& instanceSuffix);
    ~MappingView();
    MappingView(const MappingView&) = delete;
    MappingView& operator=(const MappingView&) = delete;

    bool IsOpen() const { return view_ != nullptr; }
    const SharedMapping& operator*() const { return *view_; }
    const SharedMapping* operator->() const { return view_; }

private:
    HANDLE handle_ = nullptr;
    const SharedMapping* view_ = nullptr;
};

bool MappingExists(const std::string& instanceSuffix);
bool PathExists(const std::string& path);
// The names in a directory, without "." and "..", sorted; empty when it does not exist.
std::string DirectoryListing(const std::string& path);
// The full path of the program that owns the window.
std::string WindowProgramPath(HWND window);
std::string WindowText(HWND window);

// A packaged program's own section of viewer preferences, removed again by the destructor.
class PreferenceSection {
public:
    explicit PreferenceSection(const std::string& section);
    ~PreferenceSection();
    PreferenceSection(const PreferenceSection&) = delete;
    PreferenceSection& operator=(const PreferenceSection&) = delete;
    bool Set(const char* name, const std::string& value);

private:
    std::string key_;
};
