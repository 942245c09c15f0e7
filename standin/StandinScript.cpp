// Parser of the stand-in projector's script; the grammar is described in StandinScript.h.
#include "StandinScript.h"

#include <cctype>
#include <sstream>

namespace {

// Accepts only 1 to 10 decimal digits, with no sign or blanks. Ten digits stay below 2^64, so n
// cannot overflow before the max check. value is left untouched on failure, for example for
// "65536" with max 0xFFFF.
bool ParseUnsigned(const std::string& word, uint32_t max, uint32_t& value) {
    if (word.empty() || word.size() > 10)
        return false;
    uint64_t n = 0;
    for (char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > max)
        return false;
    value = static_cast<uint32_t>(n);
    return true;
}

bool ParseExitCode(const std::string& word, int& code) {
    // An optional leading '-' with a magnitude up to 0x7FFFFFFF: "-5" gives -5, while
    // "-2147483648", a bare "-" and "--1" are all refused.
    const bool negative = !word.empty() && word[0] == '-';
    uint32_t magnitude = 0;
    if (!ParseUnsigned(negative ? word.substr(1) : word, 0x7FFFFFFFu, magnitude))
        return false;
    code = negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    return true;
}

// Splits off the first blank-separated word of rest; rest keeps what follows that word's one separating blank.
std::string NextWord(std::string& rest) {
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string::npos) {
        rest.clear();
        return "";
    }
    size_t end = rest.find_first_of(" \t", start);
    std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Only one separator is dropped: for "after 5 settext  hi" the verb is "settext" and rest
    // becomes " hi", so the settext text keeps the second blank.
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
    return word;
}

// The verb of an "after" line, or an "exit" or "crash" line on its own, with what follows it; rest keeps what is left.
std::optional<std::string> ParseAction(const std::string& verb, std::string& rest, ScriptAction& action) {
    if (verb == "settext") {
        action.What = ScriptAction::Kind::SetText;
        // The whole remainder is the text, even when empty, and clearing rest lets the
        // trailing-text check in ParseLine pass.
        action.Text = rest;
        rest.clear();
    } else if (verb == "crash") {
        action.What = ScriptAction::Kind::Crash;
    } else if (verb == "exit") {
        action.What = ScriptAction::Kind::Exit;
        const std::string code = NextWord(rest);
        // When no code is given, the default of 0 is kept.
        if (!code.empty() && !ParseExitCode(code, action.ExitCode))
            return "bad exit code \"" + code + "\"";
    } else {
        return "unknown action \"" + verb + "\"";
    }
    return std::nullopt;
}

std::optional<std::string> ParseLine(std::string rest, StandinScript& script) {
    const std::string keyword = NextWord(rest);
    if (keyword == "menu") {
        const std::string language = NextWord(rest);
        if (language == "en")
            script.Menu = MenuLanguage::English;
        else if (language == "de")
            script.Menu = MenuLanguage::German;
        else if (language == "pt")
            script.Menu = MenuLanguage::Portuguese;
        else if (language == "none")
            script.Menu = MenuLanguage::None;
        else
            return "unknown menu language \"" + language + "\"";
        // The id is optional and 0 is refused. The language is parsed first, so "menu none 5"
        // still sets the id.
        const std::string id = NextWord(rest);
        uint32_t value = 0;
        if (!id.empty()) {
            if (!ParseUnsigned(id, 0xFFFF, value) || value == 0)
                return "bad command id \"" + id + "\"";
            script.FullScreenId = static_cast<uint16_t>(value);
        }
    } else if (keyword == "fixed") {
        script.Fixed = true;
    } else if (keyword == "nowindow") {
        script.NoWindow = true;
    } else if (keyword == "linger") {
        const std::string ms = NextWord(rest);
        if (!ParseUnsigned(ms, 0xFFFFFFFFu, script.LingerMs))
            return "bad time \"" + ms + "\"";
    } else if (keyword == "exit" || keyword == "crash") {
        ScriptAction action;
        if (std::optional<std::string> problem = ParseAction(keyword, rest, action))
            return problem;
        // Later exit and crash lines are still checked for errors but do not replace the first
        // one.
        if (!script.AtOnce)
            script.AtOnce = action;
    } else if (keyword == "after") {
        ScriptAction action;
        const std::string ms = NextWord(rest);
        if (!ParseUnsigned(ms, 0xFFFFFFFFu, action.AtMs))
            return "bad time \"" + ms + "\"";
        if (std::optional<std::string> problem = ParseAction(NextWord(rest), rest, action))
            return problem;
        script.Actions.push_back(action);
    } else {
        return "unknown keyword \"" + keyword + "\"";
    }
    // Any further word is an error, as in "fixed yes"; trailing blanks alone pass.
    if (!NextWord(rest).empty())
        return std::string("unexpected text after the command");
    return std::nullopt;
}

} // namespace

std::optional<StandinScript> ParseStandinScript(const std::string& text, std::string& error) {
    StandinScript script;
    std::istringstream in(text);
    std::string line;
    // number counts every line, skipped ones included, so an error message names the file's own
    // line. The first bad line ends the parse, and empty text yields the default script.
    for (int number = 1; std::getline(in, line); ++number) {
        // Dropping a final CR lets CR LF files parse the same way as LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        // '#' marks a comment only when it is the line's first non-blank character.
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (std::optional<std::string> problem = ParseLine(line, script)) {
            error = "line " + std::to_string(number) + ": " + *problem;
            return std::nullopt;
        }
    }
    return script;
}

std::optional<uint32_t> ParseWindowNumber(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    uint32_t value = 0;
    // A negative text may reach 0x80000000, so "-2147483648" passes; "0" and "-0" are refused.
    if (!ParseUnsigned(negative ? text.substr(1) : text, negative ? 0x80000000u : 0xFFFFFFFFu, value) || value == 0)
        return std::nullopt;
    // Negative values wrap modulo 2^32 to their two's-complement bits: "-1" gives 0xFFFFFFFF.
    return negative ? 0u - value : value;
}
