// The routing table of the session's entries: what each name and folder is to the settings pass, the folder scan
// and the full extraction.
#include "run/EntryRoute.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One row of the routing table: an entry's lower-case name and its folder, with the route expected
// from the full extraction and from the settings pass.
struct RouteCase {
    const char* FileName; // as the callback sees it: already lower case
    const char* Folder;
    EntryRoute Full;     // the run's extraction
    EntryRoute Settings; // the settings pass
};

// Lets gtest print a failing row as its quoted folder and name.
std::ostream& operator<<(std::ostream& out, const RouteCase& c) {
    return out << '"' << c.Folder << "\" \"" << c.FileName << '"';
}

class EntryRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(EntryRoutes, EachPassRoutesByNameAndFolder) {
    const RouteCase& c = GetParam();
    // The flags as these calls use them: all false is the full extraction, the second one alone is
    // the settings pass, the third mutes MIDI, and the first makes every entry Scanned whatever
    // the other two say.
    EXPECT_EQ(RouteOf({false, false, false}, c.FileName, c.Folder), c.Full);
    EXPECT_EQ(RouteOf({false, true, false}, c.FileName, c.Folder), c.Settings);
    // The folder scan skips everything, whatever it is.
    EXPECT_EQ(RouteOf({true, false, false}, c.FileName, c.Folder), EntryRoute::Scanned);
    EXPECT_EQ(RouteOf({true, true, true}, c.FileName, c.Folder), EntryRoute::Scanned);
}

// A root ".ini" is skipped in full but is the settings file, even inside a folder. ".qtools.ini"
// with nothing before the suffix counts as a settings file. A folder of "." still routes
// IntoFolder. Only the upper-case "QTOOL." prefix makes a Satellite.
const RouteCase kCases[] = {
    {"show.ini", "", EntryRoute::Skipped, EntryRoute::SettingsFile},
    {"movie.exe", "", EntryRoute::Projector, EntryRoute::Skipped},
    {"tamblerun.dll", "", EntryRoute::HookLibrary, EntryRoute::Skipped},
    {"music.mid", "", EntryRoute::Midi, EntryRoute::Skipped},
    {"music.rmi", "", EntryRoute::Midi, EntryRoute::Skipped},
    {"readme.txt", "", EntryRoute::Plain, EntryRoute::Skipped},
    {"noextension", "", EntryRoute::Plain, EntryRoute::Skipped},
    {"viewer.qtools.ini", "", EntryRoute::ToolSettings, EntryRoute::Skipped},
    {".qtools.ini", "", EntryRoute::Skipped, EntryRoute::SettingsFile},
    {"a.dat", "data", EntryRoute::IntoFolder, EntryRoute::Skipped},
    {"other.ini", "data", EntryRoute::IntoFolder, EntryRoute::SettingsFile},
    {"movie.exe", ".", EntryRoute::IntoFolder, EntryRoute::Skipped},
    {"helper.exe", "QTOOL.viewer", EntryRoute::Satellite, EntryRoute::Skipped},
    {"helper.ini", "QTOOL.viewer", EntryRoute::Skipped, EntryRoute::SettingsFile},
    {"helper.exe", "qtool.viewer", EntryRoute::IntoFolder, EntryRoute::Skipped},
};
INSTANTIATE_TEST_SUITE_P(Entries, EntryRoutes, ::testing::ValuesIn(kCases));

TEST(EntryRoute, MutedMusicIsNotExtractedAndToolNamesLoseTheirSuffix) {
    EXPECT_EQ(RouteOf({false, false, true}, "music.mid", ""), EntryRoute::MutedMidi);
    EXPECT_EQ(RouteOf({false, false, true}, "music.rmi", ""), EntryRoute::MutedMidi);
    // Muting only touches MIDI in the root: in a folder it is extracted like any other file.
    EXPECT_EQ(RouteOf({false, false, true}, "music.mid", "sounds"), EntryRoute::IntoFolder);
    EXPECT_EQ(ToolNameOf("viewer.qtools.ini"), "viewer");
    // Only the final ".qtools.ini" is cut off, so earlier dots stay in the tool name.
    EXPECT_EQ(ToolNameOf("a.b.qtools.ini"), "a.b");
}

} // namespace
