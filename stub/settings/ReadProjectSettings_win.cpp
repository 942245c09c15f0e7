// Reading the project settings at start-up: a settings-only extraction into the temporary directory, the file
// read and deleted, and the viewer preferences from the registry laid over the settings left to the viewer.
#include "app/Main.h"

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

void ReadExtractedSettings(TfrmMain& host, const std::string& path, ProjectSettings& settings) {
    struct DeleteOnExit {
        const std::string& Path;
        ~DeleteOnExit() { DeleteFileA(Path.c_str()); }
    } deleteFile{path};
    PresetChoices(settings);
    ReadSettingsFile(IniFile(ReadWholeFile(path)), host.ExeBaseName, settings);
}

} // namespace

std::string TemporaryBase(TfrmMain& host) {
    return AppendBackslash(host.Prefs->GetSectionText(host.ExeBaseName, kTempDirectoryValue, SystemTempPath()));
}

void ReadProjectSettings(TfrmMain& host, ProjectSettings& settings) {
    host.SettingsPass = true;
    std::string temporary;
    try {
        temporary = TemporaryBase(host);
        TVexExeAppender& appender = *host.Appender;
        appender.UseOwnExecutable = true;
        appender.DestDir = temporary;
        host.SettingsFile.clear();
        appender.OnExtractFile = [&host](TVexExeAppender& sender, std::string& fileName, std::string& directory,
                                         bool& skip) { host.OnExtractEntry(sender, fileName, directory, skip); };
        appender.Extract("Session1");
        if (!host.SettingsFile.empty())
            ReadExtractedSettings(host, temporary + host.SettingsFile, settings);
    } catch (...) {
        host.SettingsPass = false;
        // A settings file extracted before a later entry failed is not left in the temporary directory.
        if (!temporary.empty() && !host.SettingsFile.empty())
            DeleteFileA((temporary + host.SettingsFile).c_str());
        // The first error is the one the caller gets.
        try {
            RegistryPreferences preferences(*host.Prefs, host.ExeBaseName);
            ApplyViewerPreferences(preferences, settings);
        } catch (...) {
        }
        throw;
    }
    host.SettingsPass = false;
    RegistryPreferences preferences(*host.Prefs, host.ExeBaseName);
    ApplyViewerPreferences(preferences, settings);
}
