// The password prompt: a modeless dialog polled by the caller, three attempts, and the typed text wiped once hashed.
#pragma once

#include <windows.h>

#include <string>

// What the prompt gives back when the viewer did not confirm; hashing trims it to "CanCel".
extern const std::string CancelMarker;

// One prompt; it exists only inside TfrmMain::PromptPassword and is reached by the dialog and edit procedures through
// g_PWDialog, which it sets while it lives.
class TfrmPWDialog {
public:
    TfrmPWDialog();
    // Destroys a dialog still open (a quit ended the loop), unpublishes itself and wipes the text.
    ~TfrmPWDialog();
    TfrmPWDialog(const TfrmPWDialog&) = delete;
    TfrmPWDialog& operator=(const TfrmPWDialog&) = delete;

    HWND DialogWnd = nullptr;
    HWND EditWnd = nullptr;
    HICON Icon = nullptr;
    HFONT LabelFont = nullptr;
    std::string EnteredText; // on the heap from the start, so that moving it never copies the characters
    int32_t Accepted = 0;
};

extern TfrmPWDialog* g_PWDialog;

// Pumps the thread's messages while dialog exists and no quit arrived, waiting for the next message (11 ms at most)
// whenever the queue is empty.
void RunDialogLoop(HWND dialog);

// Overwrites the text's whole buffer before clearing it.
void WipeText(std::string& text);
