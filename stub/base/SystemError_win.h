// The system's own text for an error number, for the messages that name why a system call failed.
#pragma once

#include <windows.h>

#include <string>

// FormatMessage's text for the number in the user's language, its line break included; empty when it has none.
std::string SystemErrorText(DWORD error);
