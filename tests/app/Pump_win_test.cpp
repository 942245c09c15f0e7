// The hand-written pump: quit handling, the message filter, and errors raised in a window procedure reaching the
// pump that dispatched the message.
#include "app/Main.h"
#include "base/Error.h"

#include <gtest/gtest.h>

namespace {

// Counts the WM_APP and WM_APP + 1 messages that reach the window procedure; SetUp sets it back to
// zero.
int g_Dispatched = 0;

LRESULT CALLBACK ThrowingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++g_Dispatched;
        try {
            throw Exception("raised in a handler");
        } catch (const std::exception& error) {
            // The error is caught in the procedure and handed to ReportHandlerError; the first
            // test expects the pump that dispatched this message to raise it afterwards, with the
            // same text.
            ReportHandlerError(error);
        }
        return 0;
    }
    if (message == WM_APP + 1) {
        ++g_Dispatched;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class Pump : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = ThrowingProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "PumpTestWindow";
        RegisterClassA(&windowClass);
        window_ = CreateWindowA("PumpTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        // Messages queued while the window was created are pumped before the counter, quit flag
        // and filter are reset, so they cannot count toward a test.
        DrainMessages();
        g_Dispatched = 0;
        g_QuitFlag = false;
        g_MessageFilter = {};
    }
    void TearDown() override {
        g_MessageFilter = {};
        g_QuitFlag = false;
        DestroyWindow(window_);
    }
    HWND window_ = nullptr;
};

TEST_F(Pump, ErrorInAWindowProcedureIsRaisedByThePumpOnce) {
    PostMessageA(window_, WM_APP, 0, 0);
    PostMessageA(window_, WM_APP + 1, 0, 0);
    try {
        PumpOneMessage();
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "raised in a handler");
    }
    // The raised error left WM_APP + 1 in the queue, and this call dispatches it; the third call
    // returns false with nothing left, showing the error is not raised again.
    EXPECT_TRUE(PumpOneMessage()); // the next message is dispatched normally
    EXPECT_EQ(g_Dispatched, 2);
    EXPECT_FALSE(PumpOneMessage());
}

TEST_F(Pump, QuitEndsThePassWithoutReachingTheFilter) {
    // Static, so the lambda can count into it without capturing anything.
    static int filtered = 0;
    filtered = 0;
    g_MessageFilter.Callback = [](void*, MSG&, bool&) { ++filtered; };
    PostQuitMessage(0);
    // The quit message still counts as a pumped message; it only sets g_QuitFlag and never goes
    // through the filter.
    EXPECT_TRUE(PumpOneMessage());
    EXPECT_TRUE(g_QuitFlag);
    EXPECT_EQ(filtered, 0);
}

TEST_F(Pump, HandledByTheFilterIsNeitherTranslatedNorDispatched) {
    static HWND seen = nullptr;
    g_MessageFilter.Callback = [](void* context, MSG& message, bool& handled) {
        seen = message.hwnd;
        // The context decides the result: with true the message is consumed by the filter and the
        // counter stays 0, with false it is dispatched and counts once.
        handled = *static_cast<bool*>(context);
    };
    bool handle = true;
    g_MessageFilter.Context = &handle;
    PostMessageA(window_, WM_APP + 1, 0, 0);
    DrainMessages();
    EXPECT_EQ(seen, window_);
    EXPECT_EQ(g_Dispatched, 0);

    handle = false;
    PostMessageA(window_, WM_APP + 1, 0, 0);
    DrainMessages();
    EXPECT_EQ(g_Dispatched, 1);
}

} // namespace
