// The setup dialog from the SETUP_DIALOG template: the settings read again, the password asked, the boxes of the
// choices that the project leaves to the viewer shown and moved into the gaps of the hidden ones, the icon drawn in
// its placeholder, white on black; and the five viewer preferences compared and written when it closes.
#include "dialogs/Setup.h"

#include "app/Main.h"
#include "app/ReadProjectSettings.h"
#include "dialogs/pwDialog.h"
#include "dialogs/resource.h"
#include "settings/Registry.h"

#include <algorithm>
#include <iterator>

TfrmSetup* g_SetupDialog = nullptr;

namespace {

constexpr char kDirectoryValue[] = "Directory";
constexpr char kDirectoryDefault[] = "c:\\scrnkeep";
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

struct BoxInfo {
    int Id;
    SettingRecord ProjectSettings::*Setting;
};

// In the order of TfrmSetup::Box.
constexpr BoxInfo kBoxes[SetupBoxCount] = {{IDC_SETUP_SOUND, &ProjectSettings::Sound},
                                           {IDC_SETUP_MIDI, &ProjectSettings::Midi},
                                           {IDC_SETUP_MOUSE, &ProjectSettings::Interaction},
                                           {IDC_SETUP_RIGHT_MENU, &ProjectSettings::RightClickMenu},
                                           {IDC_SETUP_KEYBOARD, &ProjectSettings::KeyInteraction}};

SettingRecord& Choice(TfrmSetup& setup, int box) {
    return setup.Settings.*kBoxes[box].Setting;
}

int BoxOfId(int id) {
    for (int box = 0; box < SetupBoxCount; ++box)
        if (kBoxes[box].Id == id)
            return box;
    return -1;
}

bool Checked(HWND box) {
    return (SendMessageA(box, BM_GETSTATE, 0, 0) & 1) != 0;
}

// What the re-read gives the host rather than the scratch copy. The host's MIDI loop counter is left alone: it
// belongs to the playback that is running, and the next pass reads it afresh.
void StoreIntoHost(ProjectSettings& read, TfrmMain& host) {
    host.Password = read.Password;
    host.AlignmentX = read.AlignmentX;
    host.PWEditLabel = std::move(read.PWEditLabel);
    host.PWrong = std::move(read.PWrong);
    host.HideCursor = read.HideCursor;
    host.BeforeShow = std::move(read.BeforeShow);
    host.RightMenuDeleteItems = read.RightMenuDeleteItems;
    host.ProjectorMajor = read.ProjectorMajor;
    host.PassESC = read.PassESC;
}

// The gap rules work on the recorded positions, which the boxes are then moved to.
void CloseGaps(TfrmSetup& setup) {
    BoxPosition positions[SetupBoxCount];
    bool choosable[SetupBoxCount];
    for (int box = 0; box < SetupBoxCount; ++box) {
        positions[box] = {setup.Boxes[box].Left, setup.Boxes[box].Top};
        choosable[box] = Choice(setup, box).Choosable;
    }
    CloseSetupGaps(positions, choosable);
    for (int box = 0; box < SetupBoxCount; ++box) {
        setup.Boxes[box].Left = positions[box].Left;
        setup.Boxes[box].Top = positions[box].Top;
    }
}

POINT ClientTopLeft(HWND dialog, HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    POINT corner{rect.left, rect.top};
    ScreenToClient(dialog, &corner);
    return corner;
}

void OnInitDialog(TfrmSetup& setup, HWND window) {
    ReadProjectSettings(setup.Host, setup.Settings);
    StoreIntoHost(setup.Settings, setup.Host);
    setup.AccessGranted = setup.Host.CheckPassword();
    if (!setup.AccessGranted) {
        SendMessageA(window, WM_CLOSE, 0, 0);
        return;
    }
    setup.LabelFont = CreateFontA(12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    setup.BlackBrush = CreateSolidBrush(kBlack);
    setup.DialogWnd = window;
    const WPARAM font = reinterpret_cast<WPARAM>(setup.LabelFont);
    SendMessageA(GetDlgItem(window, IDC_SETUP_BANNER), WM_SETFONT, font, TRUE);

    for (int id = 10; id <= 14; ++id) {
        SetupCheckBox& box = setup.Boxes[BoxOfId(id)];
        box.Handle = GetDlgItem(window, id);
        SendMessageA(box.Handle, WM_SETFONT, font, TRUE);
        const POINT corner = ClientTopLeft(window, box.Handle);
        box.Left = corner.x;
        box.Top = corner.y;
    }
    SetupCheckBox before[SetupBoxCount];
    std::copy(std::begin(setup.Boxes), std::end(setup.Boxes), before);
    CloseGaps(setup);
    for (int box : {MouseBox, KeyboardBox, RightMenuBox, SoundBox, MidiBox}) {
        SetupCheckBox& b = setup.Boxes[box];
        if (!SetWindowPos(b.Handle, nullptr, b.Left, b.Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
            b = before[box];
    }

    const HWND placeholder = GetDlgItem(window, IDC_SETUP_ICON);
    GetWindowRect(placeholder, &setup.IconRect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&setup.IconRect), 2);
    DestroyWindow(placeholder);
    setup.Icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(setup.Icon));
}

// The checked state is read back from the box, whatever the notification was.
bool OnBoxCommand(TfrmSetup& setup, int id) {
    const int box = BoxOfId(id);
    if (box < 0)
        return false;
    const HWND handle = setup.Boxes[box].Handle;
    Choice(setup, box).Value = Checked(handle);
    if (box == MouseBox) {
        // Only the box follows; the record's Enabled stays as it was read.
        const HWND rightMenu = setup.Boxes[RightMenuBox].Handle;
        EnableWindow(rightMenu, Checked(handle));
        InvalidateRect(handle, nullptr, FALSE);
        InvalidateRect(rightMenu, nullptr, FALSE);
    }
    return true;
}

void OnPaint(TfrmSetup& setup, HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    if (setup.Icon)
        DrawIcon(dc, setup.IconRect.left, setup.IconRect.top, setup.Icon);
    EndPaint(window, &paint);
}

INT_PTR HandleMessage(TfrmSetup& setup, HWND window, UINT message, WPARAM wParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(setup, window);
        return TRUE;
    case WM_COMMAND:
        return OnBoxCommand(setup, LOWORD(wParam));
    case WM_PAINT:
        OnPaint(setup, window);
        return TRUE;
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(setup.BlackBrush);
    case WM_CTLCOLORSTATIC: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kWhite);
        SetBkColor(dc, kBlack);
        return reinterpret_cast<INT_PTR>(setup.BlackBrush);
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE)
            SendMessageA(window, WM_CANCELMODE, 0, 0);
        return FALSE;
    case WM_NEXTDLGCTL:
        MessageBeep(0);
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return TRUE;
    case WM_DESTROY:
        if (setup.BlackBrush)
            DeleteObject(setup.BlackBrush);
        if (setup.LabelFont)
            DeleteObject(setup.LabelFont);
        setup.BlackBrush = nullptr;
        setup.LabelFont = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK SetupDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    TfrmSetup* setup = g_SetupDialog;
    if (!setup)
        return FALSE;
    try {
        return HandleMessage(*setup, window, message, wParam);
    } catch (...) {
        // No error crosses the system's frames. One raised during creation goes back to OpenSetupDialog with the
        // dialog destroyed; a later one to the pump that dispatched the message.
        if (message == WM_INITDIALOG) {
            setup->InitError = std::current_exception();
            DestroyWindow(window);
        } else {
            try {
                throw;
            } catch (const std::exception& error) {
                ReportHandlerError(error);
            } catch (...) {
            }
        }
        return FALSE;
    }
}

} // namespace

TfrmSetup::TfrmSetup(TfrmMain& host) : Host(host) {
    g_SetupDialog = this;
}

TfrmSetup::~TfrmSetup() {
    if (DialogWnd && IsWindow(DialogWnd))
        DestroyWindow(DialogWnd);
    g_SetupDialog = nullptr;
}

bool TfrmSetup::Run() {
    SetLastError(0);
    const HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), "SETUP_DIALOG", Host.HostWnd, SetupDialogProc, 0);
    if (InitError)
        std::rethrow_exception(InitError);
    if (!window && AccessGranted)
        MessageBoxA(nullptr, "Error creating Setup dialog", "Error", MB_OK);
    SetWindowTextA(window, (Settings.ScreenName + " - Setup").c_str());

    for (int box = 0; box < SetupBoxCount; ++box) {
        // No boxes without a dialog, and a null window would invalidate the whole screen.
        const HWND handle = Boxes[box].Handle;
        if (!handle)
            continue;
        const SettingRecord& choice = Choice(*this, box);
        const bool shown = (GetWindowLongA(handle, GWL_STYLE) & WS_VISIBLE) != 0;
        if (shown != choice.Choosable)
            ShowWindow(handle, choice.Choosable ? SW_SHOW : SW_HIDE);
        EnableWindow(handle, choice.Enabled);
        SendMessageA(handle, BM_SETCHECK, choice.Value ? BST_CHECKED : BST_UNCHECKED, 0);
        InvalidateRect(handle, nullptr, TRUE);
    }
    Directory = Host.Prefs->GetSectionText(Host.ExeBaseName, kDirectoryValue, kDirectoryDefault);

    if (AccessGranted) {
        ShowWindow(window, SW_SHOWNORMAL);
        RunDialogLoop(window);
    }

    // A value that is not stored yet reads as the one about to be written, so it counts as unchanged.
    const struct {
        const char* Name;
        bool Value;
    } preferences[] = {{"MouseExit", !Settings.Interaction.Value},
                       {"AnyKeyExit", !Settings.KeyInteraction.Value},
                       {"Mute", Settings.Sound.Value},
                       {"MidiMute", Settings.Midi.Value},
                       {"DisplayRightClickMenu", Settings.RightClickMenu.Value}};
    THvRegIniFile& store = *Host.Prefs;
    for (const auto& preference : preferences)
        if (store.GetSectionFlag(Host.ExeBaseName, preference.Name, preference.Value) != preference.Value)
            Changed = true;
    for (const auto& preference : preferences)
        store.PutSectionFlag(Host.ExeBaseName, preference.Name, preference.Value);
    return Changed;
}

bool TfrmMain::OpenSetupDialog() {
    TfrmSetup setup(*this);
    return setup.Run();
}
