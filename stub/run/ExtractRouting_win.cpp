// Routing of the session's entries during extraction: what each file is, where it goes, under which name, and
// what the run must remember to use or delete.
#include "app/Main.h"

#include "archive/ArchiveFormat.h"
#include "base/Ascii.h"
#include "base/Error.h"
#include "base/Path.h"
#include "run/EntryRoute.h"
#include "run/Run.h"
#include "settings/IniFile.h"

#include <string>

namespace {

constexpr int kMaxNameAttempts = 10000;

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The first of name, name<n>, name<n+1>... that is free or could be deleted, so a leftover file held open by
// another process never blocks the run.
std::string ChooseFreeName(const std::string& directory, const std::string& fileName, int number, bool numbered) {
    const std::string extension(ExtensionOf(fileName));
    const std::string stem = fileName.substr(0, fileName.size() - extension.size());
    std::string candidate;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt, ++number) {
        candidate = (number == 0 && !numbered) ? fileName : stem + std::to_string(number) + extension;
        const std::string path = AppendBackslash(directory) + candidate;
        if (!Exists(path) || DeleteFileA(path.c_str()))
            break;
    }
    return candidate;
}

// Whether the last byte of text is a whole character rather than the second byte of a double-byte one.
bool LastByteIsCharacter(const std::string& text) {
    size_t i = 0;
    while (i + 1 < text.size())
        i += IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
    return i == text.size() - 1;
}

} // namespace

void CreateDirectoryPath(const std::string& path) {
    std::string rest = path;
    if (!rest.empty() && rest.back() == '\\' && LastByteIsCharacter(rest))
        rest.pop_back();
    if (rest.size() < 3)
        return;
    const DWORD attributes = GetFileAttributesA(rest.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return;
    const size_t separator = rest.find_last_of("\\:");
    const std::string parent = separator == std::string::npos ? std::string() : rest.substr(0, separator + 1);
    if (parent == rest)
        return;
    CreateDirectoryPath(parent);
    CreateDirectoryA(rest.c_str(), nullptr);
}

void TfrmMain::OnExtractEntry(TVexExeAppender& sender, std::string& fileName, std::string& directory, bool& skip) {
    const std::string& folder = sender.CurrentFolder;
    if (!SkipAllEntries)
        fileName = AsciiLower(fileName);

    switch (RouteOf({SkipAllEntries, SettingsPass, Midi.Value}, fileName, folder)) {
    case EntryRoute::Scanned:
        if (!SettingsPass && !folder.empty())
            HasFolderEntries = true;
        skip = true;
        return;
    case EntryRoute::IntoFolder:
        // A folder from the session must not lead out of the run directory.
        if (!IsFolderInside(folder))
            throw Exception("Unsafe folder in session: " + folder);
        if (folder != ".") {
            directory = sender.DestDir + folder;
            bool known = false;
            for (const std::string& created : CreatedSubdirs)
                known = known || EqualsIgnoreCase(created, folder);
            if (!known) {
                CreateDirectoryPath(directory);
                CreatedSubdirs.push_back(folder);
            }
            directory = AppendBackslash(directory);
        }
        ExtractedFiles.push_back(AppendBackslash(directory) + fileName);
        return;
    case EntryRoute::ToolSettings: {
        const std::string tool(ToolNameOf(fileName));
        // A tool name of dots alone ("...qtools.ini") would make the run directory's parent the tool folder.
        if (!IsFolderInside(tool))
            throw Exception("Unsafe folder in session: " + tool);
        directory = sender.DestDir + tool;
        fileName = "qtools.ini";
        ToolIniFiles.push_back(directory + '\\');
        ToolIniFiles.push_back(directory + "\\qtools.ini");
        CreateDirectoryA(directory.c_str(), nullptr);
        return;
    }
    case EntryRoute::Skipped:
    case EntryRoute::MutedMidi:
        skip = true;
        return;
    case EntryRoute::SettingsFile:
        // A directory of this process's own, so that copies started together never share or delete each other's.
        if (SettingsDir.empty())
            SettingsDir = CreateSettingsDirectory(sender.DestDir);
        directory = SettingsDir;
        SettingsFile = fileName; // the last one wins
        return;
    case EntryRoute::Satellite:
        SatelliteFiles.push_back({AppendBackslash(directory) + fileName, folder});
        return;
    case EntryRoute::Projector:
        ProjectorEntryName = fileName;
        ProjectorFile = ChooseFreeName(directory, fileName, 0, false);
        fileName = ProjectorFile;
        return;
    case EntryRoute::HookLibrary:
        // Numbered by run, so the libraries of concurrent stubs never share a file.
        HookLibraryPath = ChooseFreeName(directory, fileName, RunIndex, true);
        fileName = HookLibraryPath;
        return;
    case EntryRoute::Midi:
        MidiFile = fileName;
        return;
    case EntryRoute::Plain:
        ExtractedFiles.push_back(AppendBackslash(directory) + fileName);
        return;
    }
}
