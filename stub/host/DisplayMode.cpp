/*
 * Reduces the project setting and the viewer's preference to one mode. The first of them that
 * names embedded or owned wins; otherwise the mode is automatic.
 */
#include "host/DisplayMode.h"

namespace {

bool NamesAMode(int32_t value) {
    return value == kDisplayEmbedded || value == kDisplayOwned;
}

} // namespace

ProjectorDisplay ChooseDisplayMode(int32_t projectSetting, int32_t viewerPreference, bool underWine) {
    const int32_t chosen = NamesAMode(viewerPreference) ? viewerPreference
                           : NamesAMode(projectSetting) ? projectSetting
                                                        : kDisplayAutomatic;
    // Example: a preference of 0 and a setting of 7 both fall through to automatic, so underWine
    // alone decides.
    if (chosen == kDisplayAutomatic)
        return underWine ? ProjectorDisplay::Owned : ProjectorDisplay::Embedded;
    return chosen == kDisplayOwned ? ProjectorDisplay::Owned : ProjectorDisplay::Embedded;
}
