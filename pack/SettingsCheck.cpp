// The settings check: the stub's reader (IniFile, ReadSettingsFile) decides every value; the lines of the file,
// split by the same reader, are walked to explain which ones it skips or reads otherwise than they look.
#include "SettingsCheck.h"

#include "base/Ascii.h"
#include "dialogs/PasswordHash.h"
#include "settings/IniFile.h"
#include "settings/TextToNumber.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <sstream>

namespace {

// The kind decides how CheckValue judges a number and how a row shows the value. Only Text keys
// are read as strings; all the others are read as integers.
enum class Kind {
    Flag,       // on only for 1
    AnyNonZero, // on for any number but 0
    Choice,     // 0 or 1 fixes it, anything else leaves it to the viewer
    LoopChoice, // MidiLoop: 1 loops, anything else plays once
    Number,
    Hash,
    Text,
    Count, // RightMenuDeleteItems
};

// SettingsTemplate indexes kGroupTitles by these values, so the order here must match that array.
enum Group { kVersionGroup, kCommandsGroup, kWindowGroup, kInputGroup, kSoundGroup, kPasswordGroup, kItemsGroup };

constexpr const char* kVersion = "ProjectorVersion";
constexpr const char* kCommands = "EngineCommands";
constexpr const char* kSettings = "Settings";
constexpr const char* kDeleteItems = "RightMenuDeleteItems";
// The sections the stub reads. Any other section header draws a warning in CheckLines.
constexpr const char* kKnownSections[] = {kVersion, kCommands, kSettings, kDeleteItems};

// The largest value PasswordHash gives; anything else is no password's hash.
constexpr int32_t kHashMax = 429496728;

using P = ProjectSettings;

std::string OnOff(bool on) {
    return on ? "on" : "off";
}
// Picks "left to the viewer" when the record is Choosable, and the fixed wording otherwise.
std::string Choice(const SettingRecord& record, const char* fixed) {
    return record.Choosable ? "left to the viewer" : fixed;
}

struct KeyInfo {
    const char* Section;
    const char* Key;
    Kind Type;
    Group Grouping;
    int32_t Default; // for the integer kinds
    // Written by SettingsTemplate as the default value. For Text keys it is also the default
    // handed to ReadString in MakeRows.
    const char* DefaultText;
    // One line on what the key does, shown in the settings table and as the comment above the key
    // in the template.
    const char* Effect;
    // What the value means once read, from the settings as the stub's reader filled them.
    std::string (*Meaning)(const P&, int32_t value);
};

// Every key that the stub reads, in the order of the author's guide.
const KeyInfo kKeys[] = {
    {kVersion, "Major", Kind::Number, kVersionGroup, 4, "4",
     "major version of the projector; given to the hook library, which does not use it",
     [](const P&, int32_t) { return std::string(); }},
    {kCommands, "BeforeShow", Kind::Text, kCommandsGroup, 0, "",
     "NAME.exe or NAME.dll and parameters, run once just before the movie shows; empty runs nothing",
     [](const P& s, int32_t) { return std::string(s.BeforeShow.empty() ? "nothing" : ""); }},
    {kSettings, "Tamble Screen Name", Kind::Text, kWindowGroup, 0, "",
     "title of the window, the password prompt and the setup dialog; default: the program's name before .exe",
     [](const P&, int32_t) { return std::string(); }},
    {kSettings, "FullScreen", Kind::Flag, kWindowGroup, 0, "0", "the window covers the screen",
     [](const P& s, int32_t) { return OnOff(s.FullScreen.Value); }},
    {kSettings, "CustomSize", Kind::Flag, kWindowGroup, 0, "0",
     "keep Width x Height; off: the window takes the movie's size",
     [](const P& s, int32_t) { return OnOff(s.CustomSize.Value); }},
    {kSettings, "Width", Kind::Number, kWindowGroup, 640, "640",
     "outer width of the window in pixels, with CustomSize=1", [](const P&, int32_t) { return std::string(); }},
    {kSettings, "Height", Kind::Number, kWindowGroup, 480, "480",
     "outer height of the window in pixels, with CustomSize=1", [](const P&, int32_t) { return std::string(); }},
    {kSettings, "Left", Kind::Number, kWindowGroup, 0, "0", "left edge in pixels, where AlignmentH is not 1, 2 or 3",
     [](const P&, int32_t) { return std::string(); }},
    {kSettings, "Top", Kind::Number, kWindowGroup, 0, "0", "top edge in pixels, where AlignmentV is not 1, 2 or 3",
     [](const P&, int32_t) { return std::string(); }},
    {kSettings, "AlignmentH", Kind::Number, kWindowGroup, 2, "2",
     "1 left edge, 2 centred, 3 right edge of the screen; other values keep Left",
     [](const P&, int32_t v) {
         // Any value outside 1 to 3 falls back to the Left coordinate, as the warning in
         // CheckRange also says.
         return std::string(v == 1 ? "left edge" : v == 2 ? "centred" : v == 3 ? "right edge" : "at Left");
     }},
    {kSettings, "AlignmentV", Kind::Number, kWindowGroup, 2, "2",
     "1 top, 2 centred, 3 bottom of the screen; other values keep Top",
     [](const P&, int32_t v) {
         return std::string(v == 1 ? "top" : v == 2 ? "centred" : v == 3 ? "bottom" : "at Top");
     }},
    {kSettings, "StartInFullscreenMode", Kind::Flag, kWindowGroup, 0, "0",
     "switch to full screen once the movie shows; ignored with FullScreen=1 and CustomSize=0",
     [](const P& s, int32_t) { return OnOff(s.StartInFullscreenMode.Value); }},
    {kSettings, "AllowResize", Kind::Flag, kWindowGroup, 1, "1", "a sizing frame",
     [](const P& s, int32_t) { return OnOff(s.AllowResize.Value); }},
    {kSettings, "MaintainRatio", Kind::Flag, kWindowGroup, 1, "1",
     "keep the movie's aspect ratio while the viewer sizes the window",
     [](const P& s, int32_t) { return OnOff(s.MaintainRatio.Value); }},
    {kSettings, "NoTitle", Kind::Flag, kWindowGroup, 0, "0", "no title bar",
     [](const P& s, int32_t) { return OnOff(s.NoTitle.Value); }},
    {kSettings, "NoBorder", Kind::Flag, kWindowGroup, 0, "0", "no title bar and no border",
     [](const P& s, int32_t) { return OnOff(s.NoBorder.Value); }},
    {kSettings, "AlwaysOnTop", Kind::Flag, kWindowGroup, 0, "0", "stay above other windows",
     [](const P& s, int32_t) { return OnOff(s.AlwaysOnTop.Value); }},
    {kSettings, "Draggable", Kind::Flag, kWindowGroup, 0, "0", "the movie can be dragged with the left button",
     [](const P& s, int32_t) { return OnOff(s.Draggable.Value); }},
    {kSettings, "DisableClickForeground", Kind::Flag, kWindowGroup, 0, "0",
     "once the show runs, a click does not bring the window to the front",
     [](const P& s, int32_t) { return OnOff(s.DisableClickForeground.Value); }},
    {kSettings, "CurrentDir", Kind::Number, kWindowGroup, 0, "0",
     "the projector's working directory: 0 automatic, 1 the run directory, 2 the program's own directory",
     [](const P&, int32_t v) {
         // Any value other than 0 and 2 reads as the run directory, which matches CheckRange's
         // warning for values outside 0 to 2.
         return std::string(v == 0 ? "automatic" : v == 2 ? "the program's own directory" : "the run directory");
     }},
    {kSettings, "DisplayMode", Kind::Number, kWindowGroup, 0, "0",
     "how the movie's window sits in the window: 1 its child, 2 an owned window kept over it, 0 2 under Wine and 1 "
     "elsewhere",
     [](const P&, int32_t v) {
         // Any value other than 1 and 2, 0 included, is shown as automatic.
         return std::string(v == 1 ? "child window" : v == 2 ? "owned window" : "automatic");
     }},

    {kSettings, "ExitOnESC", Kind::Flag, kInputGroup, 1, "1", "Escape ends the show",
     [](const P& s, int32_t) { return OnOff(s.ExitOnESC.Value); }},
    {kSettings, "PassESC", Kind::Flag, kInputGroup, 0, "0",
     "Escape goes to the movie instead and does not end the show",
     [](const P& s, int32_t) { return OnOff(s.PassESC); }},
    {kSettings, "Interaction", Kind::Choice, kInputGroup, 2, "2",
     "mouse input reaches the movie: 0 off, 1 on, 2 the viewer decides (it starts off)",
     [](const P& s, int32_t) { return Choice(s.Interaction, s.Interaction.Value ? "on" : "off"); }},
    {kSettings, "KeyInteraction", Kind::Choice, kInputGroup, 2, "2",
     "keyboard input reaches the movie: 0 off (any key ends the show), 1 on, 2 the viewer decides (it starts on)",
     [](const P& s, int32_t) { return Choice(s.KeyInteraction, s.KeyInteraction.Value ? "on" : "off"); }},
    {kSettings, "RightClickMenu", Kind::Choice, kInputGroup, 2, "2",
     "the projector's own right-click menu: 0 hidden, 1 shown, 2 the viewer decides; only with no host menu item",
     [](const P& s, int32_t) { return Choice(s.RightClickMenu, s.RightClickMenu.Value ? "shown" : "hidden"); }},
    {kSettings, "CloseMenu", Kind::Flag, kInputGroup, 1, "1", "a right click opens the host's menu with Close",
     [](const P& s, int32_t) { return OnOff(s.CloseMenu.Value); }},
    {kSettings, "SetupMenu", Kind::Flag, kInputGroup, 0, "0", "the host's menu has Setup (the setup dialog)",
     [](const P& s, int32_t) { return OnOff(s.SetupMenu.Value); }},
    {kSettings, "MinimizeMenu", Kind::Flag, kInputGroup, 0, "0", "the host's menu has Minimize",
     [](const P& s, int32_t) { return OnOff(s.MinimizeMenu.Value); }},
    {kSettings, "HideCursor", Kind::AnyNonZero, kInputGroup, 0, "0",
     "no mouse cursor over the movie (any number but 0)", [](const P& s, int32_t) { return OnOff(s.HideCursor); }},
    {kSettings, "DisableW95Key", Kind::Flag, kInputGroup, 1, "1",
     "the Windows keys and the menu key do nothing while the movie has the keyboard",
     [](const P& s, int32_t) { return OnOff(s.DisableW95Key.Value); }},
    {kSettings, "DisableScreenSaver", Kind::Flag, kInputGroup, 1, "1", "the screen saver does not start",
     [](const P& s, int32_t) { return OnOff(s.DisableScreenSaver.Value); }},
    {kSettings, "DLL", Kind::Flag, kInputGroup, 1, "1", "read and kept; changes nothing",
     [](const P& s, int32_t) { return OnOff(s.DLL.Value); }},

    {kSettings, "Sound", Kind::Choice, kSoundGroup, 2, "2",
     "wave sound: 0 muted, 1 plays, 2 the viewer decides (it starts playing)",
     [](const P& s, int32_t) { return Choice(s.Sound, s.Sound.Value ? "muted" : "plays"); }},
    {kSettings, "Midi", Kind::Choice, kSoundGroup, 2, "2",
     "the MIDI file: 0 plays, 1 muted (the opposite of Sound), 2 the viewer decides (it starts playing)",
     [](const P& s, int32_t) { return Choice(s.Midi, s.Midi.Value ? "muted" : "plays"); }},
    {kSettings, "MidiLoop", Kind::LoopChoice, kSoundGroup, 0, "0", "1 loops the MIDI file; anything else plays it once",
     [](const P& s, int32_t) { return std::string(s.MidiLoop.Value ? "loops" : "plays once"); }},
    {kSettings, "MidiLoopTimes", Kind::Number, kSoundGroup, 0, "0",
     "with MidiLoop=1, how many times the MIDI file plays in all; 0 is endless",
     [](const P&, int32_t v) {
         // A positive count needs no extra text. A negative one plays the file once, as CheckRange
         // also warns.
         return std::string(v == 0 ? "endless" : v < 0 ? "once" : "");
     }},

    {kSettings, "Password", Kind::Flag, kPasswordGroup, 1, "1",
     "ask for the password before the show and the setup dialog",
     [](const P& s, int32_t) { return OnOff(s.Password); }},
    {kSettings, "AlignmentX", Kind::Hash, kPasswordGroup, 0, "0",
     "the password's hash, as halvane-pack hash-password prints it",
     [](const P& s, int32_t) { return std::string(s.Password ? "" : "unused"); }},
    {kSettings, "PWEditLabel", Kind::Text, kPasswordGroup, 0, "Please enter password:", "the password prompt's label",
     [](const P&, int32_t) { return std::string(); }},
    {kSettings, "PWrong", Kind::Text, kPasswordGroup, 0, "Wrong password!", "the message after a wrong password",
     [](const P&, int32_t) { return std::string(); }},

    {kDeleteItems, "Count", Kind::Count, kItemsGroup, 0, "0",
     "how many of the keys 0, 1... below are read (at most 50): command ids of items removed from the "
     "projector's right-click menu",
     [](const P&, int32_t v) { return v <= 0 ? std::string("none") : std::to_string(std::min(v, 50)) + " read"; }},
};

// Compares section and key without regard to ASCII case but does not trim the key. So " Width" is
// not found, and CheckKeyLine relies on this to spot blanks around a key.
const KeyInfo* FindKey(std::string_view section, std::string_view key) {
    for (const KeyInfo& info : kKeys) {
        if (EqualsIgnoreCase(info.Section, section) && EqualsIgnoreCase(info.Key, key))
            return &info;
    }
    return nullptr;
}

// Each key name appears once in kKeys, even ignoring case, so the first match is the only one,
// whatever its section.
const KeyInfo* FindKeyAnywhere(std::string_view key) {
    for (const KeyInfo& info : kKeys) {
        if (EqualsIgnoreCase(info.Key, key))
            return &info;
    }
    return nullptr;
}

// Dereferences without a check, so it takes only names that are in kKeys. Every caller here passes
// such a literal.
const KeyInfo& Key(const char* key) {
    return *FindKeyAnywhere(key);
}

// Only space and tab count as blanks; no other whitespace does.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Optimal string alignment distance without regard to ASCII case.
size_t EditDistance(std::string_view a, std::string_view b) {
    // Both names are lowered, so case costs nothing. d[i][j] holds the distance between the first
    // i letters of x and the first j letters of y.
    const std::string x = AsciiLower(a);
    const std::string y = AsciiLower(b);
    std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
    for (size_t i = 0; i <= x.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= y.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        for (size_t j = 1; j <= y.size(); ++j) {
            const size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapping two neighbouring letters costs 1 instead of 2, so "Widht" is at distance 1
            // from "Width".
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[x.size()][y.size()];
}

// The length floors keep short names from matching almost anything. "Top" and "Tip" are at
// distance 1 with 3 letters and match, while "DL" against "DLL" fails the first two tests because
// the shorter name has only 2 letters.
bool CloseEnough(std::string_view typed, std::string_view known) {
    const size_t distance = EditDistance(typed, known);
    const size_t shorter = std::min(typed.size(), known.size());
    if (distance <= 2 && shorter >= 3)
        return true;
    // Long names get a looser limit: distance 3 is allowed once both names have at least 8
    // letters.
    if (distance <= 3 && shorter >= 8)
        return true;
    // "ExitOnEscape" for "ExitOnESC": one begins with the other.
    const std::string a = AsciiLower(typed);
    const std::string b = AsciiLower(known);
    // The prefix test applies only from 5 letters on. When b is longer than a, a.compare(0,
    // b.size(), b) just finds them unequal, and the other half of the test covers that case.
    return shorter >= 5 && (a.compare(0, b.size(), b) == 0 || b.compare(0, a.size(), a) == 0);
}

// The nearest known key (of any section), or nullptr when none is near.
const KeyInfo* NearestKey(std::string_view typed) {
    // On a tie the earlier key in kKeys wins, because only a strictly smaller distance replaces
    // best.
    const KeyInfo* best = nullptr;
    size_t bestDistance = 0;
    for (const KeyInfo& info : kKeys) {
        if (!CloseEnough(typed, info.Key))
            continue;
        const size_t distance = EditDistance(typed, info.Key);
        if (!best || distance < bestDistance) {
            best = &info;
            bestDistance = distance;
        }
    }
    return best;
}

// Returns the first known section that matches once trimmed or is close to it. CheckLines uses an
// exact match after trimming to tell "[ Settings ]" apart from a misspelling.
const char* NearestSection(std::string_view typed) {
    const std::string_view trimmed = Trim(typed);
    for (const char* section : kKnownSections) {
        if (EqualsIgnoreCase(trimmed, section) || CloseEnough(trimmed, section))
            return section;
    }
    return nullptr;
}

// Tabs show as \t and other control bytes as ?, so blanks can be seen in a warning and the warning
// stays on one line.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\t')
            quoted += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20)
            quoted += '?';
        else
            quoted += c;
    }
    return quoted + "\"";
}

// The words commonly typed for flags. Only these make WhyNotNumber suggest 1 and 0.
bool IsWordForFlag(std::string_view value) {
    const std::string word = AsciiLower(Trim(value));
    for (const char* candidate : {"yes", "no", "true", "false", "on", "off", "y", "n", "enabled", "disabled"}) {
        if (word == candidate)
            return true;
    }
    return false;
}

// Why the stub's number rule does not take a value.
std::string WhyNotNumber(std::string_view value) {
    // The tests run from most to least specific and the first that fits gives the reason. Order
    // matters: "1 " must be reported as a trailing blank before the prefix loop below would call
    // it text after the number.
    if (value.empty())
        return "the value is empty";
    if (Trim(value).empty())
        return "the value is only blanks";
    // Strips the trailing blanks and asks the stub's rule again. "1 " fails but "1" reads, so the
    // blank is the cause.
    if (IsBlank(value.back()) && SettingTextToInt(value.substr(0, value.find_last_not_of(" \t") + 1)))
        return "the number has a blank after it, which the stub does not allow";
    if (value.front() == '\t')
        return "the value begins with a tab, which the stub does not skip";
    if (IsWordForFlag(value))
        return "the value is a word, not a number (write 1 for on, 0 for off)";
    const std::string_view digits = Trim(value);
    // digits is not empty here, since a blank-only value returned above.
    const size_t sign = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    // If only a sign and digits remain and the stub's rule still refused them, the value is out of
    // range, for example "3000000000".
    if (digits.size() > sign && std::all_of(digits.begin() + static_cast<std::ptrdiff_t>(sign), digits.end(),
                                            [](char c) { return c >= '0' && c <= '9'; }))
        return "the number is beyond the 32-bit range";
    // A number with something after it: the longest leading part that reads as one.
    for (size_t length = value.size() - 1; length > 0; --length) {
        // Tries ever shorter leading parts, longest first. For "12px", length 2 reads as 12, so
        // "px" is reported as the text after it.
        if (SettingTextToInt(value.substr(0, length)))
            return "the value has text after the number (" + Quoted(value.substr(length)) + ")";
    }
    // Reached only when no leading part reads as a number.
    if (value.find(',') != std::string_view::npos || value.find('.') != std::string_view::npos)
        return "the value is not a whole number";
    return "the value is not a number";
}

// A lead byte from 0xC2 to 0xF4 followed by a byte of the form 10xxxxxx is how UTF-8 starts a
// character of more than one byte. One such pair is enough to warn.
bool HasUtf8Sequence(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (lead >= 0xC2 && lead <= 0xF4 && (next & 0xC0) == 0x80)
            return true;
    }
    return false;
}

// The first line of a key in the first section of its name, as the stub's look-up finds it.
struct KeyLine {
    // Number of the line as SplitIniLines gives it.
    int Line = 0;
    // The text after the first "=", blanks kept, as CheckPassword quotes it.
    std::string Value;
};

class Checker {
public:
    // ini_ is built from the same text that text_ views, so the caller's text must outlive the
    // Checker. CheckSettings runs it at once.
    Checker(std::string_view text, const std::string& screenNameDefault)
        : text_(text), ini_(text), screenNameDefault_(screenNameDefault) {}

    SettingsCheckResult Run() {
        // PresetChoices and then ReadSettingsFile fill Settings as the stub would. Later steps
        // take values from these settings or ask ini_, and never parse a value on their own.
        PresetChoices(result_.Settings);
        ReadSettingsFile(ini_, screenNameDefault_, result_.Settings);
        // FindKeyLines must come before MakeRows, and MakeRows before the checks: LineOf needs
        // keyLines_, and Takes reads rows through RowOf.
        FindKeyLines();
        MakeRows();
        // Must run before CheckLines, because it sets utf16_, which makes CheckLines skip the
        // whole file.
        CheckEncoding();
        CheckLines();
        CheckPassword();
        CheckContradictions();
        std::stable_sort(result_.Findings.begin(), result_.Findings.end(),
                         [](const SettingsFinding& a, const SettingsFinding& b) { return a.Line < b.Line; });
        // result_ is moved out, so the Checker holds an emptied result afterwards.
        return std::move(result_);
    }

private:
    static std::string Id(std::string_view section, std::string_view key) {
        // Both parts are lowered and joined by a newline, which no single line can hold. So
        // "a"+"bc" and "ab"+"c" give different ids.
        return AsciiLower(section) + '\n' + AsciiLower(key);
    }

    void Warn(int line, std::string text) {
        result_.Findings.push_back({SettingsFinding::Level::Warning, line, std::move(text)});
    }
    void Fail(int line, std::string text) {
        result_.Findings.push_back({SettingsFinding::Level::Error, line, std::move(text)});
    }

    // Whether the stub finds the key: two different defaults come back alike only when the file holds the key.
    bool Present(const KeyInfo& info) const {
        // Asks twice with the defaults "a" and "b". Equal answers mean the value came from the
        // file, an empty value included. Different answers mean the stub found no key.
        return ini_.ReadString(info.Section, info.Key, "a") == ini_.ReadString(info.Section, info.Key, "b");
    }
    // Whether the key's value reads as a number (else the default applies).
    std::optional<int32_t> Number(const KeyInfo& info) const {
        // The same idea for numbers: the defaults 0 and 1 come back alike only when the file's
        // value reads as a number.
        const int32_t a = ini_.ReadInteger(info.Section, info.Key, 0);
        const int32_t b = ini_.ReadInteger(info.Section, info.Key, 1);
        return a == b ? std::optional<int32_t>(a) : std::nullopt;
    }
    // The value the stub uses, with the key's own default when the key is absent or not a number.
    int32_t Value(const KeyInfo& info) const { return ini_.ReadInteger(info.Section, info.Key, info.Default); }

    void FindKeyLines() {
        // Only the first section of each name counts, compared in lower case. Within it, emplace
        // keeps the first line of each key and never overwrites it.
        std::map<std::string, int> seenSections;
        bool firstOfName = false;
        std::string section;
        for (const IniLine& line : SplitIniLines(text_)) {
            if (line.Type == IniLine::Kind::Section) {
                // Drops the first and last characters, the brackets.
                section = std::string(line.Text.substr(1, line.Text.size() - 2));
                firstOfName = seenSections.emplace(AsciiLower(section), line.Number).second;
            } else if (line.Type == IniLine::Kind::InSection && firstOfName) {
                const size_t equals = line.Text.find('=');
                if (equals == std::string_view::npos)
                    continue;
                // The key is kept exactly as written, blanks included, so " Width" and "Width" get
                // different ids.
                keyLines_.emplace(Id(section, line.Text.substr(0, equals)),
                                  KeyLine{line.Number, std::string(line.Text.substr(equals + 1))});
            }
        }
    }

    const KeyLine* LineOf(std::string_view section, std::string_view key) const {
        const auto found = keyLines_.find(Id(section, key));
        return found == keyLines_.end() ? nullptr : &found->second;
    }

    // "runs with Width=640, its default": what the stub does instead, for the end of a warning.
    std::string Takes(const KeyInfo& info) const {
        // Reads the row that MakeRows built, so it can be used only after MakeRows.
        const SettingsRow& row = RowOf(info);
        const KeyLine* line = LineOf(info.Section, info.Key);
        std::string text = "runs with " + std::string(info.Key) + "=" + row.Value;
        // Says "from line N" only when the stub took the value: the key is in the first section of
        // its name, the stub finds it, and a non-text value reads as a number. Otherwise the
        // default applies.
        if (line && Present(info) && (info.Type == Kind::Text || Number(info)))
            text += " from line " + std::to_string(line->Line);
        else
            text += ", its default";
        return text;
    }

    // MakeRows pushes one row per kKeys entry first and in table order, so the entry's index in
    // kKeys is its row index.
    const SettingsRow& RowOf(const KeyInfo& info) const { return result_.Rows[static_cast<size_t>(&info - kKeys)]; }

    void MakeRows() {
        const ProjectSettings& s = result_.Settings;
        for (const KeyInfo& info : kKeys) {
            SettingsRow row;
            row.Section = info.Section;
            row.Key = info.Key;
            row.Effect = info.Effect;
            const KeyLine* line = LineOf(info.Section, info.Key);
            const bool present = Present(info);
            if (info.Type == Kind::Text) {
                // The screen name's default depends on the program, so when the key is absent the
                // value comes from screenNameDefault_ instead of DefaultText.
                std::string value = ini_.ReadString(info.Section, info.Key, info.DefaultText);
                if (!present && EqualsIgnoreCase(info.Key, "Tamble Screen Name"))
                    value = screenNameDefault_;
                // An empty program-name default is shown as a description, not as "".
                row.Value = (!present && value.empty() && EqualsIgnoreCase(info.Key, "Tamble Screen Name"))
                                ? "(the program's name before .exe)"
                                : Quoted(value);
                const std::string meaning = info.Meaning(s, 0);
                if (!meaning.empty())
                    row.Value += " (" + meaning + ")";
                row.Source = present && line ? "file, line " + std::to_string(line->Line) : "default";
            } else {
                const int32_t value = Value(info);
                const std::string meaning = info.Meaning(s, value);
                row.Value = std::to_string(value) + (meaning.empty() ? "" : " (" + meaning + ")");
                // There are three sources: the default when the stub does not find the key or the
                // key is not in the first section, the file's line, or the default together with
                // the line that failed to read as a number.
                if (!present || !line)
                    row.Source = "default";
                else if (Number(info))
                    row.Source = "file, line " + std::to_string(line->Line);
                else
                    row.Source = "default: line " + std::to_string(line->Line) + " is not a number";
            }
            result_.Rows.push_back(row);
        }
        // The items that Count makes the stub read.
        const int32_t count = std::min(Value(Key("Count")), static_cast<int32_t>(RightMenuDeleteItemsMax));
        for (int32_t i = 0; i < count; ++i) {
            const std::string key = std::to_string(i);
            const KeyLine* line = LineOf(kDeleteItems, key);
            // Item values come from the settings that ReadSettingsFile filled. The source names a
            // line only when the key sits in the first [RightMenuDeleteItems].
            result_.Rows.push_back({kDeleteItems, key, std::to_string(s.RightMenuDeleteItems[static_cast<size_t>(i)]),
                                    line ? "file, line " + std::to_string(line->Line) : "default",
                                    "command id of a right-click menu item to remove"});
        }
    }

    void CheckEncoding() {
        if (text_.size() >= 2 &&
            ((text_[0] == '\xFF' && text_[1] == '\xFE') || (text_[0] == '\xFE' && text_[1] == '\xFF'))) {
            utf16_ = true;
            Fail(0, "the file is saved as UTF-16 (\"Unicode\" in Notepad): the stub reads ANSI text and finds no "
                    "setting in it; save it as ANSI");
            return;
        }
        if (StartsWithUtf8Bom(text_)) {
            Warn(1, "the file begins with a UTF-8 byte-order mark (Notepad's \"UTF-8 with BOM\"): the stub takes it "
                    "as part of the first line, so that line is not a section header and the keys up to the next "
                    "section are ignored; save the file as ANSI (build strips the mark)");
        }
    }

    void CheckLines() {
        if (utf16_)
            return; // no line of it means anything to the stub
        // Tracks the first section of each name as FindKeyLines does, but checks it at each
        // header, so keys under a repeated header can be warned about.
        std::map<std::string, int> seenSections;
        std::string section;
        bool known = false;
        bool repeated = false;
        int sectionLine = 0;
        for (const IniLine& line : SplitIniLines(text_)) {
            const int n = line.Number;
            if (line.Type == IniLine::Kind::Skipped)
                continue;
            if (line.Type == IniLine::Kind::Section) {
                section = std::string(line.Text.substr(1, line.Text.size() - 2));
                const auto inserted = seenSections.emplace(AsciiLower(section), n);
                repeated = !inserted.second;
                // For a repeated header this is the line of the first header of that name. For a
                // new one it is this header's own line.
                sectionLine = inserted.first->second;
                known = false;
                for (const char* name : kKnownSections)
                    known = known || EqualsIgnoreCase(section, name);
                if (repeated) {
                    Warn(n, "section [" + section + "] repeats the one of line " + std::to_string(sectionLine) +
                                ": the stub reads only the first, so every key below, up to the next section, is "
                                "ignored; move them into the first [" +
                                section + "]");
                } else if (!known) {
                    // When the only fault is blanks inside the brackets, as in "[ Settings ]",
                    // NearestSection returns a section equal to the trimmed name, which selects
                    // the first warning below.
                    const char* near = NearestSection(section);
                    if (near && EqualsIgnoreCase(Trim(section), near))
                        Warn(n, "section [" + section + "] has blanks inside its brackets, so it is not [" + near +
                                    "]: the stub ignores its keys");
                    else if (near)
                        Warn(n, "section [" + section + "] is never read (did you mean [" + near +
                                    "]?): the stub ignores its keys");
                    else
                        Warn(n, "section [" + section + "] is never read: the stub ignores its keys");
                }
                continue;
            }
            const std::string_view trimmed = Trim(line.Text);
            // Blank lines are skipped here, as is a first line that begins with the byte-order
            // mark.
            if (trimmed.empty() || (n == 1 && StartsWithUtf8Bom(line.Text)))
                continue; // a byte-order mark is warned about once
            // The line has brackets once trimmed but is not a section line, so the blanks stood
            // outside the brackets.
            if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
                Warn(n, "line " + Quoted(line.Text) +
                            " has blanks around its brackets, so it does not start a section: the stub takes it "
                            "for a line of the section above and skips it" +
                            (line.Type == IniLine::Kind::InSection ? ", and the keys below stay in [" + section + "]"
                                                                   : ""));
                continue;
            }
            // Lines starting with "#" or "//" are not comments to the stub, which reads them as
            // keys, so they are warned here before the "=" test.
            if (trimmed.front() == '#' || trimmed.substr(0, 2) == "//") {
                Warn(n, "comments begin with \";\" at the very start of the line: the stub reads " + Quoted(line.Text) +
                            " as a key and ignores it");
                continue;
            }
            const size_t equals = line.Text.find('=');
            if (equals == std::string_view::npos) {
                Warn(n, "line " + Quoted(line.Text) + " has no \"=\": the stub ignores it");
                continue;
            }
            const std::string_view key = line.Text.substr(0, equals);
            const std::string_view value = line.Text.substr(equals + 1);
            // Before any header, a known key is named together with its right section and what the
            // stub runs with instead.
            if (line.Type == IniLine::Kind::BeforeSection) {
                const KeyInfo* info = FindKeyAnywhere(Trim(key));
                Warn(n, "line " + Quoted(line.Text) + " comes before any [section]: the stub ignores it" +
                            (info ? std::string("; ") + info->Key + " belongs in [" + info->Section +
                                        "], and the stub " + Takes(*info)
                                  : std::string()));
                continue;
            }
            // Under a repeated header only the known keys of that section are warned about.
            // Unknown keys there pass without a finding.
            if (repeated) {
                const KeyInfo* info = FindKey(section, Trim(key));
                if (info)
                    Warn(n, std::string(info->Key) + " is in the repeated section [" + section + "] (first at line " +
                                std::to_string(sectionLine) + "), which the stub never reads: it " + Takes(*info));
                continue;
            }
            if (!known)
                continue; // warned at the section header
            CheckKeyLine(n, section, key, value);
        }
    }

    // Checks one key line in a known section that is the first of its name. It explains an unknown
    // key, then a repeated key, and finally the value.
    void CheckKeyLine(int n, const std::string& section, std::string_view key, std::string_view value) {
        const std::string_view trimmedKey = Trim(key);
        // In [RightMenuDeleteItems] any key other than Count, with blanks around Count included,
        // is treated as an item index.
        if (EqualsIgnoreCase(section, kDeleteItems) && !FindKey(section, key)) {
            CheckItemKey(n, key, value);
            return;
        }
        const KeyInfo* info = FindKey(section, key);
        if (!info) {
            // A key found only after trimming had blanks around it. A key found in another section
            // is misplaced. Otherwise a close spelling is offered when there is one.
            const KeyInfo* blanked = FindKey(section, trimmedKey);
            const KeyInfo* elsewhere = FindKeyAnywhere(trimmedKey);
            if (blanked) {
                Warn(n, "blank around the key " + Quoted(key) + ": the stub reads a key named " + Quoted(key) +
                            ", which is not " + blanked->Key + ", and ignores it; write " + blanked->Key + "=" +
                            std::string(Trim(value)) + " without blanks around \"=\"; the stub " + Takes(*blanked));
            } else if (elsewhere) {
                Warn(n, std::string(elsewhere->Key) + " belongs in [" + elsewhere->Section + "], not [" + section +
                            "]: the stub never reads it here and " + Takes(*elsewhere));
            } else if (const KeyInfo* near = NearestKey(trimmedKey)) {
                Warn(n, "key " + Quoted(key) + " is never read (did you mean " + near->Key +
                            "?): the stub ignores "
                            "it and " +
                            Takes(*near));
            } else {
                Warn(n, "key " + Quoted(key) + " is never read: the stub ignores it");
            }
            return;
        }
        const KeyLine* first = LineOf(section, key);
        // Only the first line of a key has its value checked. Later lines of the same key in the
        // same section are warned as ignored.
        if (first && first->Line != n) {
            Warn(n, std::string(info->Key) + " was already set at line " + std::to_string(first->Line) +
                        ": the stub reads the first one only and " + Takes(*info));
            return;
        }
        CheckValue(n, *info, value);
    }

    // An item key must be written as a plain index. Its value is checked only when Count makes the
    // stub read that index.
    void CheckItemKey(int n, std::string_view key, std::string_view value) {
        const std::optional<int32_t> index = TextToInt(key);
        // The key must be written as a plain index. "01" reads as 1, but to_string gives "1",
        // which differs from "01", so the key is not a key the stub asks for.
        const bool isIndex = index && !key.empty() && key.front() != ' ' && std::to_string(*index) == key;
        if (!isIndex) {
            Warn(n, "key " + Quoted(key) + " is never read in [" + kDeleteItems +
                        "]: the stub reads Count and the keys 0 to 49 there");
            return;
        }
        // Count as the stub uses it. When it is negative the message shows 0 as the bound.
        const int32_t count = Value(Key("Count"));
        if (*index >= RightMenuDeleteItemsMax)
            Warn(n, "key " + std::string(key) + " is never read: the stub reads the keys 0 to 49 only");
        else if (*index >= count)
            Warn(n, "key " + std::string(key) + " is not read: Count is " + std::to_string(count) +
                        ", so the stub reads the keys below " + std::to_string(std::max(count, 0)) + " only");
        else if (!SettingTextToInt(value))
            Warn(n, "item " + std::string(key) + ": " + WhyNotNumber(value) +
                        "; the stub takes it as 0 and removes "
                        "nothing");
    }

    // Text keys are checked for blanks and UTF-8. Every other kind must first pass the stub's
    // number rule, and its range is then checked by kind.
    void CheckValue(int n, const KeyInfo& info, std::string_view value) {
        const std::string name = info.Key;
        if (info.Type == Kind::Text) {
            // Gives at most one of the two blank warnings per line, the leading blank first.
            if (!value.empty() && IsBlank(value.front()))
                Warn(n, "the value of " + name +
                            " begins with a blank, which the stub keeps as part of the text: " + Quoted(value));
            else if (!value.empty() && IsBlank(value.back()))
                Warn(n, "the value of " + name +
                            " ends in a blank, which the stub keeps as part of the text: " + Quoted(value));
            if (HasUtf8Sequence(value))
                Warn(n, "the value of " + name +
                            " holds UTF-8 text: the stub shows it in the system's code page, "
                            "where its accented letters come out as two odd characters each; save the file as ANSI");
            return;
        }
        // WhyNotNumber explains a failure, and Takes adds what the stub runs with instead.
        const std::optional<int32_t> number = SettingTextToInt(value);
        if (!number) {
            Warn(n, Quoted(name + "=" + std::string(value)) + ": " + WhyNotNumber(value) + "; the stub " + Takes(info));
            return;
        }
        const int32_t v = *number;
        const std::string written = name + "=" + std::string(value);
        switch (info.Type) {
        case Kind::Flag:
            // Only 1 turns a flag on, so FullScreen=2 runs with the flag off.
            if (v != 0 && v != 1)
                Warn(n, written + ": a flag is on only for 1, so the stub takes " + name + " as off");
            break;
        case Kind::Choice:
            if (v != 0 && v != 1 && v != 2)
                Warn(n, written + ": only 0 and 1 fix it; the stub leaves it to the viewer, as with 2");
            break;
        case Kind::LoopChoice:
            if (v != 0 && v != 1)
                Warn(n, written + ": only 1 loops; the stub plays the MIDI file once");
            break;
        case Kind::Count:
            // Values from 0 to 50 pass. Above 50 the stub reads only 50 items, and below 0 it
            // reads none.
            if (v > RightMenuDeleteItemsMax)
                Warn(n, written + ": the stub reads the keys 0 to 49 only, 50 items");
            else if (v < 0)
                Warn(n, written + ": below 0, so the stub reads no item");
            break;
        case Kind::Hash:
            // No password produces a value outside 0 to kHashMax.
            if (v < 0 || v > kHashMax)
                Warn(n, written + ": no password hashes to this value (hashes lie in 0 to " + std::to_string(kHashMax) +
                            ")");
            break;
        case Kind::Number:
            CheckRange(n, info, v, written);
            break;
        // AnyNonZero and Text need no check here beyond reading as a number.
        default:
            break;
        }
    }

    void CheckRange(int n, const KeyInfo& info, int32_t v, const std::string& written) {
        const std::string name = info.Key;
        // An alignment outside 1 to 3 uses Left or Top instead. It is warned only when that
        // coordinate is absent, because then the window lands at the coordinate's default.
        if (name == "AlignmentH" || name == "AlignmentV") {
            const char* place = name == "AlignmentH" ? "Left" : "Top";
            if ((v < 1 || v > 3) && !Present(Key(place)))
                Warn(n, written + " is not 1, 2 or 3: the stub places the window at " + place + "=" +
                            std::to_string(Value(Key(place))) + " instead (" + place + " is not set)");
        } else if (name == "CurrentDir") {
            if (v < 0 || v > 2)
                Warn(n, written + " is not 0, 1 or 2: the stub starts the projector in the run directory, as with 1");
        } else if (name == "Width" || name == "Height") {
            // Values outside 1 to 16384 are warned, but the stub still uses them as they stand.
            if (v < 1 || v > 16384)
                Warn(n, written + " is out of range (1 to 16384 pixels): the stub sizes the window with it as it "
                                  "stands");
        } else if (name == "MidiLoopTimes") {
            if (v < 0)
                Warn(n, written + " is below 0: the stub plays the MIDI file once");
        }
    }

    // Checks that the password switch and the hash agree. A password with no usable hash is an
    // error, and a hash with the password off is a warning.
    void CheckPassword() {
        const ProjectSettings& s = result_.Settings;
        const KeyInfo& password = Key("Password");
        const KeyInfo& hash = Key("AlignmentX");
        const KeyLine* passwordLine = Present(password) ? LineOf(kSettings, "Password") : nullptr;
        const std::optional<int32_t> hashValue = Number(hash);
        // A hash counts as set only from 1 to kHashMax. 0 means no hash.
        const bool hashSet = hashValue && *hashValue > 0 && *hashValue <= kHashMax;
        // With the password on and no hash in range, nothing can open the show, so this is an
        // error. why and hashWhy explain where each side's value came from.
        if (s.Password && !hashSet) {
            std::string why = !passwordLine      ? "Password is not set in [Settings], and it is on by default"
                              : Number(password) ? "Password=1"
                                                 : Quoted("Password=" + passwordLine->Value) +
                                                       " is not a number, so it is on by default";
            std::string hashWhy = !Present(hash) ? "AlignmentX is not set, so the hash is 0"
                                  : !hashValue   ? "AlignmentX is not a number, so the hash is 0"
                                  : *hashValue == 0
                                      ? "AlignmentX=0"
                                      : "AlignmentX=" + std::to_string(*hashValue) + " is no password's hash";
            Fail(passwordLine ? passwordLine->Line : 0,
                 "the password is on (" + why + ") with no password hash set (" + hashWhy +
                     "): no password can open this show; write Password=0 for a show without a password, or set "
                     "AlignmentX to what \"halvane-pack hash-password\" prints");
        } else if (!s.Password && hashValue && *hashValue != 0) {
            Warn(LineOf(kSettings, "AlignmentX") ? LineOf(kSettings, "AlignmentX")->Line : 0,
                 "AlignmentX holds a password hash, but the password is off: the show starts without asking for it");
        }
    }

    // A key set away from its default that another setting makes pointless.
    bool SetTo(const char* key, std::optional<int32_t>* value = nullptr) const {
        // True only when the file's value reads as a number that differs from the key's default.
        // When value is given, it receives that number or nullopt.
        const KeyInfo& info = Key(key);
        const std::optional<int32_t> v = Number(info);
        if (value)
            *value = v;
        return v && *v != info.Default;
    }
    int LineNumber(const char* key) const {
        // Returns 0, meaning no particular line, when the key is not in the first section of its
        // name.
        const KeyLine* line = LineOf(Key(key).Section, key);
        return line ? line->Line : 0;
    }

    // Warns about settings that another setting makes pointless. Each test uses the values the
    // stub read and, where it matters, whether the file wrote the key explicitly.
    void CheckContradictions() {
        const ProjectSettings& s = result_.Settings;
        std::optional<int32_t> v;
        // Comparing the optional with 1 gives false when the key is absent or not a number, so
        // only an ExitOnESC=1 written in the file draws this warning.
        if (s.PassESC && Number(Key("ExitOnESC")) == 1)
            Warn(LineNumber("PassESC"), "PassESC=1: the stub passes Escape to the movie, so ExitOnESC=1 has no "
                                        "effect and Escape does not end the show");
        if (Number(Key("StartInFullscreenMode")) == 1 && s.FullScreen.Value && !s.CustomSize.Value)
            Warn(LineNumber("StartInFullscreenMode"), "StartInFullscreenMode=1 is ignored with FullScreen=1 and "
                                                      "CustomSize=0: the stub covers the screen from the start");
        // Only values away from the defaults of 640 and 480 are warned. The warning points at
        // Width's line when Width is set, and at Height's otherwise.
        if (!s.CustomSize.Value && (SetTo("Width") || SetTo("Height")))
            Warn(LineNumber(SetTo("Width") ? "Width" : "Height"),
                 "Width and Height count only with CustomSize=1: the stub gives the window the movie's size");
        if (SetTo("Left", &v) && s.AlignmentH >= 1 && s.AlignmentH <= 3)
            Warn(LineNumber("Left"),
                 "Left=" + std::to_string(*v) +
                     " is not used: the stub places the window by AlignmentH=" + std::to_string(s.AlignmentH) +
                     " (Left counts only for AlignmentH other "
                     "than 1, 2 and 3)");
        if (SetTo("Top", &v) && s.AlignmentV >= 1 && s.AlignmentV <= 3)
            Warn(LineNumber("Top"),
                 "Top=" + std::to_string(*v) +
                     " is not used: the stub places the window by AlignmentV=" + std::to_string(s.AlignmentV) +
                     " (Top counts only for AlignmentV other than "
                     "1, 2 and 3)");
        if (SetTo("MidiLoopTimes", &v) && !s.MidiLoop.Value)
            Warn(LineNumber("MidiLoopTimes"), "MidiLoopTimes=" + std::to_string(*v) +
                                                  " counts only with MidiLoop=1: the stub plays the MIDI file once");
        // CloseMenu defaults to 1, so RightClickMenu=1 alone triggers this unless the file also
        // writes CloseMenu=0.
        if (Number(Key("RightClickMenu")) == 1 && (s.CloseMenu.Value || s.SetupMenu.Value || s.MinimizeMenu.Value))
            Warn(LineNumber("RightClickMenu"),
                 "RightClickMenu=1 has no effect while a host menu item is on (CloseMenu is on unless set to 0): the "
                 "stub opens the host's menu on a right click, never the projector's");
    }

    std::string_view text_;
    IniFile ini_;
    std::string screenNameDefault_;
    // Maps each section-and-key id to the first line of that key in the first section of its name.
    std::map<std::string, KeyLine> keyLines_;
    bool utf16_ = false;
    SettingsCheckResult result_;
};

} // namespace

int SettingsCheckResult::Warnings() const {
    return static_cast<int>(std::count_if(Findings.begin(), Findings.end(), [](const SettingsFinding& f) {
        return f.Severity == SettingsFinding::Level::Warning;
    }));
}

int SettingsCheckResult::Errors() const {
    // Each finding is either a warning or an error, so the errors are the rest.
    return static_cast<int>(Findings.size()) - Warnings();
}

int SettingsCheckResult::ExitStatus() const {
    // 2 if there is any error, else 1 if there is any warning, else 0.
    return Errors() > 0 ? 2 : Warnings() > 0 ? 1 : 0;
}

SettingsCheckResult CheckSettings(std::string_view text, const std::string& screenNameDefault) {
    return Checker(text, screenNameDefault).Run();
}

std::string FormatFinding(const std::string& fileName, const SettingsFinding& finding) {
    std::string text = fileName;
    if (finding.Line > 0)
        text += ":" + std::to_string(finding.Line);
    text += finding.Severity == SettingsFinding::Level::Error ? ": error: " : ": warning: ";
    return text + finding.Text;
}

std::string FormatSettingsTable(const std::vector<SettingsRow>& rows) {
    size_t keyWidth = 0;
    size_t valueWidth = 0;
    size_t sourceWidth = 0;
    for (const SettingsRow& row : rows) {
        // Adds 3 for the two brackets and the space in "[Section] Key".
        keyWidth = std::max(keyWidth, row.Section.size() + row.Key.size() + 3);
        valueWidth = std::max(valueWidth, row.Value.size());
        sourceWidth = std::max(sourceWidth, row.Source.size());
    }
    // The value column is capped at 28 characters. A longer value is followed by just two spaces,
    // which shifts the rest of its row.
    valueWidth = std::min<size_t>(valueWidth, 28);
    std::ostringstream out;
    for (const SettingsRow& row : rows) {
        const std::string key = "[" + row.Section + "] " + row.Key;
        // Each column is padded to its width plus two spaces.
        out << key << std::string(keyWidth - key.size() + 2, ' ') << row.Value
            << std::string(row.Value.size() < valueWidth ? valueWidth - row.Value.size() + 2 : 2, ' ') << row.Source
            << std::string(sourceWidth - row.Source.size() + 2, ' ') << row.Effect << '\n';
    }
    return out.str();
}

std::string SettingsTemplate() {
    // Indexed by Group, so these titles must stay in the enum's order.
    static const char* const kGroupTitles[] = {"Projector",
                                               "What runs before the show",
                                               "Window",
                                               "Input and menus",
                                               "Sound",
                                               "Password",
                                               "Items removed from the projector's own right-click menu"};
    // Uses CRLF line ends, the Windows convention.
    const std::string nl = "\r\n";
    std::string text;
    text += "; Project settings of a Halvane show, written by \"halvane-pack init\": every key with its default." + nl;
    text += "; Keys and values are read exactly as written: no blanks around \"=\" or after a value, and a" + nl;
    text += "; section header only once. A flag is on for 1 and off for 0. Save the file as ANSI text." + nl;
    text += "; \"halvane-pack check\" shows what a show runs with; docs/authors-guide.md explains each key." + nl;
    const char* section = "";
    int group = -1;
    for (const KeyInfo& info : kKeys) {
        // kKeys keeps each section's keys together, so each header is written once, which the stub
        // requires.
        if (std::string(section) != info.Section) {
            section = info.Section;
            text += nl + "[" + section + "]" + nl;
        }
        // Group titles change the same way, and in kKeys each group's keys are contiguous.
        if (info.Grouping != group) {
            group = info.Grouping;
            text += nl + "; --- " + kGroupTitles[group] + nl;
        }
        text += "; " + std::string(info.Effect) + nl;
        if (EqualsIgnoreCase(info.Key, "Tamble Screen Name")) {
            // Written commented out, so the program's name stays the default.
            text += ";Tamble Screen Name=My show" + nl;
        } else if (EqualsIgnoreCase(info.Key, "Password")) {
            text += "; off here, so the show starts at once; for a password, write Password=1 and AlignmentX" + nl;
            // The table's default is 1, but the template writes AlignmentX=0. A template with
            // Password=1 would fail CheckPassword and open for no password.
            text += "Password=0" + nl;
        } else {
            text += std::string(info.Key) + "=" + info.DefaultText + nl;
        }
    }
    // The item keys are only a commented example, because the template's Count is 0.
    text += "; for example, with Count=2:" + nl + ";0=40001" + nl + ";1=40002" + nl;
    return text;
}

// Compares the three bytes EF BB BF that begin UTF-8 text with a byte-order mark. Text shorter
// than three bytes never matches.
bool StartsWithUtf8Bom(std::string_view text) {
    return text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF";
}
