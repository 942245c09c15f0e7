// The stand-in projector: a window of the projector's class with its View menu and full-screen command, which paints
// a frame counter, ends on WM_CLOSE and, as its script says, sends texts to its host, exits, crashes or never shows.
#include "StandinMenu.h"
#include "StandinScript.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kClassName[] = "ShockwaveFlash";
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 40;
constexpr int kMovieWidth = 400;
constexpr int kMovieHeight = 300;
constexpr char kEngineWindowVariable[] = "BrondelEngine_WH";

// Dies as a crashing projector does: no window message, no clean-up and, unlike an unhandled exception, no debugger
// or crash dialog under Wine.
[[noreturn]] void Crash() {
    TerminateProcess(GetCurrentProcess(), kStandinCrashCode);
    ExitProcess(kStandinCrashCode); // not reached: terminating the own process does not return
}

// The script's "after" lines in file order, each due once its time since the program's start has passed.
class Timeline {
public:
    explicit Timeline(const std::vector<ScriptAction>& actions) : actions_(actions) {}
    // The first action not yet carried out, if its time has come.
    const ScriptAction* Due() const {
        if (next_ >= actions_.size() || GetTickCount() - start_ < actions_[next_].AtMs)
            return nullptr;
        return &actions_[next_];
    }
    void Advance() { ++next_; }

private:
    const std::vector<ScriptAction>& actions_;
    size_t next_ = 0;
    DWORD start_ = GetTickCount();
};

// The window that the launcher named in its environment, or nullptr.
HWND EngineWindow() {
    char text[32] = {};
    const DWORD n = GetEnvironmentVariableA(kEngineWindowVariable, text, sizeof text);
    if (n == 0 || n >= sizeof text)
        return nullptr;
    const std::optional<uint32_t> number = ParseWindowNumber(text);
    return number ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(*number)) : nullptr;
}

class Projector {
public:
    explicit Projector(StandinScript script) : script_(std::move(script)), timeline_(script_.Actions) {}

    bool Create(HINSTANCE instance, int showCommand);
    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    void OnTick();
    void OnCommand(WORD id);
    void OnPaint();
    void ToggleFullScreen();
    void RunDueActions();
    HWND HostWindow() const;
    HWND TextTarget() const;

    StandinScript script_;
    Timeline timeline_;
    HWND engineWnd_ = EngineWindow();
    HWND wnd_ = nullptr;
    HMENU menu_ = nullptr;
    bool runningActions_ = false; // a settext can let sent messages in, and with them another tick
    unsigned frame_ = 0;
    int exitCode_ = 0;
    bool fullScreen_ = false;
    LONG savedStyle_ = 0;
    UINT closeMessage_ = 0;
    RECT savedRect_{}; // in the parent's client coordinates
};

Projector* g_Projector = nullptr;

// A close broadcast that names, through the environment this program inherited, the show it was started from: the
// variable named by the atom holds the ending host's window.
bool ParentShowEnded(WPARAM hostWindow, LPARAM atom) {
    char name[1024] = {};
    char value[64] = {};
    if (hostWindow == 0 || !GlobalGetAtomNameA(LOWORD(atom), name, sizeof name))
        return false;
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value && std::to_string(hostWindow) == value;
}

LRESULT CALLBACK ProjectorWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return g_Projector->HandleMessage(wnd, msg, wParam, lParam);
}

bool Projector::Create(HINSTANCE instance, int showCommand) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ProjectorWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc))
        return false;

    const DWORD style = script_.Fixed ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX : WS_OVERLAPPEDWINDOW;
    menu_ = BuildStandinMenu(script_.Menu, script_.FullScreenId);
    RECT rect{0, 0, kMovieWidth, kMovieHeight};
    AdjustWindowRectEx(&rect, style, menu_ != nullptr, 0);
    // CW_USEDEFAULT lets the system apply the place that the launcher gave in the start-up information, off-screen
    // included, to this first overlapped window.
    wnd_ = CreateWindowExA(0, kClassName, "Stand-in projector", style, CW_USEDEFAULT, CW_USEDEFAULT,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, menu_, instance, nullptr);
    if (!wnd_)
        return false;
    closeMessage_ = RegisterWindowMessageA("QGlobalCloseMessage_s-z");
    SetTimer(wnd_, kTickTimer, kTickMs, nullptr);
    ShowWindow(wnd_, showCommand);
    UpdateWindow(wnd_);
    return true;
}

LRESULT Projector::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        if (wParam == kTickTimer)
            OnTick();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills everything
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_CLOSE:
        DestroyWindow(wnd);
        return 0;
    case WM_DESTROY:
        KillTimer(wnd, kTickTimer);
        // The menu bar goes with the window only while it is attached.
        if (fullScreen_ && menu_)
            DestroyMenu(menu_);
        PostQuitMessage(exitCode_);
        return 0;
    default:
        if (msg == closeMessage_ && closeMessage_ != 0 && ParentShowEnded(wParam, lParam)) {
            DestroyWindow(wnd);
            return 0;
        }
        return DefWindowProcA(wnd, msg, wParam, lParam);
    }
}

void Projector::OnTick() {
    ++frame_;
    InvalidateRect(wnd_, nullptr, FALSE);
    RunDueActions();
}

void Projector::OnCommand(WORD id) {
    if (id == script_.FullScreenId)
        ToggleFullScreen();
    else if (id == kStandinExitCmd)
        PostMessageA(wnd_, WM_CLOSE, 0, 0);
}

// Full screen fills the screen, or the host's client area once the window has been taken into a host, without frame
// or menu; the same command restores the framed window where it was.
void Projector::ToggleFullScreen() {
    HWND parent = GetAncestor(wnd_, GA_PARENT);
    if (!fullScreen_) {
        savedStyle_ = GetWindowLongA(wnd_, GWL_STYLE);
        GetWindowRect(wnd_, &savedRect_);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&savedRect_), 2);
        LONG style = savedStyle_ & ~(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
        if (!(style & WS_CHILD))
            style |= WS_POPUP;
        SetWindowLongA(wnd_, GWL_STYLE, style);
        SetMenu(wnd_, nullptr);
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (parent && parent != GetDesktopWindow())
            GetClientRect(parent, &area);
        fullScreen_ = true;
        SetWindowPos(wnd_, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    } else {
        SetWindowLongA(wnd_, GWL_STYLE, savedStyle_);
        SetMenu(wnd_, menu_);
        fullScreen_ = false;
        SetWindowPos(wnd_, nullptr, savedRect_.left, savedRect_.top, savedRect_.right - savedRect_.left,
                     savedRect_.bottom - savedRect_.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    InvalidateRect(wnd_, nullptr, FALSE);
}

// The frame is drawn off-screen and copied to the window in one piece. Like a projector, the stand-in paints its own
// window and nothing else, so what the screen shows of it is what the host made of its window.
void Projector::OnPaint() {
    PAINTSTRUCT ps;
    HDC windowDc = BeginPaint(wnd_, &ps);
    RECT client;
    GetClientRect(wnd_, &client);
    HDC dc = CreateCompatibleDC(windowDc);
    HBITMAP frame = CreateCompatibleBitmap(windowDc, std::max(1L, client.right), std::max(1L, client.bottom));
    HGDIOBJ previous = SelectObject(dc, frame);
    HBRUSH background = CreateSolidBrush(fullScreen_ ? RGB(24, 96, 64) : RGB(32, 72, 144));
    FillRect(dc, &client, background);
    DeleteObject(background);
    // A band that moves with the frame counter, so consecutive screenshots show that the movie plays.
    const int width = client.right > 0 ? client.right : 1;
    RECT band{static_cast<LONG>((frame_ * 8) % static_cast<unsigned>(width)), client.bottom - 24, 0, client.bottom};
    band.right = band.left + 40;
    HBRUSH bandBrush = CreateSolidBrush(RGB(240, 200, 40));
    FillRect(dc, &band, bandBrush);
    DeleteObject(bandBrush);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    char text[160];
    std::snprintf(text, sizeof text, "Stand-in projector\nframe %u\n%s, %ld x %ld", frame_,
                  fullScreen_ ? "full screen" : "framed", client.right, client.bottom);
    RECT textRect = client;
    textRect.top += 16;
    DrawTextA(dc, text, -1, &textRect, DT_CENTER | DT_TOP | DT_NOPREFIX);

    BitBlt(windowDc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, previous);
    DeleteObject(frame);
    DeleteDC(dc);
    EndPaint(wnd_, &ps);
}

// The window that took this one in: its parent once re-parented, or its owner when the host keeps it as an owned
// top-level window. nullptr while neither, so the texts wait for the show.
HWND Projector::HostWindow() const {
    HWND parent = GetAncestor(wnd_, GA_PARENT);
    if (parent && parent != GetDesktopWindow())
        return parent;
    return GetWindow(wnd_, GW_OWNER);
}

// Where a settext goes once the window is hosted: the launcher's window named in the environment while it exists,
// otherwise the hosting window.
HWND Projector::TextTarget() const {
    HWND host = HostWindow();
    if (!host)
        return nullptr;
    return engineWnd_ && IsWindow(engineWnd_) ? engineWnd_ : host;
}

void Projector::RunDueActions() {
    if (runningActions_)
        return;
    runningActions_ = true;
    while (const ScriptAction* action = timeline_.Due()) {
        if (action->What == ScriptAction::Kind::Crash)
            Crash();
        if (action->What == ScriptAction::Kind::Exit) {
            timeline_.Advance();
            exitCode_ = action->ExitCode;
            DestroyWindow(wnd_);
            break;
        }
        HWND target = TextTarget();
        if (!target)
            break; // not hosted yet: try again on the next tick
        timeline_.Advance();
        SendMessageA(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(action->Text.c_str()));
    }
    runningActions_ = false;
}

// A projector that never shows a window: a thread timer drives its exit and crash lines, and a WM_QUIT posted to its
// thread ends it as it ends a windowed one. Without a window it is never hosted, so a settext line waits for ever.
int RunWithoutWindow(const StandinScript& script) {
    Timeline timeline(script.Actions);
    SetTimer(nullptr, 0, kTickMs, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (const ScriptAction* action = timeline.Due()) {
            if (action->What == ScriptAction::Kind::Crash)
                Crash();
            if (action->What == ScriptAction::Kind::Exit)
                return action->ExitCode;
        }
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void WriteError(const std::string& text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (err && err != INVALID_HANDLE_VALUE)
        WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The script named on the command line, or standin.txt beside the program when there is no argument.
std::string ScriptPath(bool& named) {
    const char* line = GetCommandLineA();
    if (*line == '"') {
        line = std::strchr(line + 1, '"');
        line = line ? line + 1 : "";
    } else {
        while (*line && *line != ' ' && *line != '\t')
            ++line;
    }
    std::string argument = line;
    argument.erase(0, argument.find_first_not_of(" \t"));
    argument.erase(argument.find_last_not_of(" \t") + 1);
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
        argument = argument.substr(1, argument.size() - 2);
    named = !argument.empty();
    if (named)
        return argument;
    char module[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path(module, n);
    return path.substr(0, path.find_last_of('\\') + 1) + "standin.txt";
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    bool named = false;
    const std::string path = ScriptPath(named);
    std::ifstream in(path, std::ios::binary);
    if (!in && named) {
        WriteError("cannot read " + path + "\n");
        return 2;
    }
    std::string error;
    std::optional<StandinScript> script =
        ParseStandinScript(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), error);
    if (!script) {
        WriteError(path + ": " + error + "\n");
        return 2;
    }

    if (script->AtOnce) {
        if (script->AtOnce->What == ScriptAction::Kind::Crash)
            Crash();
        return script->AtOnce->ExitCode;
    }
    if (script->NoWindow)
        return RunWithoutWindow(*script);

    const DWORD lingerMs = script->LingerMs;
    Projector projector(std::move(*script));
    g_Projector = &projector;
    if (!projector.Create(instance, showCommand))
        return 3;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Sleep(lingerMs);
    return static_cast<int>(msg.wParam);
}
