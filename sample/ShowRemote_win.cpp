// show-remote: watches and drives a running packaged show from outside, one step per call, for scripts/demo.
// It finds the show by its program's file name, waits for states that can be seen in its windows, sends the host
// window a text as the movie does, and presses Escape or the close box as a viewer does. Each wait is bounded; exit code 0 means done.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kHostClass[] = "ZozoBrondelWindow";
constexpr char kProjectorClass[] = "ShockwaveFlash";
constexpr DWORD kPollMs = 50;

std::string g_Program; // the packaged program's file name, for example halvane-sample.exe

// Whether a running process of the program matches: any one, or the one with the id.
bool ProgramProcessRuns(DWORD processId = 0) {
    bool found = false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
        found =
            (processId == 0 || entry.th32ProcessID == processId) && lstrcmpiA(entry.szExeFile, g_Program.c_str()) == 0;
    CloseHandle(snapshot);
    return found;
}

BOOL CALLBACK FindHostProc(HWND wnd, LPARAM result) {
    char className[64] = {};
    GetClassNameA(wnd, className, sizeof className);
    DWORD processId = 0;
    GetWindowThreadProcessId(wnd, &processId);
    if (std::strcmp(className, kHostClass) != 0 || !IsWindowVisible(wnd) || !ProgramProcessRuns(processId))
        return TRUE;
    *reinterpret_cast<HWND*>(result) = wnd;
    return FALSE;
}

// The show's visible host window, or nullptr.
HWND FindHost() {
    HWND host = nullptr;
    EnumWindows(FindHostProc, reinterpret_cast<LPARAM>(&host));
    return host;
}

struct OwnedSearch {
    HWND Owner;
    HWND Found = nullptr;
};

BOOL CALLBACK FindOwnedMovieProc(HWND wnd, LPARAM context) {
    OwnedSearch& search = *reinterpret_cast<OwnedSearch*>(context);
    char className[64] = {};
    GetClassNameA(wnd, className, sizeof className);
    if (std::strcmp(className, kProjectorClass) != 0 || GetWindow(wnd, GW_OWNER) != search.Owner)
        return TRUE;
    search.Found = wnd;
    return FALSE;
}

// The projector window that the host took in and shows, or nullptr: its child, or, where the host keeps the movie
// as a window of its own over its client area, a top-level window it owns.
HWND FindMovie(HWND host) {
    HWND movie = FindWindowExA(host, nullptr, kProjectorClass, nullptr);
    if (!movie) {
        OwnedSearch search{host};
        EnumWindows(FindOwnedMovieProc, reinterpret_cast<LPARAM>(&search));
        movie = search.Found;
    }
    return movie && IsWindowVisible(movie) ? movie : nullptr;
}

std::string WindowTitle(HWND wnd) {
    char text[512] = {};
    GetWindowTextA(wnd, text, sizeof text);
    return text;
}

RECT WindowRectOf(HWND wnd) {
    RECT rect{};
    GetWindowRect(wnd, &rect);
    return rect;
}

// The host's client area in screen coordinates.
RECT ClientOnScreen(HWND host) {
    RECT client{};
    GetClientRect(host, &client);
    MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

template <typename Condition> bool WaitFor(DWORD timeoutMs, Condition condition) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(kPollMs);
    }
}

void PrintRect(const char* what, const RECT& rect) {
    std::printf("%s at (%ld, %ld), %ld x %ld\n", what, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
}

// The movie plays inside a framed host window: host shown with a caption, movie shown within its client area, and
// the host's title the one the movie sets once it runs hosted (so the movie's script is running).
int WaitPlaying(const std::string& title, DWORD timeoutMs) {
    HWND host = nullptr;
    HWND movie = nullptr;
    const bool playing = WaitFor(timeoutMs, [&] {
        host = FindHost();
        movie = host ? FindMovie(host) : nullptr;
        return movie && (GetWindowLongA(host, GWL_STYLE) & WS_CAPTION) == WS_CAPTION &&
               Contains(ClientOnScreen(host), WindowRectOf(movie)) && WindowTitle(host) == title;
    });
    if (!playing) {
        std::fprintf(stderr,
                     "show-remote: no framed host window playing the movie with the title \"%s\" "
                     "(host found: %s, movie in it: %s, title: \"%s\")\n",
                     title.c_str(), host ? "yes" : "no", movie ? "yes" : "no", host ? WindowTitle(host).c_str() : "");
        return 1;
    }
    std::printf("title \"%s\"\n", WindowTitle(host).c_str());
    PrintRect("host window", WindowRectOf(host));
    PrintRect("movie", WindowRectOf(movie));
    return 0;
}

// The host covers the screen without a frame and the movie fills it.
int WaitFullScreen(DWORD timeoutMs) {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND host = nullptr;
    HWND movie = nullptr;
    const bool fullScreen = WaitFor(timeoutMs, [&] {
        host = FindHost();
        movie = host ? FindMovie(host) : nullptr;
        if (!movie)
            return false;
        const RECT hostRect = WindowRectOf(host);
        const RECT movieRect = WindowRectOf(movie);
        return EqualRect(&screen, &hostRect) && EqualRect(&screen, &movieRect) &&
               (GetWindowLongA(host, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_BORDER)) == 0;
    });
    if (!fullScreen) {
        std::fprintf(stderr, "show-remote: the show did not fill the screen\n");
        if (host)
            PrintRect("host window", WindowRectOf(host));
        if (movie)
            PrintRect("movie", WindowRectOf(movie));
        return 1;
    }
    PrintRect("host window", WindowRectOf(host));
    PrintRect("movie", WindowRectOf(movie));
    return 0;
}

// Sends the text to the host window as the movie sends its commands: WM_SETTEXT with wParam 0.
int SendText(const std::string& text) {
    HWND host = FindHost();
    if (!host) {
        std::fprintf(stderr, "show-remote: no host window of %s\n", g_Program.c_str());
        return 1;
    }
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(host, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 5000, &result)) {
        std::fprintf(stderr, "show-remote: the host did not answer the text (error %lu)\n", GetLastError());
        return 1;
    }
    return 0;
}

// Brings the show to the front and presses Escape, as the viewer would.
int PressEscape() {
    HWND host = FindHost();
    if (!host) {
        std::fprintf(stderr, "show-remote: no host window of %s\n", g_Program.c_str());
        return 1;
    }
    SetForegroundWindow(host);
    Sleep(200);
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = VK_ESCAPE;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2 ? 0 : 1;
}

// Asks the show to end through the host's close box, as the viewer would.
int Close() {
    HWND host = FindHost();
    if (!host) {
        std::fprintf(stderr, "show-remote: no host window of %s\n", g_Program.c_str());
        return 1;
    }
    return PostMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
}

// The program has ended: no process of that name is left.
int WaitEnd(DWORD timeoutMs) {
    if (!WaitFor(timeoutMs, [] { return !ProgramProcessRuns(); })) {
        std::fprintf(stderr, "show-remote: %s still runs\n", g_Program.c_str());
        return 1;
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: show-remote PROGRAM.exe wait-playing TITLE MS\n"
                         "       show-remote PROGRAM.exe send TEXT\n"
                         "       show-remote PROGRAM.exe wait-fullscreen MS\n"
                         "       show-remote PROGRAM.exe press-escape\n"
                         "       show-remote PROGRAM.exe close\n"
                         "       show-remote PROGRAM.exe wait-end MS\n");
    return 2;
}

DWORD Milliseconds(const char* text) {
    return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    g_Program = argv[1];
    const std::string step = argv[2];
    if (step == "wait-playing" && argc == 5)
        return WaitPlaying(argv[3], Milliseconds(argv[4]));
    if (step == "send" && argc == 4)
        return SendText(argv[3]);
    if (step == "wait-fullscreen" && argc == 4)
        return WaitFullScreen(Milliseconds(argv[3]));
    if (step == "press-escape" && argc == 3)
        return PressEscape();
    if (step == "close" && argc == 3)
        return Close();
    if (step == "wait-end" && argc == 4)
        return WaitEnd(Milliseconds(argv[3]));
    return Usage();
}
