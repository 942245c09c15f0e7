// The command-channel tests' window, test keys and raw registry helpers.
#include "CommandFixture.h"

#include "commands/Commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// One class for every CommandWindow; later registrations of it fail and the first one stays in
// use.
constexpr char kWindowClass[] = "HalvaneCommandTestWindow";

} // namespace

// Storing this in GWLP_USERDATA lets WindowProc find the fixture; messages sent during creation
// see no fixture and go to DefWindowProcA.
CommandWindow::CommandWindow() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass); // fails harmlessly when an earlier fixture registered it
    Host.HostWnd = CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, instance, nullptr);
    SetWindowLongPtrA(Host.HostWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

CommandWindow::~CommandWindow() {
    DestroyWindow(Host.HostWnd);
    // Drains messages still queued for the destroyed window so none reach a later test.
    Pump();
}

// SendMessageA runs WindowProc on this thread before returning, so the caption, SendFlags and
// Commands are already updated.
LRESULT CommandWindow::Send(const char* text, WPARAM wParam) {
    return SendMessageA(Host.HostWnd, WM_SETTEXT, wParam, reinterpret_cast<LPARAM>(text));
}

void CommandWindow::Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

std::string CommandWindow::Caption() const {
    char text[512] = "";
    GetWindowTextA(Host.HostWnd, text, sizeof text);
    return text;
}

// WM_SETTEXT passes through WMSetText first; a nonzero Result answers the message and leaves the
// caption unchanged, while zero falls through to DefWindowProcA, which sets it.
LRESULT CALLBACK CommandWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CommandWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message == WM_SETTEXT) {
        HostMessage record{message, wParam, lParam, 0};
        WMSetText(self->Host, record);
        self->SendFlags = InSendMessageEx(nullptr);
        if (record.Result != 0)
            return record.Result;
    }
    // Commands with no control window behind them are recorded by id and handled here.
    if (self && message == WM_COMMAND && lParam == 0) {
        self->Commands.push_back(LOWORD(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Random number below 10^12 under Software, seeded from random_device mixed with the clock; the
// name must be new under both roots.
TestKey::TestKey() {
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    path_ = "Software\\HalvaneTest" + std::to_string(random() % 1000000000000ULL);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path_));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, path_));
}

TestKey::~TestKey() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        DeleteTree(root, path_);
        EXPECT_FALSE(KeyExists(root, path_));
    }
}

// Redirects HKEY_CLASSES_ROOT for this process to a key below the current user; the destructor's
// nullptr restores the default.
ClassesRootOverride::ClassesRootOverride(const std::string& pathBelowCurrentUser) {
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, pathBelowCurrentUser.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, key_), ERROR_SUCCESS);
}

ClassesRootOverride::~ClassesRootOverride() {
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(key_);
}

// Returns an empty list when the key cannot be opened, otherwise names in enumeration order until
// the first failure.
std::vector<std::string> ValueNames(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof name;
        if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// The added null makes the byte count passed on include the terminator that string registry data
// carries.
std::string Sz(const std::string& text) {
    return text + '\0';
}

// Empty optional when the file cannot be opened; binary mode keeps every byte as stored.
std::optional<std::string> ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
