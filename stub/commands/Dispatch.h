// The movie's command texts: the prefixes that make a host window text a command, the table of command words, and
// where the answer of a registry read goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True when the text begins with "qcommand:" or "qcommandw:" in any ASCII case; waitForm tells the second.
bool IsCommandText(std::string_view text, bool& waitForm);

// Everything behind the prefix, case kept. Only for a text that IsCommandText accepted.
std::string_view CommandArgument(std::string_view text, bool waitForm);

enum class CommandAction { None, Setup, Minimize, FullScreen, NoFullScreen, WriteRegistry, ReadRegistry };

struct CommandMatch {
    CommandAction Action = CommandAction::None;
    std::string_view Operand; // for the registry commands: the argument behind the command word, case kept
};

// The first row of the command table that the argument matches; None when no row does.
CommandMatch MatchCommand(std::string_view argument);

// "ReadReg.txt" in the directory of the projector's path. Without a directory part (no projector launched yet)
// there is no answer file: a relative name would land in whatever the current directory is.
std::optional<std::string> AnswerFilePath(std::string_view projectorPath);
