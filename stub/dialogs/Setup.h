// The setup dialog: the viewer's five preferences as check boxes, white on black, written back when it closes.
#pragma once

#include "dialogs/SetupLayout.h"
#include "settings/ProjectSettings.h"

#include <windows.h>

#include <exception>
#include <string>

class TfrmMain;

struct SetupCheckBox {
    int32_t Left = 0; // in the dialog's client area
    int32_t Top = 0;
    HWND Handle = nullptr;
};

// One setup dialog; it exists only inside TfrmMain::OpenSetupDialog. The dialog procedure reaches it, and the host
// window procedure tells whether a setup dialog is open, through g_SetupDialog, which it sets while it lives.
class TfrmSetup {
public:
    explicit TfrmSetup(TfrmMain& host);
    // Destroys a dialog still open and unpublishes itself.
    ~TfrmSetup();
    TfrmSetup(const TfrmSetup&) = delete;
    TfrmSetup& operator=(const TfrmSetup&) = delete;

    // Shows the dialog, polls until it is closed, compares and writes the five preferences; returns Changed.
    bool Run();

    using Box = SetupBox;

    TfrmMain& Host;
    HWND DialogWnd = nullptr;
    ProjectSettings Settings; // scratch copy; its five choices hold the boxes' states
    SetupCheckBox Boxes[SetupBoxCount];
    HICON Icon = nullptr;
    RECT IconRect{};
    HBRUSH BlackBrush = nullptr;
    HFONT LabelFont = nullptr;
    bool Changed = false;
    std::string Directory;
    bool AccessGranted = false;
    // An error raised while the dialog was being created, raised again once creation has returned.
    std::exception_ptr InitError;
};

extern TfrmSetup* g_SetupDialog;
