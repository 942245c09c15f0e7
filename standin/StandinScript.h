// The stand-in projector's script: what its menu looks like and what it does on its own after it starts.
// Portable, so that the parser stays free of window code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class MenuLanguage { English, German, Portuguese, None };

struct ScriptAction {
    enum class Kind { SetText, Exit };
    Kind What = Kind::Exit;
    uint32_t AtMs = 0; // counted from the program's start
    std::string Text;  // SetText: the text sent to the host window
    int ExitCode = 0;  // Exit: the process's exit code
};

struct StandinScript {
    MenuLanguage Menu = MenuLanguage::English;
    uint16_t FullScreenId = 20048; // the command id of the Full Screen item, and the one command that toggles it
    bool Fixed = false;            // a window without a sizing border
    std::vector<ScriptAction> Actions;
};

// Script lines, one per line (blank lines and lines beginning with '#' are skipped):
//   menu en|de|pt|none [ID]   menu bar language, and the Full Screen command id (1 to 65535, default 20048)
//   fixed                      no sizing border, so the host takes the window as already full screen
//   after MS settext TEXT      once MS ms have passed and the window has a parent, send WM_SETTEXT (wParam 0)
//                              with TEXT, everything after one blank and kept as written, to the parent
//   after MS exit [CODE]       once MS ms have passed, end with CODE (default 0)
// The "after" lines run one after another in file order; a settext line holds back the lines after it until a
// parent exists. Returns nothing and sets error to "line N: ..." for a line it does not understand.
std::optional<StandinScript> ParseStandinScript(const std::string& text, std::string& error);
