// Control ids of the dialog templates, shared by Dialogs.rc, the dialogs' code and the tests. Plain defines, as the
// resource compiler reads them too.
#pragma once

// PW_DIALOG, the password prompt.
#define IDC_PW_LABEL 4
#define IDC_PW_EDIT 101
#define IDC_PW_OK 102
#define IDC_PW_CANCEL 103

// SETUP_DIALOG. The five boxes start as the template places them; the dialog moves the shown ones into the gaps.
#define IDC_SETUP_ICON 1 // only marks where the icon is drawn
#define IDC_SETUP_RULE 2
#define IDC_SETUP_BANNER 3
#define IDC_SETUP_MOUSE 10
#define IDC_SETUP_RIGHT_MENU 11
#define IDC_SETUP_KEYBOARD 12
#define IDC_SETUP_SOUND 13
#define IDC_SETUP_MIDI 14
