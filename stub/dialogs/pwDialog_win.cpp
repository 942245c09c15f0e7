// The password prompt and the check that runs it: the PW_DIALOG template, its dialog procedure, the edit control's
// subclass that makes Enter confirm, and the comparison of the typed text's hash with the stored one.
#include "dialogs/pwDialog.h"

#include "app/Main.h"
#include "dialogs/PasswordHash.h"
#include "dialogs/resource.h"

const std::string CancelMarker = "\x01"
                                 "CanCel"
                                 "\x0E";
TfrmPWDialog* g_PWDialog = nullptr;

namespace {

constexpr int kMaxTyped = 1023;
constexpr int kAttempts = 3;
constexpr DWORD kWrongPause = 333;

// The edit control's own procedure while it is subclassed.
WNDPROC g_EditPrevious = nullptr;

// Takes the typed text and closes the prompt as confirmed: what OK and Enter do.
void Confirm(TfrmPWDialog& dialog) {
    char typed[kMaxTyped + 1];
    const int length = GetWindowTextA(dialog.EditWnd, typed, sizeof typed);
    dialog.EnteredText.assign(typed, length > 0 ? static_cast<size_t>(length) : 0);
    SecureZeroMemory(typed, sizeof typed);
    // The control's copy goes too: blanks of the same length take the place of the characters in its buffer.
    if (length > 0)
        SetWindowTextA(dialog.EditWnd, std::string(static_cast<size_t>(length), ' ').c_str());
    dialog.Accepted = 1;
    SendMessageA(dialog.DialogWnd, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam == VK_RETURN)
        return 0;
    if (message == WM_CHAR && wParam == '\r') {
        if (g_PWDialog)
            Confirm(*g_PWDialog);
        return 0;
    }
    return CallWindowProcA(g_EditPrevious, window, message, wParam, lParam);
}

void OnInitDialog(TfrmPWDialog& dialog, TfrmMain& host, HWND window) {
    dialog.LabelFont = CreateFontA(12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    // Centred on the work area's size; its origin is left out.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT own{};
    GetWindowRect(window, &own);
    SetWindowPos(window, nullptr, (work.right - work.left) / 2 - (own.right - own.left) / 2,
                 (work.bottom - work.top) / 2 - (own.bottom - own.top) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    dialog.DialogWnd = window;
    const HWND label = GetDlgItem(window, IDC_PW_LABEL);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(dialog.LabelFont), TRUE);
    SetWindowTextA(label, host.PWEditLabel.c_str());
    dialog.EditWnd = GetDlgItem(window, IDC_PW_EDIT);
    g_EditPrevious = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog.EditWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    if (!g_EditPrevious)
        MessageBeep(MB_ICONASTERISK);
    dialog.Icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(dialog.Icon));
}

INT_PTR CALLBACK PWDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    TfrmPWDialog* dialog = g_PWDialog;
    if (!dialog || !g_HostObject)
        return FALSE;
    try {
        switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(*dialog, *g_HostObject, window);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_PW_OK) {
                Confirm(*dialog);
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_PW_CANCEL) {
                dialog->Accepted = 0;
                SendMessageA(window, WM_CLOSE, 0, 0);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            DestroyWindow(window);
            return TRUE;
        case WM_DESTROY:
            if (dialog->LabelFont)
                DeleteObject(dialog->LabelFont);
            dialog->LabelFont = nullptr;
            return FALSE;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE)
                SendMessageA(window, WM_CANCELMODE, 0, 0);
            return FALSE;
        default:
            return FALSE;
        }
    } catch (const std::exception& error) {
        ReportHandlerError(error);
        return FALSE;
    }
}

} // namespace

TfrmPWDialog::TfrmPWDialog() {
    EnteredText.reserve(kMaxTyped + 1);
    g_PWDialog = this;
}

TfrmPWDialog::~TfrmPWDialog() {
    // Destroyed while still published: the procedures see its last messages, the subclass forwards them.
    if (DialogWnd && IsWindow(DialogWnd))
        DestroyWindow(DialogWnd);
    g_PWDialog = nullptr;
    g_EditPrevious = nullptr;
    WipeText(EnteredText);
}

void WipeText(std::string& text) {
    text.resize(text.capacity());
    SecureZeroMemory(&text[0], text.size());
    text.clear();
}

void RunDialogLoop(HWND dialog) {
    bool input = true;
    while (IsWindow(dialog) && !g_QuitFlag) {
        if (input)
            DrainMessages();
        // Waits for the next message instead of spinning, 11 ms at most; a wait that timed out brought nothing to
        // drain, so the next round only checks the window and the quit flag again.
        if (IsWindow(dialog) && !g_QuitFlag)
            input = MsgWaitForMultipleObjectsEx(0, nullptr, 11, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_TIMEOUT;
    }
}

std::string TfrmMain::PromptPassword() {
    // Receives the typed text by a move of the prompt's heap buffer, so its characters are never copied.
    std::string result;
    TfrmPWDialog dialog;

    SetLastError(0);
    const HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), "PW_DIALOG", HostWnd, PWDialogProc, 0);
    if (!window)
        MessageBoxA(nullptr, "Error creating PW dialog", "Error", MB_OK);
    SetWindowTextA(window, ScreenName.c_str());
    ShowWindow(window, SW_SHOWNORMAL);
    RunDialogLoop(window);

    if (dialog.Accepted == 1)
        result = std::move(dialog.EnteredText);
    else
        result = CancelMarker;
    return result;
}

bool TfrmMain::CheckPassword() {
    if (!Password)
        return true;
    static const int32_t cancelHash = HashPassword(CancelMarker);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string typed = PromptPassword();
        const int32_t hash = HashPassword(typed);
        WipeText(typed);
        if (hash == AlignmentX)
            return true;
        if (hash == cancelHash)
            return false;
        Sleep(kWrongPause);
        MessageBoxA(HostWnd, PWrong.c_str(), "Error", MB_OK);
    }
    return false;
}
