// The show loop's task-bar and topmost modes, from the settings, the movie's full screen and the system.
#include "run/ShowModes.h"

#include <gtest/gtest.h>

namespace {

TEST(ShowModes, TaskBarAndTopmostFollowTheTable) {
    // ShowState fields: InFullScreen, FullScreen, CustomSize, NoBorder, NoTitle, AlwaysOnTop, TopmostSystem.
    const struct {
        const char* What;
        ShowState State;
        bool TaskBar, Topmost;
    } cases[] = {
        {"a window on any system", {false, false, false, false, false, false, true}, false, false},
        {"always on top", {false, false, false, false, false, true, true}, false, true},
        {"the movie's full screen, on any system", {true, false, true, false, false, false, false}, true, true},
        {"plain full screen on an older system", {false, true, false, false, false, false, false}, false, false},
        {"plain full screen where it must be topmost", {false, true, false, false, false, false, true}, true, true},
        {"full screen, custom size with frame", {false, true, true, false, false, false, true}, false, false},
        {"full screen, custom size without border", {false, true, true, true, false, false, true}, true, false},
        {"full screen, custom size without title", {false, true, true, false, true, false, true}, true, false},
        {"full screen, custom size without title on an older system",
         {false, true, true, false, true, false, false},
         false,
         false},
        {"full screen, custom size, on top", {false, true, true, false, false, true, true}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(TaskBarMode(c.State), c.TaskBar);
        EXPECT_EQ(TopmostMode(c.State), c.Topmost);
    }
}

} // namespace
