// The setup dialog's gap rules.
#include "dialogs/SetupLayout.h"

void CloseSetupGaps(BoxPosition (&b)[SetupBoxCount], const bool (&choosable)[SetupBoxCount]) {
    if (!choosable[MouseBox] && !choosable[RightMenuBox] && !choosable[KeyboardBox]) {
        b[MidiBox].Left = b[MouseBox].Left;
        b[SoundBox].Left = b[RightMenuBox].Left;
    }
    if (!choosable[MouseBox]) {
        // Keyboard takes the right menu's old row before the right menu moves up over the mouse's
        // row; swapping these two lines would put both boxes on one row.
        b[KeyboardBox].Top = b[RightMenuBox].Top;
        b[RightMenuBox].Top = b[MouseBox].Top;
    }
    // If the mouse was hidden too, this is now the mouse's row, so the keyboard box ends on the
    // top row.
    if (!choosable[RightMenuBox])
        b[KeyboardBox].Top = b[RightMenuBox].Top;
    if (!choosable[SoundBox])
        b[MidiBox].Top = b[SoundBox].Top;
}
