// The player on the system's own MCI: the error text of a failed open, and a MIDI file opened by its extension,
// played with a notification to a window and stopped the way the run's teardown stops it.
#include "audio/mplayer.h"

#include "MidiBytes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

namespace {

void WriteTenSecondMidi(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << TenSecondMidi();
    ASSERT_TRUE(out.good());
}

// A message-only window that hands MM_MCINOTIFY to the player, as the host window does.
class NotifyWindow {
public:
    explicit NotifyWindow(TMediaPlayer& player) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "HvMciTestWindow";
        RegisterClassA(&windowClass); // a second registration in the same process fails harmlessly
        window_ = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&player));
    }
    ~NotifyWindow() { DestroyWindow(window_); }
    NotifyWindow(const NotifyWindow&) = delete;
    NotifyWindow& operator=(const NotifyWindow&) = delete;

    HWND Handle() const { return window_; }

    // Handles this thread's messages until done() holds or the time is up; answers done().
    template <typename Done> bool PumpUntil(Done done, DWORD milliseconds) {
        const DWORD start = GetTickCount();
        while (!done() && GetTickCount() - start < milliseconds) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            Sleep(10);
        }
        return done();
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kMmMciNotify) {
            auto* player = reinterpret_cast<TMediaPlayer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
            player->HandleMciNotify(wParam);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
};

TEST(PlatformMci, FailedOpenRaisesTheSystemsTextAndStaysClosed) {
    TempDir dir;
    TMediaPlayer player(PlatformMci());
    player.ElementName = dir.File("missing.mid");
    std::string message;
    try {
        player.Open();
    } catch (const EMCIDeviceError& error) {
        message = error.what();
    }
    ASSERT_NE(player.LastError(), 0u);
    std::string systemText;
    ASSERT_TRUE(PlatformMci().GetErrorString(player.LastError(), systemText));
    EXPECT_FALSE(systemText.empty());
    EXPECT_EQ(message, systemText);
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.DeviceId(), 0);
}

// Wine has no MIDI output device, yet its sequencer opens and "plays" the file: the play simply never ends. So the
// file is long enough that a real device is still playing it when it is stopped.
TEST(PlatformMci, MidiFileOpensByItsExtensionAndItsStopIsReportedAsAborted) {
    TempDir dir;
    const std::string path = dir.File("tune.mid");
    WriteTenSecondMidi(path);

    TMediaPlayer player(PlatformMci());
    NotifyWindow window(player);
    ASSERT_NE(window.Handle(), nullptr);
    player.NotifyWindow = reinterpret_cast<uintptr_t>(window.Handle());
    bool midiMuted = false;
    int32_t loopTimes = 3;
    int notifications = 0;
    player.OnNotify = [&](TMediaPlayer& sender) {
        ++notifications;
        ContinueMidiLoop(sender, midiMuted, loopTimes);
    };
    player.ElementName = path;
    player.Open();
    ASSERT_TRUE(player.IsOpen());
    EXPECT_NE(player.DeviceId(), 0);
    EXPECT_EQ(player.GetLength(), 10000u); // milliseconds, the sequencer's own time format

    player.Play();
    EXPECT_EQ(player.LastError(), 0u);
    EXPECT_EQ(player.GetMode(), MciMode::Playing);

    midiMuted = true;
    player.Stop();
    EXPECT_EQ(player.LastError(), 0u);
    ASSERT_TRUE(window.PumpUntil([&] { return notifications > 0; }, 5000));
    EXPECT_EQ(player.NotifyResult(), MciNotifyResult::Aborted);
    EXPECT_EQ(loopTimes, 3);
    EXPECT_EQ(player.GetMode(), MciMode::Stopped);

    player.Close();
    EXPECT_EQ(player.LastError(), 0u);
    EXPECT_FALSE(player.IsOpen());
    window.PumpUntil([] { return false; }, 200);
    EXPECT_EQ(notifications, 1);
}

} // namespace
