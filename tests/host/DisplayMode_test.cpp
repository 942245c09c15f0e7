// Which way the projector's window is shown: the viewer's preference over the project's setting over the system.
#include "host/DisplayMode.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayMode, PreferenceOverSettingOverSystem) {
    constexpr ProjectorDisplay E = ProjectorDisplay::Embedded;
    constexpr ProjectorDisplay O = ProjectorDisplay::Owned;
    const struct {
        int32_t Setting;
        int32_t Preference;
        ProjectorDisplay OnWindows;
        ProjectorDisplay UnderWine;
    } cases[] = {
        {0, 0, E, O},  // automatic: the system decides
        {1, 0, E, E},  // the project forces either mode
        {2, 0, O, O},
        {2, 1, E, E},  // the viewer's preference wins
        {1, 2, O, O},
        {0, 1, E, E},
        {3, 0, E, O},  // a value that names no mode counts as automatic, in either place
        {-1, 7, E, O},
        {2, 3, O, O},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.Setting << ", preference " << c.Preference);
        EXPECT_EQ(ChooseDisplayMode(c.Setting, c.Preference, false), c.OnWindows);
        EXPECT_EQ(ChooseDisplayMode(c.Setting, c.Preference, true), c.UnderWine);
    }
}

} // namespace
