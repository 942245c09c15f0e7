// The stand-in projector's script: what its menu looks like and what it does on its own after it starts.
// Portable, so that the parser stays free of window code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class MenuLanguage { English, German, Portuguese, None };

// The exit code of a crash: what the system reports for a process killed by an unhandled access violation.
constexpr uint32_t kStandinCrashCode = 0xC0000005u;

struct ScriptAction {
    enum class Kind { SetText, Exit, Crash };
    Kind What = Kind::Exit;
    uint32_t AtMs = 0; // counted from the program's start
    std::string Text;  // SetText: the text sent to the host window
    int ExitCode = 0;  // Exit: the process's exit code
};

struct StandinScript {
    MenuLanguage Menu = MenuLanguage::English;
    uint16_t FullScreenId = 20048;      // the command id of the Full Screen item, and the one command that toggles it
    bool Fixed = false;                 // a window without a sizing border
    bool NoWindow = false;              // never create a window; only the exit and crash lines run
    uint32_t LingerMs = 0;              // how long the process stays once its window has gone
    std::optional<ScriptAction> AtOnce; // an exit or crash right after the script is read, before any window
    std::vector<ScriptAction> Actions;
};

// Script lines, one per line (blank lines and lines beginning with '#' are skipped):
//   menu en|de|pt|none [ID]   menu bar language, and the Full Screen command id (1 to 65535, default 20048)
//   fixed                      no sizing border, so the host takes the window as already full screen
//   nowindow                   run without ever creating a window
//   linger MS                  stay MS ms after the window has gone before the process ends
//   exit [CODE]                end with CODE (default 0) at once, before any window exists
//   crash                      die at once as a crashing projector does, before any window exists
//   after MS settext TEXT      once MS ms have passed and the window has a parent, send WM_SETTEXT (wParam 0)
//                              with TEXT, everything after one blank and kept as written, to the host
//   after MS exit [CODE]       once MS ms have passed, end with CODE (default 0)
//   after MS crash             once MS ms have passed, die without any clean-up, with kStandinCrashCode
// The "after" lines run one after another in file order; a settext line holds back the lines after it until a
// parent exists. Of several "exit" and "crash" lines without "after" the first counts. Returns nothing and sets error
// to "line N: ..." for a line it does not understand.
std::optional<StandinScript> ParseStandinScript(const std::string& text, std::string& error);

// The window handle that a launcher passes in its environment as a decimal number, either unsigned or, as a signed
// 32-bit number, negative; nothing for an empty, zero, malformed or out-of-range text.
std::optional<uint32_t> ParseWindowNumber(const std::string& text);
