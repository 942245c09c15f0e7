// Parsing of the settings file into sections of raw key=value lines; look-ups scan them in file order.
#include "settings/IniFile.h"

#include "base/Ascii.h"
#include "settings/TextToNumber.h"

// Every physical line, blank or comment, gets its own entry and number; CR LF ends one line, but
// LF CR ends two, the second empty.
std::vector<IniLine> SplitIniLines(std::string_view text) {
    std::vector<IniLine> lines;
    bool inSection = false;
    size_t pos = 0;
    int number = 0;
    // A trailing line break adds no empty final entry, as the loop ends once pos reaches the end
    // of the text.
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        IniLine line;
        line.Number = ++number;
        line.Text = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;

        // Nothing is trimmed: " ;x" is no comment, and "[x] " with a trailing space is no header.
        if (line.Text.empty() || line.Text[0] == ';') {
            line.Type = IniLine::Kind::Skipped;
        } else if (line.Text.size() >= 2 && line.Text.front() == '[' && line.Text.back() == ']') {
            line.Type = IniLine::Kind::Section;
            inSection = true;
        } else {
            line.Type = inSection ? IniLine::Kind::InSection : IniLine::Kind::BeforeSection;
        }
        lines.push_back(line);
    }
    return lines;
}

IniFile::IniFile(std::string_view text) {
    for (const IniLine& line : SplitIniLines(text)) {
        // InSection lines only follow a Section line, so back() never meets an empty sections_; a
        // repeated section name adds another entry.
        if (line.Type == IniLine::Kind::Section)
            sections_.push_back({std::string(line.Text.substr(1, line.Text.size() - 2)), {}});
        else if (line.Type == IniLine::Kind::InSection)
            sections_.back().Lines.emplace_back(line.Text);
    }
}

const std::string* IniFile::Find(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (!EqualsIgnoreCase(s.Name, section))
            continue;
        // Only the first section of a name is ever searched.
        for (const std::string& line : s.Lines) {
            // The key is the untrimmed text before the first '=', so "a = 1" matches key "a ";
            // lines without '=' never match.
            const size_t equals = line.find('=');
            if (equals != std::string::npos && EqualsIgnoreCase(std::string_view(line).substr(0, equals), key))
                return &line;
        }
        return nullptr;
    }
    return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, const std::string& defaultValue) const {
    const std::string* line = Find(section, key);
    // The value is everything after the first '=', so "k=a=b" reads "a=b" and "k=" reads an empty
    // string rather than the default.
    return line ? line->substr(line->find('=') + 1) : defaultValue;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
    const std::string* line = Find(section, key);
    if (!line)
        return defaultValue;
    return SettingTextToInt(std::string_view(*line).substr(line->find('=') + 1)).value_or(defaultValue);
}
