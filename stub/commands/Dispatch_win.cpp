// The WM_SETTEXT handler: movie commands are carried out and browser requests swallowed before a text can become
// the caption; and the atom and environment lookups of the close broadcast.
#include "commands/Dispatch.h"

#include "app/Main.h"
#include "commands/BrowserDde.h"
#include "commands/Commands.h"
#include "settings/TextToNumber.h"

#include <algorithm>
#include <cstring>

namespace {

UINT HostCommandId(CommandAction action) {
    switch (action) {
    case CommandAction::Setup:
        return CMD_SETUP;
    case CommandAction::Minimize:
        return CMD_MINIMIZE;
    case CommandAction::FullScreen:
        return CMD_FULLSCREEN;
    case CommandAction::NoFullScreen:
        return CMD_NOFULLSCREEN;
    default:
        return 0;
    }
}

void RunCommand(TfrmMain& host, std::string_view argument, bool waitForm) {
    const CommandMatch match = MatchCommand(argument);
    switch (match.Action) {
    case CommandAction::None:
        return;
    case CommandAction::WriteRegistry:
        WriteRegistryCommand(match.Operand, !waitForm);
        return;
    case CommandAction::ReadRegistry:
        if (const std::optional<std::string> answerPath = AnswerFilePath(host.ProjectorPath))
            ReadRegistryCommand(host, match.Operand, *answerPath);
        return;
    default:
        // Posted, so that the window commands run after the sender has its answer, in both forms.
        PostMessageA(host.HostWnd, WM_COMMAND, HostCommandId(match.Action), 0);
        return;
    }
}

} // namespace

void WMSetText(TfrmMain& host, HostMessage& message) {
    const char* raw = reinterpret_cast<const char*>(message.LParam);
    const std::string_view text = raw ? std::string_view(raw) : std::string_view();

    bool waitForm = false;
    if (message.WParam == 0 && IsCommandText(text, waitForm)) {
        // The plain form lets a sender in another thread or process go on while the command runs.
        if (!waitForm)
            ReplyMessage(1);
        RunCommand(host, CommandArgument(text, waitForm), waitForm);
        message.Result = 1;
        return;
    }
    if (message.WParam <= 1) {
        // Without a mapping (no run bound yet) the browser's names are empty, as in a fresh mapping.
        const std::string application = host.Mapping ? LoadMappingString(host.Mapping->DdeApplication) : "";
        const std::string topic = host.Mapping ? LoadMappingString(host.Mapping->DdeTopic) : "";
        if (IsBrowserDdeText(text, application, topic))
            message.Result = 1;
    }
}

std::string GetAtomText(ATOM atom) {
    char buffer[1024];
    const UINT length = GlobalGetAtomNameA(atom, buffer, sizeof buffer);
    return std::string(buffer, std::min<size_t>(length, sizeof buffer - 1));
}

bool EnvVarEquals(int32_t value, ATOM atom) {
    const std::string name = GetAtomText(atom);
    char buffer[500];
    buffer[0] = '\0';
    const DWORD length = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
    // A value too long for the buffer leaves its contents undefined: only the zero written above counts then.
    if (length >= sizeof buffer)
        buffer[0] = '\0';
    const std::optional<int32_t> number = TextToInt(std::string_view(buffer, strnlen(buffer, sizeof buffer)));
    return number && *number == value;
}
