// What the stub and its hook library share: the layout of the mapped view, the names of the objects both sides open
// or register, and the host window's private messages. Portable, so the stub, the hook library and native tests all
// include the one contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// The section is larger than the view; both sides map only the view.
constexpr uint32_t kMappingSectionSize = 11356;
constexpr uint32_t kMappingViewSize = 1356;

// The host window's private messages (WM_USER + n): the two the stub posts to its own window,
constexpr uint32_t WM_HOST_START = 0x401;
constexpr uint32_t WM_HOST_PLAY_MIDI = 0x406;
// and those that only come from outside its process; the hook library posts all of them but 0x408 and 0x40A.
constexpr uint32_t WM_HOST_ACTIVATE = 0x403;
constexpr uint32_t WM_HOST_PROJECTOR_READY = 0x404;
constexpr uint32_t WM_HOST_WINDOW_ACTIVATED = 0x407;
constexpr uint32_t WM_HOST_FOCUS_PROJECTOR = 0x408;
constexpr uint32_t WM_HOST_POPUP_MENU = 0x409;
constexpr uint32_t WM_HOST_STOP_DRAG = 0x40A;
constexpr uint32_t WM_HOST_MOUSE_DOWN = 0x40B;
constexpr uint32_t WM_HOST_CLOSE = 0x40C;
constexpr uint32_t WM_HOST_END_DRAG = 0x40E;

// The host window's class, which other programs look the show up by.
constexpr char HostWindowClass[] = "ZozoBrondelWindow";
// Registered by every stub; a stub that receives it closes its show when the atom it carries names its own program.
constexpr char kCloseMessageName[] = "QGlobalCloseMessage_s-z";

// Named objects. The mapping and the runner message end in the instance suffix; the mutex and the server message
// are shared by every running stub.
constexpr char kMappingNamePrefix[] = "HalvaneRunnerMapping";
constexpr char kRunnerMessagePrefix[] = "HalvaneRunnerMessage";
constexpr char kRunnerSvrMessageName[] = "HalvaneRunnerSvrMessage";
constexpr char kRunnerMutexName[] = "HalvaneRunnerMutex";
constexpr char kInstanceSuffixBase[] = "_BND_RT";

// The hook library as the session carries it; the run extracts it as its stem followed by the run index.
constexpr char kHookLibraryStem[] = "tamblerun";
constexpr char kHookLibraryExtension[] = ".dll";

// Exports the stub requires of the hook library, in the order it looks them up. Only the first four are hook
// procedures (mouse, keyboard, CBT, get-message); the last three must merely exist.
constexpr const char* kHookLibraryExports[] = {"MProc", "KProc", "CProc", "GProc", "WProc", "FProc", "SProc"};
constexpr size_t kHookLibraryExportCount = sizeof kHookLibraryExports / sizeof kHookLibraryExports[0];

// Every 32-bit field sits at a multiple of 4 from the page-aligned view, so each is written whole by one store,
// which is what lets both processes share the view without a lock. Handles are 32-bit values: the stub is 32-bit.
// Setting bytes hold 0 or 1. Strings are a length byte followed by the characters, bounded by the field's width.
#pragma pack(push, 1)
struct SharedMapping {
    uint32_t MouseHook; // 0 when no mouse hook is needed
    uint32_t KeyboardHook;
    uint32_t CbtHook;
    uint32_t GetMessageHook;
    uint8_t Reserved16[8];
    uint32_t ProjectorProcessId;
    uint8_t Reserved28[20];
    uint32_t ProjectorWnd;
    uint32_t HostWnd;
    uint32_t HostWndCopy; // the same handle again
    uint8_t Reserved60[1];
    uint8_t NotKeyInteraction; // any key ends the show; rewritten by every show-loop cycle
    uint8_t NotInteraction;
    uint8_t NotRightClickMenu;
    uint8_t Reserved64[4];
    uint8_t FixedOneByte; // always 1
    uint8_t Reserved69[4];
    uint8_t DisableW95Key;
    uint8_t DisableScreenSaver;
    uint8_t Reserved75[1];
    uint32_t StubThreadId; // the stub's GUI thread, target of the runner message
    uint8_t ExitOnESC;
    uint8_t CloseMenu;
    uint8_t SetupMenu;
    uint8_t MenuShowing;
    uint8_t Draggable;
    uint8_t Reserved85[3];
    uint32_t FixedOne; // set to 1 as soon as the view is zeroed
    uint8_t Reserved92[4];
    uint8_t ReadyAck;
    uint8_t HideCursor;
    uint8_t MinimizeMenu;
    uint8_t Reserved99[1];
    uint32_t Started; // 1 once the projector is shown
    uint32_t StubProcessId;
    uint8_t Reserved108[8];
    uint8_t InitialDir[256];
    uint8_t BrowserCommand[256];
    uint8_t DdeApplication[256];
    uint8_t DdeTopic[256];
    uint8_t GetMessageHookSet;
    uint8_t Reserved1141[1];
    uint8_t Embedding;
    uint8_t ProjectorV6OrLater;
    int32_t RightMenuDeleteItems[50]; // the project's item numbers, 4 bytes each
    uint32_t ProjectorMajor;
    uint32_t ProjectorThreadId;
    uint8_t PassESC;
    uint8_t CreatingProcess; // 1 just before the projector is created
    uint8_t Reserved1354[2];
};
#pragma pack(pop)

static_assert(std::is_standard_layout_v<SharedMapping> && std::is_trivially_copyable_v<SharedMapping>);
static_assert(sizeof(SharedMapping) == kMappingViewSize);
static_assert(kMappingViewSize <= kMappingSectionSize);
static_assert(offsetof(SharedMapping, MouseHook) == 0);
static_assert(offsetof(SharedMapping, KeyboardHook) == 4);
static_assert(offsetof(SharedMapping, CbtHook) == 8);
static_assert(offsetof(SharedMapping, GetMessageHook) == 12);
static_assert(offsetof(SharedMapping, ProjectorProcessId) == 24);
static_assert(offsetof(SharedMapping, ProjectorWnd) == 48);
static_assert(offsetof(SharedMapping, HostWnd) == 52);
static_assert(offsetof(SharedMapping, HostWndCopy) == 56);
static_assert(offsetof(SharedMapping, NotKeyInteraction) == 61);
static_assert(offsetof(SharedMapping, NotInteraction) == 62);
static_assert(offsetof(SharedMapping, NotRightClickMenu) == 63);
static_assert(offsetof(SharedMapping, FixedOneByte) == 68);
static_assert(offsetof(SharedMapping, DisableW95Key) == 73);
static_assert(offsetof(SharedMapping, DisableScreenSaver) == 74);
static_assert(offsetof(SharedMapping, StubThreadId) == 76);
static_assert(offsetof(SharedMapping, ExitOnESC) == 80);
static_assert(offsetof(SharedMapping, CloseMenu) == 81);
static_assert(offsetof(SharedMapping, SetupMenu) == 82);
static_assert(offsetof(SharedMapping, MenuShowing) == 83);
static_assert(offsetof(SharedMapping, Draggable) == 84);
static_assert(offsetof(SharedMapping, FixedOne) == 88);
static_assert(offsetof(SharedMapping, ReadyAck) == 96);
static_assert(offsetof(SharedMapping, HideCursor) == 97);
static_assert(offsetof(SharedMapping, MinimizeMenu) == 98);
static_assert(offsetof(SharedMapping, Started) == 100);
static_assert(offsetof(SharedMapping, StubProcessId) == 104);
static_assert(offsetof(SharedMapping, InitialDir) == 116);
static_assert(offsetof(SharedMapping, BrowserCommand) == 372);
static_assert(offsetof(SharedMapping, DdeApplication) == 628);
static_assert(offsetof(SharedMapping, DdeTopic) == 884);
static_assert(offsetof(SharedMapping, GetMessageHookSet) == 1140);
static_assert(offsetof(SharedMapping, Embedding) == 1142);
static_assert(offsetof(SharedMapping, ProjectorV6OrLater) == 1143);
static_assert(offsetof(SharedMapping, RightMenuDeleteItems) == 1144);
static_assert(offsetof(SharedMapping, ProjectorMajor) == 1344);
static_assert(offsetof(SharedMapping, ProjectorThreadId) == 1348);
static_assert(offsetof(SharedMapping, PassESC) == 1352);
static_assert(offsetof(SharedMapping, CreatingProcess) == 1353);

// "_BND_RT", followed by the run index in decimal unless it is 0.
std::string InstanceSuffix(int32_t runIndex);

// The mapping's and the runner message's names for one instance suffix.
std::string MappingName(std::string_view instanceSuffix);
std::string RunnerMessageName(std::string_view instanceSuffix);

// The run index in the hook library's own file name, as the run wrote it: "tamblerun" (any case), the index in
// decimal without leading zeros, then ".dll" (any case); a leading directory is ignored. Any other name, including
// the unnumbered "tamblerun.dll", gives nullopt: the run always numbers the library, so such a name was not
// written by a run, and guessing an index could attach the library to another stub's mapping.
std::optional<int32_t> RunIndexFromHookLibraryName(std::string_view fileName);

// Stores text into a string field of the given width as a length byte and the characters, cut to what fits
// (at most width - 1 and 255 characters); the rest of the field is left as it was.
void StoreMappingString(uint8_t* field, size_t width, std::string_view text);

// Reads a string field; a length byte beyond the field's width (written by the other process) is cut to the width.
std::string LoadMappingString(const uint8_t* field, size_t width);

template <size_t N> void StoreMappingString(uint8_t (&field)[N], std::string_view text) {
    StoreMappingString(field, N, text);
}

template <size_t N> std::string LoadMappingString(const uint8_t (&field)[N]) {
    return LoadMappingString(field, N);
}
