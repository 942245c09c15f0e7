// Reading the project settings from the parsed settings file, and laying the viewer's preferences over the settings
// that the project leaves open.
#include "settings/ProjectSettings.h"

#include "base/Ascii.h"
#include "settings/IniFile.h"

#include <string_view>

namespace {

constexpr std::string_view kVersion = "ProjectorVersion";
constexpr std::string_view kCommands = "EngineCommands";
constexpr std::string_view kSettings = "Settings";
constexpr std::string_view kDeleteItems = "RightMenuDeleteItems";

// A flag is on only for exactly 1; an absent or unparsable value falls back to the default, not to false.
bool ReadFlag(const IniFile& file, std::string_view key, bool defaultValue) {
    return file.ReadInteger(kSettings, key, defaultValue ? 1 : 0) == 1;
}

void ReadFlag(const IniFile& file, std::string_view key, bool defaultValue, SettingRecord& record) {
    record.Value = ReadFlag(file, key, defaultValue);
}

// 0 and 1 fix the state (valueFor0 and !valueFor0); anything else, unparsable text included, hands the choice to
// the viewer and leaves Value to the preferences.
void ReadChoice(const IniFile& file, std::string_view key, int32_t defaultValue, bool valueFor0,
                SettingRecord& record) {
    switch (file.ReadInteger(kSettings, key, defaultValue)) {
    case 0:
        record.Choosable = false;
        record.Value = valueFor0;
        break;
    case 1:
        record.Choosable = false;
        record.Value = !valueFor0;
        break;
    default:
        record.Choosable = true;
        break;
    }
}

} // namespace

void PresetChoices(ProjectSettings& settings) {
    for (SettingRecord* record : {&settings.Interaction, &settings.Sound, &settings.Midi, &settings.KeyInteraction}) {
        record->Choosable = true;
        record->Enabled = true;
    }
    settings.RightClickMenu.Choosable = true;
    settings.RightClickMenu.Enabled = false;
}

void ReadSettingsFile(const IniFile& file, const std::string& screenNameDefault, ProjectSettings& s) {
    s.ProjectorMajor = file.ReadInteger(kVersion, "Major", 4);
    s.BeforeShow = file.ReadString(kCommands, "BeforeShow", "");
    s.ScreenName = file.ReadString(kSettings, "Tamble Screen Name", screenNameDefault);
    s.Password = ReadFlag(file, "Password", true);
    s.AlignmentX = file.ReadInteger(kSettings, "AlignmentX", 0);
    s.PWEditLabel = file.ReadString(kSettings, "PWEditLabel", "Please enter password:");
    s.PWrong = file.ReadString(kSettings, "PWrong", "Wrong password!");
    s.HideCursor = file.ReadInteger(kSettings, "HideCursor", 0) != 0;

    s.RightMenuDeleteItems.fill(0);
    const int32_t count = file.ReadInteger(kDeleteItems, "Count", 0);
    for (int32_t i = 0; i < count && i < RightMenuDeleteItemsMax; ++i)
        s.RightMenuDeleteItems[i] = file.ReadInteger(kDeleteItems, std::to_string(i), 0);

    s.CurrentDir = file.ReadInteger(kSettings, "CurrentDir", 0);
    ReadFlag(file, "DLL", true, s.DLL);
    ReadFlag(file, "DisableW95Key", true, s.DisableW95Key);
    ReadFlag(file, "DisableClickForeground", false, s.DisableClickForeground);
    ReadFlag(file, "DisableScreenSaver", true, s.DisableScreenSaver);
    ReadFlag(file, "FullScreen", false, s.FullScreen);
    ReadFlag(file, "CustomSize", false, s.CustomSize);
    ReadFlag(file, "MaintainRatio", true, s.MaintainRatio);
    // Full screen at start makes sense only when the window is not already screen-sized by FullScreen alone.
    s.StartInFullscreenMode.Value =
        file.ReadInteger(kSettings, "StartInFullscreenMode", 0) == 1 && (s.CustomSize.Value || !s.FullScreen.Value);
    ReadFlag(file, "AllowResize", true, s.AllowResize);
    ReadFlag(file, "ExitOnESC", true, s.ExitOnESC);
    s.PassESC = ReadFlag(file, "PassESC", false);
    ReadFlag(file, "AlwaysOnTop", false, s.AlwaysOnTop);
    ReadFlag(file, "NoTitle", false, s.NoTitle);
    ReadFlag(file, "NoBorder", false, s.NoBorder);
    ReadFlag(file, "Draggable", false, s.Draggable);
    ReadFlag(file, "SetupMenu", false, s.SetupMenu);
    ReadFlag(file, "CloseMenu", true, s.CloseMenu);
    ReadFlag(file, "MinimizeMenu", false, s.MinimizeMenu);
    s.Left = file.ReadInteger(kSettings, "Left", 0);
    s.Top = file.ReadInteger(kSettings, "Top", 0);
    s.Width = file.ReadInteger(kSettings, "Width", 640);
    s.Height = file.ReadInteger(kSettings, "Height", 480);
    s.AlignmentV = file.ReadInteger(kSettings, "AlignmentV", 2);
    s.AlignmentH = file.ReadInteger(kSettings, "AlignmentH", 2);
    s.MidiLoopTimes = file.ReadInteger(kSettings, "MidiLoopTimes", 0);

    // Value is the muted state for Midi and Sound, but 1 mutes MIDI while 0 mutes the wave sound.
    ReadChoice(file, "Midi", 2, false, s.Midi);
    // Nothing offers the loop to the viewer or reads a preference for it, so a choosable MidiLoop stays off.
    ReadChoice(file, "MidiLoop", 0, false, s.MidiLoop);
    ReadChoice(file, "Sound", 2, true, s.Sound);
    ReadChoice(file, "Interaction", 2, false, s.Interaction);
    ReadChoice(file, "RightClickMenu", 2, false, s.RightClickMenu);
    ReadChoice(file, "KeyInteraction", 2, false, s.KeyInteraction);
    s.DisplayMode = file.ReadInteger(kSettings, "DisplayMode", 0);
}

void ApplyViewerPreferences(IViewerPreferences& preferences, ProjectSettings& s) {
    // The stored names say "exit" for the interactions: a first-time viewer gets no mouse but keyboard interaction.
    if (s.Interaction.Choosable)
        s.Interaction.Value = !preferences.GetFlag("MouseExit", true);
    if (s.Sound.Choosable)
        s.Sound.Value = preferences.GetFlag("Mute", false);
    if (s.Midi.Choosable)
        s.Midi.Value = preferences.GetFlag("MidiMute", false);
    if (s.RightClickMenu.Choosable)
        s.RightClickMenu.Value = preferences.GetFlag("DisplayRightClickMenu", false);
    if (s.KeyInteraction.Choosable)
        s.KeyInteraction.Value = !preferences.GetFlag("AnyKeyExit", false);
    s.RightClickMenu.Enabled = s.Interaction.Value;
    // Not a choice of the setup dialog: a viewer whose Wine draws re-parented windows, or does not, sets it once.
    s.DisplayModePreference = preferences.GetNumber("DisplayMode", 0);
}

std::string ExeBaseNameOf(const std::string& exeName) {
    const std::string lower = AsciiLower(exeName);
    const size_t at = lower.find(".exe");
    return at == std::string::npos ? std::string() : exeName.substr(0, at);
}
