// libFuzzer target for the settings file: the input is the file's text, read into a settings set with preferences
// drawn from the input. Number parsing is also checked against an independent implementation.
#include "base/Ascii.h"
#include "settings/IniFile.h"
#include "settings/ProjectSettings.h"
#include "settings/TextToNumber.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Prints the broken rule and aborts, so libFuzzer records the input as a crash.
void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_ini: invariant violated: %s\n", what);
        std::abort();
    }
}

// The number rule written another way: std::from_chars for the digits, limits checked on the magnitude.
std::optional<int32_t> ReferenceToInt(std::string_view text) {
    // Only leading spaces are skipped; an empty or all-space text gives no number.
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    // One sign is taken before the optional '$'. A bare sign or '$', or a sign after either of
    // them, is refused on the following lines.
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+')
        text.remove_prefix(1);
    int base = 10;
    if (!text.empty() && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    uint64_t magnitude = 0;
    // The rest must parse whole as unsigned digits in the base. Trailing spaces, other characters,
    // or digits overflowing 64 bits all give no number.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // The limit depends on the sign. "-2147483648" passes and gives INT32_MIN, while "2147483648"
    // is refused.
    if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return std::nullopt;
    // The magnitude is negated in 64 bits, so 0x80000000 becomes -2147483648, which fits the
    // 32-bit result.
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

void CheckNumbers(std::string_view text) {
    Check(TextToInt(text) == ReferenceToInt(text), "TextToInt differs from the reference");
    // SettingTextToInt also takes a leading 0x or 0X, which is checked by rewriting it as '$'. For
    // example, "0x1F" is compared with the reference of "$1F", which is 31. A bare "0x" goes
    // through the plain rule.
    const bool hexPrefix = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::optional<int32_t> expected =
        hexPrefix ? ReferenceToInt("$" + std::string(text.substr(2))) : ReferenceToInt(text);
    Check(SettingTextToInt(text) == expected, "SettingTextToInt differs from the reference");
}

void CheckBaseName(const std::string& name) {
    const std::string base = ExeBaseNameOf(name);
    // The first ".exe" in any case is searched for. The base keeps the name's own case, so
    // "Show.EXE.exe" must give "Show".
    const size_t at = AsciiLower(name).find(".exe");
    if (at == std::string::npos) {
        Check(base.empty(), "a base name without \".exe\"");
        return;
    }
    Check(base == name.substr(0, at), "base name is not the text before the first \".exe\"");
}

class InputPreferences : public IViewerPreferences {
public:
    explicit InputPreferences(uint64_t bits) : bits_(bits) {}
    bool GetFlag(const std::string& valueName, bool defaultValue) override {
        // asked_ counts reads per name, so reading any preference a second time aborts.
        Check(asked_[valueName]++ == 0, "a preference read twice");
        // Two bits per read: stored or absent, and the stored state.
        const bool stored = bits_ & 1;
        const bool state = bits_ & 2;
        bits_ >>= 2;
        return stored ? state : defaultValue;
    }
    int32_t GetNumber(const std::string& valueName, int32_t defaultValue) override {
        Check(asked_[valueName]++ == 0, "a preference read twice");
        // The value 3 means absent, and 0 to 2 are stored as they are. After the bits run out,
        // every number reads as a stored 0.
        const int32_t stored = static_cast<int32_t>(bits_ & 3);
        bits_ >>= 2;
        return stored == 3 ? defaultValue : stored;
    }

private:
    uint64_t bits_;
    std::map<std::string, int> asked_;
};

void CheckFlagRecord(const SettingRecord& r) {
    // Each listed flag must stay neither choosable nor enabled after reading.
    Check(!r.Choosable && !r.Enabled, "a flag with Choosable or Enabled set");
}

void CheckChoice(const IniFile& file, const char* key, int32_t defaultValue, const SettingRecord& r) {
    // The key is read with the default the reader is assumed to use. For example, with no Midi key
    // the default 2 is neither 0 nor 1, so Midi must be choosable.
    const int32_t v = file.ReadInteger("Settings", key, defaultValue);
    Check(r.Choosable == (v != 0 && v != 1), "a choice whose Choosable does not follow its value");
}

void ReadSettings(const std::string& text, uint64_t bits) {
    const IniFile file(text);
    ProjectSettings s;
    PresetChoices(s);
    ReadSettingsFile(file, "Show", s);

    for (const SettingRecord* r :
         {&s.DLL, &s.DisableW95Key, &s.DisableClickForeground, &s.DisableScreenSaver, &s.FullScreen, &s.CustomSize,
          &s.MaintainRatio, &s.StartInFullscreenMode, &s.AllowResize, &s.ExitOnESC, &s.AlwaysOnTop, &s.NoTitle,
          &s.NoBorder, &s.Draggable, &s.SetupMenu, &s.CloseMenu, &s.MinimizeMenu})
        CheckFlagRecord(*r);
    Check(!s.StartInFullscreenMode.Value || !s.FullScreen.Value || s.CustomSize.Value,
          "full screen at start for a window that FullScreen alone fills");
    CheckChoice(file, "Midi", 2, s.Midi);
    CheckChoice(file, "MidiLoop", 0, s.MidiLoop);
    CheckChoice(file, "Sound", 2, s.Sound);
    CheckChoice(file, "Interaction", 2, s.Interaction);
    CheckChoice(file, "RightClickMenu", 2, s.RightClickMenu);
    CheckChoice(file, "KeyInteraction", 2, s.KeyInteraction);
    Check(!s.MidiLoop.Choosable || !s.MidiLoop.Value, "a choosable MidiLoop that loops");

    // Slots from Count upward must stay zero. A negative Count means every slot must be zero.
    const int32_t count = file.ReadInteger("RightMenuDeleteItems", "Count", 0);
    for (int32_t i = count < 0 ? 0 : count; i < RightMenuDeleteItemsMax; ++i)
        Check(s.RightMenuDeleteItems[i] == 0, "a menu item read beyond Count");

    InputPreferences preferences(bits);
    ApplyViewerPreferences(preferences, s);
    // After the preferences are applied, RightClickMenu is enabled exactly when Interaction's
    // value is set.
    Check(s.RightClickMenu.Enabled == s.Interaction.Value, "RightClickMenu.Enabled differs from Interaction");
    Check(!s.MidiLoop.Choosable || !s.MidiLoop.Value, "a preference reached MidiLoop");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The hash seeds the preference bits, so the same input always replays the same reads.
    uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a: the preferences vary with every mutation
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 0x100000001B3ULL;

    // This is the text up to the first CR or LF, or the whole input if there is none.
    const std::string firstLine = text.substr(0, text.find_first_of("\r\n"));
    CheckNumbers(firstLine);
    CheckBaseName(firstLine);
    // Every value of the file goes through the number rule as well.
    for (size_t pos = text.find('='); pos != std::string::npos; pos = text.find('=', pos + 1)) {
        const size_t end = text.find_first_of("\r\n", pos);
        CheckNumbers(
            std::string_view(text).substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1));
    }
    // The settings are read with the hash as their preference bits.
    ReadSettings(text, hash);
    return 0;
}
