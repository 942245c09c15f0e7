// What a project settings file means to the stub: the settings a show will run with, read by the stub's own
// reader, and the mistakes that make it run otherwise than its author meant; and a commented template of every key.
#pragma once

#include "settings/ProjectSettings.h"

#include <string>
#include <string_view>
#include <vector>

struct SettingsFinding {
    enum class Level { Warning, Error };
    Level Severity = Level::Warning;
    int Line = 0; // 0: the file as a whole
    std::string Text;
};

// One setting as the show will have it.
struct SettingsRow {
    std::string Section;
    std::string Key;
    std::string Value;  // as the stub takes it, with its meaning ("1 (on)", "2 (left to the viewer)")
    std::string Source; // "file" (line N), or "default" and why
    std::string Effect; // a few words
};

struct SettingsCheckResult {
    ProjectSettings Settings; // filled by the stub's reader, before any viewer preference
    std::vector<SettingsRow> Rows;
    std::vector<SettingsFinding> Findings;
    int Warnings() const;
    int Errors() const;
    // 0 clean, 1 warnings, 2 errors.
    int ExitStatus() const;
};

// text is the file's bytes as stored; screenNameDefault stands for an absent "Tamble Screen Name" (the packaged
// program's name before ".exe"), empty when not known.
SettingsCheckResult CheckSettings(std::string_view text, const std::string& screenNameDefault);

// "NAME:LINE: warning: text", as compilers print.
std::string FormatFinding(const std::string& fileName, const SettingsFinding& finding);

// The settings table, one row a line, aligned.
std::string FormatSettingsTable(const std::vector<SettingsRow>& rows);

// A settings file with every key at its default, a comment line on each, grouped as the author's guide groups them,
// with the password off. Lines end in CR LF, as Notepad writes them.
std::string SettingsTemplate();

// The UTF-8 byte-order mark that Notepad may put in front of a file saved as UTF-8.
bool StartsWithUtf8Bom(std::string_view text);
