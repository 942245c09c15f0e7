// Reading the project settings at start-up: a settings-only extraction into the temporary directory, the file
// read and deleted, and the viewer preferences from the registry laid over the settings left to the viewer.
#include "app/Main.h"

#include "run/Run.h"
#include "run/TemporaryBase.h"
#include "settings/IniFile.h"
#include "settings/Registry.h"

#include <fstream>
#include <iterator>

namespace {

constexpr char kTempDirectoryValue[] = "Tamble Temp Directory";

class RegistryPreferences : public IViewerPreferences {
public:
    RegistryPreferences(THvRegIniFile& store, const std::string& section) : store_(store), section_(section) {}
    bool GetFlag(const std::string& valueName, bool defaultValue) override {
        return store_.GetSectionFlag(section_, valueName, defaultValue);
    }

private:
    THvRegIniFile& store_;
    const std::string& section_;
};

std::string SystemTempPath() {
    char buffer[261];
    const DWORD n = GetTempPathA(sizeof buffer, buffer);
    return (n > 0 && n < sizeof buffer) ? std::string(buffer, n) : std::string();
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the reader back its destination, callback and source when the settings pass ends: the setup dialog reads
// the settings again in the middle of a show, whose extraction and clean-up go by them.
class KeepExtractionState {
public:
    explicit KeepExtractionState(TVexExeAppender& appender)
        : appender_(appender), destDir_(appender.DestDir), onExtractFile_(appender.OnExtractFile),
          useOwnExecutable_(appender.UseOwnExecutable) {}
    ~KeepExtractionState() {
        appender_.DestDir = destDir_;
        appender_.OnExtractFile = onExtractFile_;
        appender_.UseOwnExecutable = useOwnExecutable_;
    }
    KeepExtractionState(const KeepExtractionState&) = delete;
    KeepExtractionState& operator=(const KeepExtractionState&) = delete;

private:
    TVexExeAppender& appender_;
    std::string destDir_;
    TVexExeAppender::ExtractFileEvent onExtractFile_;
    bool useOwnExecutable_;
};

// The settings pass's own directory goes with everything in it, whether or not the pass succeeded.
void RemoveSettingsDirectory(TfrmMain& host) {
    if (host.SettingsDir.empty())
        return;
    if (!host.SettingsFile.empty())
        DeleteFileA((host.SettingsDir + host.SettingsFile).c_str());
    if (!RemoveDirectoryA(host.SettingsDir.c_str()))
        DeleteTreeQuietly(host.SettingsDir.substr(0, host.SettingsDir.size() - 1));
    host.SettingsDir.clear();
}

} // namespace

std::string TemporaryBase(TfrmMain& host) {
    const std::string system = SystemTempPath();
    const std::string preference = host.Prefs->GetSectionText(host.ExeBaseName, kTempDirectoryValue, system);
    // A movie can write this preference: only a plain local directory is taken from it.
    return AppendBackslash(IsLocalAbsolutePath(preference) ? preference : system);
}

void ReadProjectSettings(TfrmMain& host, ProjectSettings& settings) {
    TVexExeAppender& appender = *host.Appender;
    const KeepExtractionState keep(appender);
    host.SettingsPass = true;
    host.SettingsFile.clear();
    host.SettingsDir.clear();
    try {
        appender.UseOwnExecutable = true;
        appender.DestDir = TemporaryBase(host);
        appender.OnExtractFile = [&host](TVexExeAppender& sender, std::string& fileName, std::string& directory,
                                         bool& skip) { host.OnExtractEntry(sender, fileName, directory, skip); };
        appender.Extract("Session1");
        if (!host.SettingsFile.empty()) {
            PresetChoices(settings);
            ReadSettingsFile(IniFile(ReadWholeFile(host.SettingsDir + host.SettingsFile)), host.ExeBaseName, settings);
        }
    } catch (...) {
        host.SettingsPass = false;
        RemoveSettingsDirectory(host);
        // The first error is the one the caller gets.
        try {
            RegistryPreferences preferences(*host.Prefs, host.ExeBaseName);
            ApplyViewerPreferences(preferences, settings);
        } catch (...) {
        }
        throw;
    }
    host.SettingsPass = false;
    RemoveSettingsDirectory(host);
    RegistryPreferences preferences(*host.Prefs, host.ExeBaseName);
    ApplyViewerPreferences(preferences, settings);
}
