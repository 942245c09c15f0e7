// The show loop's two standing modes, decided by the settings and the system alone and tested natively.
#pragma once

struct ShowState {
    bool InFullScreen = false; // the movie switched the host into full screen
    bool FullScreen = false;
    bool CustomSize = false;
    bool NoBorder = false;
    bool NoTitle = false;
    bool AlwaysOnTop = false;
    // g_IsWindowsNT5 or g_IsOtherWin9x: the systems whose task bar would cover a full-screen host.
    bool TopmostSystem = false;
};

// The task bar is kept below the host in every cycle of the show.
bool TaskBarMode(const ShowState& show);

// The host goes back to the top of the topmost windows after the first-show step.
bool TopmostMode(const ShowState& show);
