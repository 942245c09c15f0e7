// How the projector's window is shown inside the host: taken in as the host's child, or left a top-level window that
// the host owns and keeps over its client area. Wine of the versions we know never draws a window that another
// process re-parented into ours, so there the owned window is the way the movie reaches the screen.
#pragma once

#include <cstdint>

enum class ProjectorDisplay {
    Embedded, // re-parented into the host: what Windows shows
    Owned,    // owned by the host and kept exactly over its client area
};

// The values of the "DisplayMode" setting and of the viewer preference of the same name.
constexpr int32_t kDisplayAutomatic = 0; // owned under Wine, embedded elsewhere
constexpr int32_t kDisplayEmbedded = 1;
constexpr int32_t kDisplayOwned = 2;

// The viewer's preference, when it names a mode, overrides the project's setting: the viewer knows whether their
// Wine draws re-parented windows. Any other value of either means automatic.
ProjectorDisplay ChooseDisplayMode(int32_t projectSetting, int32_t viewerPreference, bool underWine);
