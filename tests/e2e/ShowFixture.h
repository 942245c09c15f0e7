// The fixture of whole-show tests: packaged programs with the stand-in projector and the hook library, each with
// its own temporary base, and the few outside actions the tests take on a running show.
#pragma once

#include "ProgramRunner.h"
#include "ShowRunner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr DWORD kStartMs = 30000;
constexpr DWORD kEndMs = 30000;

struct ShowOptions {
    explicit ShowOptions(std::string settings = "", std::string script = "")
        : Settings(std::move(settings)), Script(std::move(script)) {}
    ShowOptions& WithoutHookLibrary() {
        HookLibrary = false;
        return *this;
    }
    ShowOptions& With(PackEntry entry) {
        Extra.push_back(std::move(entry));
        return *this;
    }

    std::string Settings; // lines of the settings file's section
    std::string Script;   // the stand-in's script; none when empty
    bool OlderProjector = false;
    bool HookLibrary = true;
    std::vector<PackEntry> Extra;
    std::string Stub = "halvane.exe"; // the program beside the test that the session is appended to
};

class Show : public ::testing::Test {
protected:
    void SetUp() override;
    // Packs name.exe with the options and points its temporary-directory preference at base_.
    std::string Pack(const std::string& name, const ShowOptions& options);
    std::string RunDir(const char* name = "Bnd_Rt") const { return base_ + "\\" + name; }
    // Asks the show to end through the host's close box and waits for the program's end.
    static DWORD CloseThroughCloseBox(const ShowProcess& show, HWND host);

    TempDir dir_;
    std::string base_;
    std::vector<std::unique_ptr<PreferenceSection>> prefs_;
};

// A show started and shown: its host window and the embedded projector, both found before the test goes on.
struct StartedShow {
    StartedShow(const std::string& program);
    ShowProcess Process;
    HWND Host = nullptr;
    HWND Projector = nullptr;
};

RECT WindowRect(HWND window);
// Ids of the running processes whose program file is named name.
std::vector<DWORD> ProcessesNamed(const char* name);
void TerminateProcesses(const std::vector<DWORD>& ids);
void PressKey(WORD key);
// Waits until the library has reported the projector ready and the host has acknowledged it.
bool WaitForReady(const std::string& instanceSuffix = "_BND_RT");
// Waits for that and then past the first-show step, which sets the host's place in the z-order itself and would
// override a z-order change from outside that came before it.
bool WaitPastFirstShowStep();
