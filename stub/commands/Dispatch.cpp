// Recognising movie commands: prefix, command word and the argument handed on, all matched on ASCII case only.
#include "commands/Dispatch.h"

#include "base/Ascii.h"

#include <algorithm>

namespace {

constexpr std::string_view kPlainPrefix = "qcommand:";
constexpr std::string_view kWaitingPrefix = "qcommandw:";

struct CommandRow {
    // Written in lower case, because MatchCommand compares it with a lowered copy of the argument.
    std::string_view Word;
    bool WholeArgument; // false: the word need only begin the argument
    CommandAction Action;
};

// Walked in this order; the first row that matches wins.
constexpr CommandRow kCommandTable[] = {
    {"setup", true, CommandAction::Setup},
    {"minimize", true, CommandAction::Minimize},
    {"fullscreen", true, CommandAction::FullScreen},
    {"nofullscreen", true, CommandAction::NoFullScreen},
    {"writereg:", false, CommandAction::WriteRegistry},
    {"readreg:", false, CommandAction::ReadRegistry},
};

} // namespace

bool IsCommandText(std::string_view text, bool& waitForm) {
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    waitForm = EqualsIgnoreCase(text.substr(0, kWaitingPrefix.size()), kWaitingPrefix);
    return waitForm || EqualsIgnoreCase(text.substr(0, kPlainPrefix.size()), kPlainPrefix);
}

std::string_view CommandArgument(std::string_view text, bool waitForm) {
    const size_t prefixLength = waitForm ? kWaitingPrefix.size() : kPlainPrefix.size();
    // The min keeps substr from throwing on a text shorter than the prefix it was taken for.
    return text.substr(std::min(prefixLength, text.size()));
}

CommandMatch MatchCommand(std::string_view argument) {
    // The lowered copy is used only for matching. The operand is cut from the original argument at
    // the same offset, so its case is kept.
    const std::string lowered = AsciiLower(argument);
    for (const CommandRow& row : kCommandTable) {
        // "WriteReg:STRING:x" matches the prefix row "writereg:" and yields the operand
        // "STRING:x". "setup " with a trailing blank matches no row, because whole-argument rows
        // need exact equality.
        const bool matches =
            row.WholeArgument ? lowered == row.Word : lowered.compare(0, row.Word.size(), row.Word) == 0;
        if (matches)
            return {row.Action, row.WholeArgument ? std::string_view() : argument.substr(row.Word.size())};
    }
    return {};
}

std::optional<std::string> AnswerFilePath(std::string_view projectorPath) {
    // Only a backslash is looked for: "C:\Games\proj.exe" gives "C:\Games\ReadReg.txt", while
    // "dir/proj.exe" gives no answer file.
    const size_t lastBackslash = projectorPath.rfind('\\');
    if (lastBackslash == std::string_view::npos)
        return std::nullopt;
    return std::string(projectorPath.substr(0, lastBackslash + 1)) + "ReadReg.txt";
}
