// Where the setup dialog's boxes go once the hidden ones leave gaps: a rule of positions alone, tested natively.
#pragma once

#include <cstdint>

// The five boxes, in the order in which the dialog keeps them.
enum SetupBox { SoundBox, MidiBox, MouseBox, RightMenuBox, KeyboardBox, SetupBoxCount };

struct BoxPosition {
    int32_t Left = 0; // in the dialog's client area
    int32_t Top = 0;
};

// Closes the gaps of the boxes that are not choosable (hidden): the right column moves to the left edge when the
// whole left column is hidden, and each column moves up over its hidden rows. Each rule sees the positions that
// the earlier ones left.
void CloseSetupGaps(BoxPosition (&boxes)[SetupBoxCount], const bool (&choosable)[SetupBoxCount]);
