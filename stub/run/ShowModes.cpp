// The show loop's task-bar and topmost modes.
#include "run/ShowModes.h"

bool TaskBarMode(const ShowState& show) {
    return show.InFullScreen ||
           (show.FullScreen && (!show.CustomSize || show.NoBorder || show.NoTitle) && show.TopmostSystem);
}

bool TopmostMode(const ShowState& show) {
    return show.InFullScreen || show.AlwaysOnTop || (show.FullScreen && !show.CustomSize && show.TopmostSystem);
}
