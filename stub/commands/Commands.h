// The movie command channel as the host reaches it: the WM_SETTEXT handler, the registry commands, the browser's
// DDE names for the hook library, and the two lookups of the close broadcast.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

class TfrmMain;

// A window message as the host window procedure hands it to a handler; Result is 0 on entry.
struct HostMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// WM_SETTEXT: carries out a movie command or swallows a browser request and sets Result to 1; any other text
// leaves Result at 0 for the default window procedure to make it the caption.
void WMSetText(TfrmMain& host, HostMessage& message);

// Stores one value; failures are dropped. lazyWrite false flushes the key before returning.
void WriteRegistryCommand(std::string_view argument, bool lazyWrite);

// Looks one value up and answers in the file at answerPath, which joins the host's extracted files.
void ReadRegistryCommand(TfrmMain& host, std::string_view argument, const std::string& answerPath);

// Fills the browser's command line and DDE names into the host's shared mapping. Raises "Invalid data type for
// '%s'" when one of the values is not a string.
void FindBrowserDdeNames(TfrmMain& host);

// The name of a global atom; empty when the atom does not exist.
std::string GetAtomText(ATOM atom);

// Whether this process's environment variable named by the atom holds the number.
bool EnvVarEquals(int32_t value, ATOM atom);
