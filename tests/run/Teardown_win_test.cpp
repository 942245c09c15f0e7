// The teardown as the host's own window sees it: the shared view is gone with its release, however many messages
// still arrive; window commands that come after the show open and change nothing; and a run that never created
// its directory deletes nothing in a directory of that name.
#include "StubHostWindow.h"
#include "TempDir.h"
#include "app/Main.h"
#include "run/Run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// A hidden host window of the stub's own class, served by the stub's window procedure for the host object, and a
// plain window standing in for the captured projector.
class Teardown : public ::testing::Test {
protected:
    void SetUp() override {
        host_.HostWnd = CreateStubHostWindow();
        ASSERT_NE(host_.HostWnd, nullptr);
        host_.ProjectorWnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                                             GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_.ProjectorWnd, nullptr);
        host_.PopupMenu = CreatePopupMenu();
        AppendMenuA(host_.PopupMenu, MF_STRING, CMD_CLOSE, "Close");
        g_HostObject = &host_;
        g_QuitFlag = false;
    }
    void TearDown() override {
        g_MessageFilter = {};
        try {
            DrainMessages();
        } catch (const std::exception&) {
        }
        g_HostObject = nullptr;
        if (IsWindow(host_.ProjectorWnd))
            DestroyWindow(host_.ProjectorWnd);
        DestroyWindow(host_.HostWnd);
    }

    // A view mapped as the binding maps it, with the settings that make the handlers read it.
    void Bind(RunState& run) {
        run.MappingHandle =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingSectionSize, nullptr);
        ASSERT_NE(run.MappingHandle, nullptr);
        host_.Mapping =
            static_cast<SharedMapping*>(MapViewOfFile(run.MappingHandle, FILE_MAP_ALL_ACCESS, 0, 0, kMappingViewSize));
        ASSERT_NE(host_.Mapping, nullptr);
        host_.Mapping->ExitOnESC = 1;
        host_.Mapping->Embedding = 1;
        host_.Interaction.Value = true;
    }

    TempDir dir_;
    TfrmMain host_;
};

// Messages that the hook library may still post, and the pump's error box may still dispatch, once the view is
// released: each of their handlers reads or writes the view when it has one.
TEST_F(Teardown, ViewIsClearedWithItsReleaseAndLateMessagesLeaveItAlone) {
    RunState run;
    Bind(run);
    // Posted before the teardown, so its own drains meet them after the release too.
    PostMessageA(host_.HostWnd, WM_HOST_PROJECTOR_READY, 0, 0);
    RunTeardown(host_, run);
    EXPECT_EQ(host_.Mapping, nullptr);

    const std::string dde = "dde:Browser:Open:\"http://example.org\",,-1,0,,,";
    const struct {
        const char* Name;
        UINT Message;
        WPARAM WParam;
        LPARAM LParam;
    } late[] = {
        {"frame painted", WM_NCPAINT, 1, 0},
        {"Escape typed on the host", WM_CHAR, VK_ESCAPE, 0},
        {"activate", WM_HOST_ACTIVATE, 0, 0},
        {"ready, repeated until acknowledged", WM_HOST_PROJECTOR_READY, 0, 0},
        {"window activated", WM_HOST_WINDOW_ACTIVATED, 0, 0},
        {"popup menu", WM_HOST_POPUP_MENU, 0, 0},
        {"mouse down", WM_HOST_MOUSE_DOWN, WM_LBUTTONDOWN, 0},
        {"browser request", WM_SETTEXT, 0, reinterpret_cast<LPARAM>(dde.c_str())},
    };
    for (const auto& message : late) {
        SCOPED_TRACE(message.Name);
        SendMessageA(host_.HostWnd, message.Message, message.WParam, message.LParam);
        EXPECT_EQ(host_.Mapping, nullptr);
    }
    EXPECT_FALSE(host_.Dragging) << "no drag starts without a view";
}

// A Setup, Minimize or Full Screen command still queued when the show has ended (a movie's last command, a menu
// item chosen as the projector closed) opens no dialog, restarts nothing and moves no window.
TEST_F(Teardown, WindowCommandsAfterTheShowAreIgnored) {
    RunState run;
    RunTeardown(host_, run);
    g_RestartFlag = false;
    for (const UINT command : {CMD_FULLSCREEN, CMD_MINIMIZE, CMD_SETUP}) {
        SCOPED_TRACE(command);
        SendMessageA(host_.HostWnd, WM_COMMAND, command, 0);
        DrainMessages();
    }
    EXPECT_FALSE(host_.InFullScreen);
    EXPECT_FALSE(IsIconic(host_.HostWnd));
    EXPECT_FALSE(g_RestartFlag);
    EXPECT_EQ(GetWindowLongA(host_.HostWnd, GWL_STYLE) & WS_VISIBLE, 0);
}

// A run that ended by the start-up mutex's time-out, or before creating its directory, met a directory of that name
// that belongs to another show: its hook library, its ".dat" files and the directory itself stay.
TEST_F(Teardown, RunThatDidNotCreateItsDirectoryDeletesNothingThere) {
    const std::string other = dir_.File("Bnd_Rt");
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    for (const char* name : {"tamblerun0.dll", "save.dat", "projector.exe"})
        WriteFile(other + "\\" + name, "another show's");
    for (const std::string& runDir : {other, other + "\\"}) {
        SCOPED_TRACE(runDir);
        host_.RunDir = runDir;
        host_.HookLibraryPath = "tamblerun0.dll"; // a bare name, as before the binding
        RunState run;
        RunTeardown(host_, run);
        EXPECT_TRUE(Exists(other + "\\tamblerun0.dll"));
        EXPECT_TRUE(Exists(other + "\\save.dat"));
        EXPECT_TRUE(Exists(other + "\\projector.exe"));
    }
}

} // namespace
