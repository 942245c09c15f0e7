// Reading the project settings at start-up: a settings-only extraction into the temporary directory, the file
// read and deleted, and the viewer preferences from the registry laid over the settings left to the viewer.
#include "app/ReadProjectSettings.h"

#include "app/Main.h"
#include "app/TemporaryBase.h"
#include "base/AnsiPath_win.h"
#include "base/Handle_win.h"
#include "base/Path.h"
#include "base/ScopeGuard.h"
#include "base/ShellDelete_win.h"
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
    int32_t GetNumber(const std::string& valueName, int32_t defaultValue) override {
        return store_.GetSectionNumber(section_, valueName, defaultValue);
    }

private:
    THvRegIniFile& store_;
    const std::string& section_;
};

// Taken in UTF-16, as a user's temporary directory often lies below a name outside the code page.
std::string SystemTempPath() {
    wchar_t wide[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, wide);
    if (length > 0 && length <= MAX_PATH) {
        if (const std::optional<std::string> path = AnsiPath(std::wstring(wide, length)))
            return *path;
    }
    char buffer[261];
    const DWORD n = GetTempPathA(sizeof buffer, buffer);
    return (n > 0 && n < sizeof buffer) ? std::string(buffer, n) : std::string();
}

// The preference as stored, when its ANSI reading came back with question marks (which no path holds): read in
// UTF-16 and made reachable. Nothing when it cannot be.
std::optional<std::string> WidePreference(const std::string& section) {
    const std::wstring key = WideFromAnsi(std::string(kPreferencesKey) + "\\" + section);
    wchar_t value[MAX_PATH + 1] = {};
    DWORD size = sizeof value - sizeof value[0];
    DWORD type = 0;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return std::nullopt;
    UniqueKey handle(opened);
    const LONG result =
        RegQueryValueExW(handle.get(), L"Tamble Temp Directory", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    handle.reset();
    if (result != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    std::wstring text(value, size / sizeof value[0]);
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return AnsiPath(text);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    std::string preference = host.Prefs->GetSectionText(host.ExeBaseName, kTempDirectoryValue, system);
    if (preference.find('?') != std::string::npos) {
        if (const std::optional<std::string> reachable = WidePreference(host.ExeBaseName))
            preference = *reachable;
    }
    // A movie can write this preference: only a plain local directory is taken from it.
    return AppendBackslash(IsLocalAbsolutePath(preference) ? preference : system);
}

void ReadProjectSettings(TfrmMain& host, ProjectSettings& settings) {
    TVexExeAppender& appender = *host.Appender;
    // The reader gets its destination, callback and source back when the pass ends: the setup dialog reads the
    // settings again in the middle of a show, whose extraction and clean-up go by them.
    const ScopeGuard keep([&appender, destDir = appender.DestDir, onExtractFile = appender.OnExtractFile,
                           useOwnExecutable = appender.UseOwnExecutable] {
        appender.DestDir = destDir;
        appender.OnExtractFile = onExtractFile;
        appender.UseOwnExecutable = useOwnExecutable;
    });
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
