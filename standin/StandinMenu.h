// The stand-in projector's menu bar: File with Exit, and View with the Full Screen item, in one of three languages.
#pragma once

#include "StandinScript.h"

#include <windows.h>

constexpr WORD kStandinExitCmd = 20001;
constexpr WORD kStandinActualSizeCmd = 20002;

// nullptr for MenuLanguage::None. The caller owns the menu until it is attached to a window.
HMENU BuildStandinMenu(MenuLanguage language, WORD fullScreenId);
