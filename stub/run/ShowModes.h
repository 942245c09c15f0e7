// The show loop's two standing modes, decided by the host's look, the movie's full screen and the system alone, and
// tested natively.
#pragma once

#include "host/HostPlacement.h"

// The task bar is kept below the host in every cycle of the show. inFullScreen: the movie switched the host into
// full screen.
bool TaskBarMode(const HostLook& look, bool inFullScreen);

// The host goes back to the top of the topmost windows after the first-show step.
bool TopmostMode(const HostLook& look, bool inFullScreen);
