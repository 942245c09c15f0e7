// Which window texts are movie commands, which command they name and what they hand on, and where a read answers.
#include "commands/Dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One window text with what IsCommandText should report for it and, where it is a command, what
// MatchCommand should find in its argument; Action and Operand are unused for texts that are not
// commands.
struct TextCase {
    std::string Text;
    bool IsCommand;
    bool WaitForm;
    CommandAction Action;
    std::string Operand;
};

constexpr CommandAction None = CommandAction::None;

// Recognition folds only the letters of the "qcommand"/"qcommandw" prefix and the command word;
// anything after the colon that does not exactly match a known word, including trailing or leading
// spaces, is still consumed but matches None.
TEST(Dispatch, TextsAreRecognisedMatchedAndHandedOnWithTheirCase) {
    const TextCase cases[] = {
        {"qcommand:setup", true, false, CommandAction::Setup, ""},
        {"qcommandw:setup", true, true, CommandAction::Setup, ""},
        {"QCOMMAND:SETUP", true, false, CommandAction::Setup, ""},
        {"QcOmMaNdW:MiNiMiZe", true, true, CommandAction::Minimize, ""},
        {"qcommand:FullScreen", true, false, CommandAction::FullScreen, ""},
        {"qcommand:NoFullScreen", true, false, CommandAction::NoFullScreen, ""},
        {"qcommandw:nofullscreen", true, true, CommandAction::NoFullScreen, ""},
        // Only the command word is folded; what follows it keeps its case.
        {"QCommand:WriteReg:INT:HKEY_LOCAL_MACHINE\\Software\\Foo\\Count=5", true, false, CommandAction::WriteRegistry,
         "INT:HKEY_LOCAL_MACHINE\\Software\\Foo\\Count=5"},
        {"qcommandw:READREG:Software\\MiXed\\Name=Dflt", true, true, CommandAction::ReadRegistry,
         "Software\\MiXed\\Name=Dflt"},
        {"qcommand:writereg:", true, false, CommandAction::WriteRegistry, ""},
        {"qcommand:readreg:writereg:x", true, false, CommandAction::ReadRegistry, "writereg:x"},
        // Near misses are consumed as commands that do nothing.
        {"qcommand:setup ", true, false, None, ""},
        {"qcommand: setup", true, false, None, ""},
        {"qcommand:", true, false, None, ""},
        {"qcommandw:", true, true, None, ""},
        {"qcommand:set", true, false, None, ""},
        {"qcommand:setupx", true, false, None, ""},
        {"qcommand:full screen", true, false, None, ""},
        {"qcommand:writereg", true, false, None, ""},
        {"qcommand:readreg", true, false, None, ""},
        {"qcommand:writereg :x", true, false, None, ""},
        {"qcommand:w:setup", true, false, None, ""},
        // Not commands: the text becomes the caption.
        {"qcommandw", false, false, None, ""},
        {"qcommand", false, false, None, ""},
        {"", false, false, None, ""},
        {" qcommand:setup", false, false, None, ""},
        {"qcommand;setup", false, false, None, ""},
        {"qcommandx:setup", false, false, None, ""},
        {"My Movie", false, false, None, ""},
        // Only A to Z fold: 0x1A is ':' less 0x20.
        {"QCOMMAND\x1Asetup", false, false, None, ""},
        {"qcommandW\x1Asetup", false, false, None, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE("text \"" + c.Text + "\"");
        // The flag starts as the opposite of the expected result, so the check below proves
        // IsCommandText stored it; for a non-command such as "qcommandw" it starts true and must
        // be cleared to false.
        bool waitForm = !c.WaitForm;
        // ASSERT ends the whole test at the first misrecognised text, since matching the argument
        // of a text that is not a command would only add noise.
        ASSERT_EQ(IsCommandText(c.Text, waitForm), c.IsCommand);
        EXPECT_EQ(waitForm, c.WaitForm);
        if (!c.IsCommand)
            continue;
        // The argument is what follows the prefix that waitForm reports. Only its first word
        // selects the action: "qcommand:readreg:writereg:x" gives ReadRegistry with operand
        // "writereg:x".
        const CommandMatch match = MatchCommand(CommandArgument(c.Text, waitForm));
        EXPECT_EQ(match.Action, c.Action);
        EXPECT_EQ(std::string(match.Operand), c.Operand);
    }
}

// The answer path keeps everything up to the projector path's last backslash and appends
// "ReadReg.txt". A dot in a directory name does not matter, because the cut is at the backslash. A
// path with no backslash at all gives no answer path.
TEST(Dispatch, AnswerFileLiesBesideTheProjector) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"C:\\Temp\\Bnd_Rt\\movie.exe", "C:\\Temp\\Bnd_Rt\\ReadReg.txt"},
        {"C:\\movie.exe", "C:\\ReadReg.txt"},
        {"C:\\Temp\\Bnd_Rt\\", "C:\\Temp\\Bnd_Rt\\ReadReg.txt"},
        {"\\\\server\\share\\Dir.v2\\p", "\\\\server\\share\\Dir.v2\\ReadReg.txt"},
        {"movie.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [projector, answer] : cases) {
        SCOPED_TRACE(projector);
        EXPECT_EQ(AnswerFilePath(projector), answer);
    }
}

} // namespace
