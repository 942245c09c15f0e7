// Parsing of the settings file into sections of raw key=value lines; look-ups scan them in file order.
#include "settings/IniFile.h"

#include "base/Ascii.h"
#include "settings/TextToNumber.h"

IniFile::IniFile(std::string_view text) {
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;

        if (line.empty() || line[0] == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back({std::string(line.substr(1, line.size() - 2)), {}});
            current = &sections_.back();
        } else if (current) {
            current->Lines.emplace_back(line);
        }
    }
}

const std::string* IniFile::Find(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (!EqualsIgnoreCase(s.Name, section))
            continue;
        // Only the first section of a name is ever searched.
        for (const std::string& line : s.Lines) {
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
    return line ? line->substr(line->find('=') + 1) : defaultValue;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
    const std::string* line = Find(section, key);
    if (!line)
        return defaultValue;
    return SettingTextToInt(std::string_view(*line).substr(line->find('=') + 1)).value_or(defaultValue);
}
