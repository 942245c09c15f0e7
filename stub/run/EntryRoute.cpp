// The routing table of the session's entries.
#include "run/EntryRoute.h"

#include "base/Ascii.h"
#include "base/Path.h"

namespace {

constexpr std::string_view kSatellitePrefix = "QTOOL.";
constexpr std::string_view kToolIniSuffix = ".qtools.ini";

bool IsToolSettings(std::string_view fileName) {
    return fileName.size() > kToolIniSuffix.size() &&
           fileName.compare(fileName.size() - kToolIniSuffix.size(), kToolIniSuffix.size(), kToolIniSuffix) == 0;
}

} // namespace

bool IsSatelliteFolder(std::string_view folder) {
    return folder.compare(0, kSatellitePrefix.size(), kSatellitePrefix) == 0;
}

std::string_view ToolNameOf(std::string_view toolSettingsFile) {
    return toolSettingsFile.substr(0, toolSettingsFile.size() - kToolIniSuffix.size());
}

EntryRoute RouteOf(const EntryPass& pass, std::string_view fileName, std::string_view folder) {
    if (pass.SkipAllEntries)
        return EntryRoute::Scanned;
    // On the main pass, a file in one of the session's own folders goes to that folder before its
    // extension is checked, so "sub\x.exe" is never taken as the projector.
    if (!pass.SettingsPass && !folder.empty() && !IsSatelliteFolder(folder))
        return EntryRoute::IntoFolder;
    if (IsToolSettings(fileName))
        return pass.SettingsPass ? EntryRoute::Skipped : EntryRoute::ToolSettings;

    const std::string extension = AsciiLower(ExtensionOf(fileName));
    if (pass.SettingsPass ? extension != ".ini" : extension == ".ini")
        return EntryRoute::Skipped;
    if (extension == ".ini")
        return EntryRoute::SettingsFile;
    // Checked before the extension tests, so an ".exe" inside a "QTOOL." folder becomes a
    // satellite, not the projector.
    if (IsSatelliteFolder(folder))
        return EntryRoute::Satellite;
    if (extension == ".exe")
        return EntryRoute::Projector;
    if (extension == ".dll")
        return EntryRoute::HookLibrary;
    if (extension == ".mid" || extension == ".rmi")
        return pass.MidiMuted ? EntryRoute::MutedMidi : EntryRoute::Midi;
    return EntryRoute::Plain;
}
