// The setup dialog's gap rules on the template's positions: which boxes move where when the project leaves some
// preferences to the viewer and not others.
#include "dialogs/SetupLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

namespace {

// The template's places in pixels, by box: two columns of three and two rows.
constexpr int32_t kLeftColumn = 16, kRightColumn = 219;
constexpr int32_t kRow1 = 55, kRow2 = 73, kRow3 = 91;

std::array<BoxPosition, SetupBoxCount> TemplatePlaces() {
    std::array<BoxPosition, SetupBoxCount> places{};
    places[SoundBox] = {kRightColumn, kRow1};
    places[MidiBox] = {kRightColumn, kRow2};
    places[MouseBox] = {kLeftColumn, kRow1};
    places[RightMenuBox] = {kLeftColumn, kRow2};
    places[KeyboardBox] = {kLeftColumn, kRow3};
    return places;
}

struct GapCase {
    const char* What;
    // Choosable, in box order: Sound, Midi, Mouse, RightMenu, Keyboard.
    std::array<bool, SetupBoxCount> Choosable;
    // Where the shown boxes end up, in box order (hidden ones are not looked at).
    std::array<BoxPosition, SetupBoxCount> Expected;
};

std::ostream& operator<<(std::ostream& out, const GapCase& c) {
    return out << c.What;
}

class SetupGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(SetupGaps, ShownBoxesCloseUp) {
    const GapCase& c = GetParam();
    BoxPosition places[SetupBoxCount];
    bool choosable[SetupBoxCount];
    for (int box = 0; box < SetupBoxCount; ++box) {
        places[box] = TemplatePlaces()[box];
        choosable[box] = c.Choosable[box];
    }
    CloseSetupGaps(places, choosable);
    for (int box = 0; box < SetupBoxCount; ++box) {
        if (!c.Choosable[box])
            continue;
        SCOPED_TRACE(box);
        EXPECT_EQ(places[box].Left, c.Expected[box].Left);
        EXPECT_EQ(places[box].Top, c.Expected[box].Top);
    }
}

const GapCase kCases[] = {
    {"all five stay where the template puts them",
     {true, true, true, true, true},
     {{{kRightColumn, kRow1},
       {kRightColumn, kRow2},
       {kLeftColumn, kRow1},
       {kLeftColumn, kRow2},
       {kLeftColumn, kRow3}}}},
    {"only the sound and MIDI mutes: they move to the left edge",
     {true, true, false, false, false},
     {{{kLeftColumn, kRow1}, {kLeftColumn, kRow2}, {}, {}, {}}}},
    {"only MIDI mute: it takes the first row at the left edge",
     {false, true, false, false, false},
     {{{}, {kLeftColumn, kRow1}, {}, {}, {}}}},
    {"no mouse box: the two below move up one row each",
     {true, true, false, true, true},
     {{{kRightColumn, kRow1}, {kRightColumn, kRow2}, {}, {kLeftColumn, kRow1}, {kLeftColumn, kRow2}}}},
    {"no right-click box: the keyboard box moves up",
     {true, true, true, false, true},
     {{{kRightColumn, kRow1}, {kRightColumn, kRow2}, {kLeftColumn, kRow1}, {}, {kLeftColumn, kRow2}}}},
    {"neither mouse nor right-click box: the keyboard box goes to the first row",
     {true, true, false, false, true},
     {{{kRightColumn, kRow1}, {kRightColumn, kRow2}, {}, {}, {kLeftColumn, kRow1}}}},
    {"no sound box: MIDI mute moves up",
     {false, true, true, true, true},
     {{{}, {kRightColumn, kRow1}, {kLeftColumn, kRow1}, {kLeftColumn, kRow2}, {kLeftColumn, kRow3}}}},
};
INSTANTIATE_TEST_SUITE_P(Choices, SetupGaps, ::testing::ValuesIn(kCases));

} // namespace
