// The project settings file as the stub reads it: no trimming, first section of a name wins, first matching key
// wins, sections and keys matched without regard to ASCII letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One line of the text as the reader takes it, numbered from 1: skipped (empty or a comment), a section header,
// a line before any section (ignored), or a line of the current section. Tools that explain a settings file walk
// these; the reader is built on the same split, so both see one syntax.
struct IniLine {
    enum class Kind { Skipped, Section, BeforeSection, InSection };
    int Number = 0;
    std::string_view Text;
    Kind Type = Kind::Skipped;
};
std::vector<IniLine> SplitIniLines(std::string_view text);

class IniFile {
public:
    // Text split at line breaks (CR LF, LF or CR).
    explicit IniFile(std::string_view text);

    // The value text of the first matching key of the first section of that name, or the default.
    std::string ReadString(std::string_view section, std::string_view key, const std::string& defaultValue) const;
    // The value read with SettingTextToInt, or the default when absent or not a valid integer.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;

private:
    struct Section {
        std::string Name;
        std::vector<std::string> Lines; // "key=value" lines as they stand
    };
    const std::string* Find(std::string_view section, std::string_view key) const;

    std::vector<Section> sections_;
};
