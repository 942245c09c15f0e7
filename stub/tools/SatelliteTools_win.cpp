// Installation of satellite tools: each tool folder that the session made gets a copy of the tool named by its
// settings file, and of the satellite files tagged for that tool, all recorded for the clean-up.
#include "app/Main.h"

#include "archive/ArchiveFormat.h"
#include "base/Error.h"
#include "base/Handle_win.h"
#include "base/Path.h"

#include <string>

namespace {

constexpr char kSettingsName[] = "qtools.ini";
constexpr char kMarkerPrefix[] = "QTOOL.SATELLITE:";
constexpr DWORD kReadChunk = 512;

// The text up to the first line break (CR, LF) or zero byte. Raises the run's error when the file cannot be read
// or is empty, as it then has no first line at all. Reads only as far as that line reaches.
std::string ReadFirstLine(const std::string& path) {
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        throw Exception("Can't open tool settings " + path);
    std::string line;
    bool any = false;
    bool ended = false;
    char chunk[kReadChunk];
    DWORD read = 0;
    while (!ended && ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
        any = true;
        for (DWORD i = 0; i < read && !ended; ++i) {
            ended = chunk[i] == '\r' || chunk[i] == '\n' || chunk[i] == '\0';
            if (!ended)
                line.push_back(chunk[i]);
        }
    }
    file.reset();
    if (!any)
        throw Exception("No tool named in " + path);
    return line;
}

// Upper-cased by the system's locale rules, as names of the system code page need.
std::string LocaleUpper(std::string text) {
    if (!text.empty())
        CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

} // namespace

void TfrmMain::InstallSatelliteTools() {
    const std::string root = Appender ? Appender->DestDir : std::string();
    // By index over the entries present at the start: the copies are appended to the same list as it is walked.
    for (size_t i = ToolIniFiles.size(); i-- > 0;) {
        const std::string folder = ToolIniFiles[i];
        if (folder.empty() || folder.back() != '\\')
            continue;
        const std::string line = ReadFirstLine(folder + kSettingsName);
        if (line.size() <= 2 || line.front() != '[' || line.back() != ']')
            continue;
        const std::string exe = "Q" + line.substr(1, line.size() - 2) + ".EXE";
        // A name with a path in it would copy from and to places outside the run directory.
        if (!IsPlainFileName(exe))
            continue;

        // Recorded whether or not the copy succeeded; the clean-up's attempts on a missing file simply fail.
        CopyFileA((root + exe).c_str(), (folder + exe).c_str(), FALSE);
        ToolIniFiles.push_back(folder + exe);

        const std::string marker = kMarkerPrefix + LocaleUpper(exe);
        for (const SatelliteFile& satellite : SatelliteFiles) {
            if (satellite.Folder != marker)
                continue;
            const std::string target = folder + std::string(FileNameOf(satellite.Path));
            CopyFileA(satellite.Path.c_str(), target.c_str(), FALSE);
            ToolIniFiles.push_back(target);
        }
    }
}
