// The show loop's task-bar and topmost modes.
#include "run/ShowModes.h"

// Even a custom-sized full-screen look counts here when it has no border or no title.
bool TaskBarMode(const HostLook& look, bool inFullScreen) {
    return inFullScreen ||
           (look.FullScreen && (!look.CustomSize || look.NoBorder || look.NoTitle) && look.TopmostSystem);
}

// Here a custom size rules out the FullScreen term, whatever the border and title.
bool TopmostMode(const HostLook& look, bool inFullScreen) {
    return inFullScreen || look.AlwaysOnTop || (look.FullScreen && !look.CustomSize && look.TopmostSystem);
}
