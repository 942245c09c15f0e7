// The project's settings as read from the settings file in the session, with the viewer's preferences laid over
// the settings that the project leaves to the viewer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class IniFile;

struct SettingRecord {
    bool Choosable = false; // the viewer decides, through the setup dialog and the registry preferences
    bool Enabled = false;   // the setup dialog's check box for it may be used
    bool Value = false;     // the effective state
};

constexpr int RightMenuDeleteItemsMax = 50;

struct ProjectSettings {
    int32_t ProjectorMajor = 0;
    std::string BeforeShow;
    std::string ScreenName;
    bool Password = false;
    int32_t AlignmentX = 0;
    std::string PWEditLabel;
    std::string PWrong;
    bool HideCursor = false;
    std::array<int32_t, RightMenuDeleteItemsMax> RightMenuDeleteItems{};
    int32_t CurrentDir = 0;
    SettingRecord DLL;
    SettingRecord DisableW95Key;
    SettingRecord DisableClickForeground;
    SettingRecord DisableScreenSaver;
    SettingRecord FullScreen;
    SettingRecord CustomSize;
    SettingRecord MaintainRatio;
    SettingRecord StartInFullscreenMode;
    SettingRecord AllowResize;
    SettingRecord ExitOnESC;
    bool PassESC = false;
    SettingRecord AlwaysOnTop;
    SettingRecord NoTitle;
    SettingRecord NoBorder;
    SettingRecord Draggable;
    SettingRecord SetupMenu;
    SettingRecord CloseMenu;
    SettingRecord MinimizeMenu;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t AlignmentV = 0;
    int32_t AlignmentH = 0;
    int32_t MidiLoopTimes = 0;
    SettingRecord Midi;
    SettingRecord MidiLoop;
    SettingRecord Sound;
    SettingRecord Interaction;
    SettingRecord RightClickMenu;
    SettingRecord KeyInteraction;
    // How the projector's window is shown in the host (host/DisplayMode.h): the project's setting and the viewer's
    // preference, each 0 when it names no mode.
    int32_t DisplayMode = 0;
    int32_t DisplayModePreference = 0;
};

// Where the viewer's preferences come from: the registry section of the packaged program, or a test's table.
class IViewerPreferences {
public:
    virtual ~IViewerPreferences() = default;
    // The stored value read as a number (0 false, any other number true), or the default when absent or not a number.
    virtual bool GetFlag(const std::string& valueName, bool defaultValue) = 0;
    // The stored value as a number, or the default when absent or not a number.
    virtual int32_t GetNumber(const std::string& valueName, int32_t defaultValue) = 0;
};

// The choices that the viewer may set get Choosable (and Enabled, but for RightClickMenu) before the file is read.
void PresetChoices(ProjectSettings& settings);

// Reads every setting of the file in order with its kind and default; screenNameDefault stands for an absent
// "Tamble Screen Name".
void ReadSettingsFile(const IniFile& file, const std::string& screenNameDefault, ProjectSettings& settings);

// Lays the viewer preferences over the choosable settings, then ties RightClickMenu's Enabled to Interaction.
void ApplyViewerPreferences(IViewerPreferences& preferences, ProjectSettings& settings);

// The executable's file name cut before the first ".exe" found without regard to case; empty without one.
std::string ExeBaseNameOf(const std::string& exeName);
