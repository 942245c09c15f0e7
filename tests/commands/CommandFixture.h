// What the command-channel tests share: a window that hands WM_SETTEXT to the channel as the host window does,
// registry keys of the test's own that are deleted afterwards, and raw registry access to check them.
#pragma once

#include "RegistryTree.h"

#include "app/Main.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// A window of the test's own standing in for the host window: WM_SETTEXT goes to WMSetText and on to the default
// window procedure only when Result stays 0; WM_COMMAND ids with lParam 0 are recorded as they are delivered.
class CommandWindow {
public:
    CommandWindow();
    ~CommandWindow();
    CommandWindow(const CommandWindow&) = delete;
    CommandWindow& operator=(const CommandWindow&) = delete;

    // SendMessageA(WM_SETTEXT) from this thread.
    LRESULT Send(const char* text, WPARAM wParam = 0);
    // Delivers what was posted to this thread.
    void Pump();
    std::string Caption() const;

    TfrmMain Host; // HostWnd is the window; nothing else is set up
    std::vector<UINT> Commands;
    DWORD SendFlags = 0; // InSendMessageEx right after the handler ran, for the last WM_SETTEXT

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// "Software\HalvaneTest" + a random number: a key name no other test uses, deleted from HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE when the object goes.
class TestKey {
public:
    TestKey();
    ~TestKey();
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Points this process's HKEY_CLASSES_ROOT at a key of the test's own for the object's lifetime, so that class
// registrations can be made and read without touching the prefix's classes, which other tests share.
class ClassesRootOverride {
public:
    explicit ClassesRootOverride(const std::string& pathBelowCurrentUser);
    ~ClassesRootOverride();
    ClassesRootOverride(const ClassesRootOverride&) = delete;
    ClassesRootOverride& operator=(const ClassesRootOverride&) = delete;

private:
    HKEY key_ = nullptr;
};

// Value names of a key as stored, in the registry's order.
std::vector<std::string> ValueNames(HKEY root, const std::string& path);
std::string Sz(const std::string& text); // REG_SZ bytes: the text and its zero byte

// The whole content of a file, or nothing when it cannot be opened.
std::optional<std::string> ReadFileText(const std::string& path);
