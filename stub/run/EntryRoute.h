// What an entry of the session is to the run, from its name, its folder and the pass alone; the extraction callback
// then acts on it (run/ExtractRouting_win.cpp). Portable, so the routing table is tested natively.
#pragma once

#include <string_view>

enum class EntryRoute {
    Scanned,      // every entry is skipped: the pass only looks whether the session has folders
    IntoFolder,   // a file of one of the session's own folders, extracted into that folder
    ToolSettings, // "<tool>.qtools.ini": the settings file of a tool folder
    Skipped,      // not wanted by this pass
    SettingsFile, // the project settings file, into the pass's own settings directory
    Satellite,    // a file of a "QTOOL." folder, copied to its tool later
    Projector,    // the program the show runs
    HookLibrary,  // the hook library, numbered by run
    Midi,         // the background music
    MutedMidi,    // background music that the settings mute: not extracted
    Plain,        // any other file, extracted into the run directory
};

struct EntryPass {
    bool SkipAllEntries = false;
    bool SettingsPass = false; // only the settings file is extracted
    bool MidiMuted = false;    // the Midi setting
};

// The "QTOOL." prefix, compared case-sensitively.
bool IsSatelliteFolder(std::string_view folder);

// fileName already in lower case; folder as the archive gives it ("" for the session's root).
EntryRoute RouteOf(const EntryPass& pass, std::string_view fileName, std::string_view folder);

// The tool's name of a tool settings file ("<tool>.qtools.ini").
std::string_view ToolNameOf(std::string_view toolSettingsFile);
