// The host window's style and place table: plain full screen, the three framed looks, and what full screen with a
// custom size does to each.
#include "host/HostPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The outputs PlaceHostWindow should give for one HostLook. operator<< prints only What, so gtest
// shows the case's name for a failing parameter instead of a dump of raw bytes.
struct PlacementCase {
    const char* What;
    HostLook Look;
    HostFrame Frame;
    bool Topmost;
    HostArea Area;
    bool Maximised;
};

std::ostream& operator<<(std::ostream& out, const PlacementCase& c) {
    return out << c.What;
}

// A value-parameterised fixture: the instantiation below runs the one TEST_P once for each row of
// kCases.
class HostPlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(HostPlacementTable, StyleAndPlaceFollowTheSettings) {
    const PlacementCase& c = GetParam();
    // The rows show these rules. Plain full screen always has no frame and the Screen area, and is
    // topmost only when TopmostSystem is set. Otherwise NoBorder outranks NoTitle and AllowResize
    // adds sizing. Full screen with a custom size is always topmost, and it is maximised only
    // while it keeps its caption; it covers ScreenRect otherwise.
    const HostPlacement placement = PlaceHostWindow(c.Look);
    EXPECT_EQ(placement.Frame, c.Frame);
    EXPECT_EQ(placement.Topmost, c.Topmost);
    EXPECT_EQ(placement.Area, c.Area);
    EXPECT_EQ(placement.Maximised, c.Maximised);
    // This field is not in the table. It is derived from the look alone and must be false for
    // every full-screen row, including the custom-size rows that keep a frame.
    EXPECT_EQ(placement.ProjectorFromClient, !c.Look.FullScreen);
}

// Look fields: FullScreen, CustomSize, NoBorder, NoTitle, AllowResize, AlwaysOnTop, TopmostSystem.
const PlacementCase kCases[] = {
    {"plain full screen on an older system",
     {true, false, false, false, false, false, false},
     HostFrame::None,
     false,
     HostArea::Screen,
     false},
    {"plain full screen where it must be topmost",
     {true, false, false, false, true, false, true},
     HostFrame::None,
     true,
     HostArea::Screen,
     false},
    {"plain full screen ignores the frame settings",
     {true, false, true, true, true, true, false},
     HostFrame::None,
     false,
     HostArea::Screen,
     false},
    {"window with caption",
     {false, false, false, false, false, false, true},
     HostFrame::Caption,
     false,
     HostArea::Settings,
     false},
    {"resizable window with caption",
     {false, false, false, false, true, false, false},
     HostFrame::SizingCaption,
     false,
     HostArea::Settings,
     false},
    {"window without title",
     {false, false, false, true, false, false, false},
     HostFrame::Border,
     false,
     HostArea::Settings,
     false},
    {"resizable window without title",
     {false, false, false, true, true, false, false},
     HostFrame::SizingBorder,
     false,
     HostArea::Settings,
     false},
    {"bare window, the border outranks the title",
     {false, false, true, true, true, false, false},
     HostFrame::None,
     false,
     HostArea::Settings,
     false},
    {"always on top",
     {false, true, false, false, false, true, false},
     HostFrame::Caption,
     true,
     HostArea::Settings,
     false},
    {"full screen with custom size keeps its caption and is maximised",
     {true, true, false, false, false, false, true},
     HostFrame::Caption,
     true,
     HostArea::Settings,
     true},
    {"full screen with custom size and no title covers the screen",
     {true, true, false, true, false, false, false},
     HostFrame::Border,
     true,
     HostArea::ScreenRect,
     false},
    {"full screen with custom size and no border covers the screen",
     {true, true, true, false, true, false, false},
     HostFrame::None,
     true,
     HostArea::ScreenRect,
     false},
};
// The generated test names carry only the row index, so the case's What text is seen only through
// operator<< in the failure output.
INSTANTIATE_TEST_SUITE_P(Looks, HostPlacementTable, ::testing::ValuesIn(kCases));

} // namespace
