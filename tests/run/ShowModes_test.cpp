// The show loop's task-bar and topmost modes, from the host's look, the movie's full screen and the system.
#include "run/ShowModes.h"

#include <gtest/gtest.h>

namespace {

// Each row gives the host's look, whether the movie itself is in full screen, and the two expected
// answers. The movie's full screen gives both modes whatever TopmostSystem says. Plain full screen
// gives both only with TopmostSystem. A custom size with no border or no title gives the task-bar
// mode only with TopmostSystem, and never topmost. With AllowResize it gives neither. AlwaysOnTop
// alone gives topmost without the task-bar mode.
TEST(ShowModes, TaskBarAndTopmostFollowTheTable) {
    // HostLook fields: FullScreen, CustomSize, NoBorder, NoTitle, AllowResize, AlwaysOnTop, TopmostSystem.
    const struct {
        const char* What;
        HostLook Look;
        bool InFullScreen;
        bool TaskBar, Topmost;
    } cases[] = {
        {"a window on any system", {false, false, false, false, true, false, true}, false, false, false},
        {"always on top", {false, false, false, false, false, true, true}, false, false, true},
        {"the movie's full screen, on any system", {false, true, false, false, false, false, false}, true, true, true},
        {"plain full screen on an older system", {true, false, false, false, false, false, false}, false, false, false},
        {"plain full screen where it must be topmost",
         {true, false, false, false, false, false, true},
         false,
         true,
         true},
        {"full screen, custom size with frame", {true, true, false, false, true, false, true}, false, false, false},
        {"full screen, custom size without border", {true, true, true, false, false, false, true}, false, true, false},
        {"full screen, custom size without title", {true, true, false, true, false, false, true}, false, true, false},
        {"full screen, custom size without title on an older system",
         {true, true, false, true, false, false, false},
         false,
         false,
         false},
        {"full screen, custom size, on top", {true, true, false, false, false, true, true}, false, false, true},
    };
    // SCOPED_TRACE labels a failure with its row's description, since all rows share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(TaskBarMode(c.Look, c.InFullScreen), c.TaskBar);
        EXPECT_EQ(TopmostMode(c.Look, c.InFullScreen), c.Topmost);
    }
}

} // namespace
