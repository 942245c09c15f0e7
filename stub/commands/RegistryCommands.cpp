// Splitting a registry command's argument, piece by piece from the front, then the value part from the back.
#include "commands/RegistryCommands.h"

#include "settings/IniFile.h"

namespace {

// Removes "word" + separator from the front of rest when the text before the first separator is the word.
bool TakeWord(std::string_view& rest, char separator, std::string_view word) {
    const size_t end = rest.find(separator);
    if (end == std::string_view::npos || !EqualsIgnoreCase(rest.substr(0, end), word))
        return false;
    rest.remove_prefix(end + 1);
    return true;
}

} // namespace

RegistryCommand SplitRegistryCommand(std::string_view argument) {
    RegistryCommand command;
    std::string_view rest = argument;

    if (TakeWord(rest, ':', "STRING"))
        command.Type = RegistryValueType::String;
    else if (TakeWord(rest, ':', "INT") || TakeWord(rest, ':', "INTEGER"))
        command.Type = RegistryValueType::Int;

    if (TakeWord(rest, '\\', "HKEY_CURRENT_USER"))
        command.Root = RegistryRoot::CurrentUser;
    else if (TakeWord(rest, '\\', "HKEY_LOCAL_MACHINE"))
        command.Root = RegistryRoot::LocalMachine;
    else if (TakeWord(rest, '\\', "HKEY_CLASSES_ROOT"))
        command.Root = RegistryRoot::ClassesRoot;

    std::string_view valuePart;
    const size_t lastBackslash = rest.rfind('\\');
    if (lastBackslash == std::string_view::npos) {
        command.KeyPath = rest;
    } else {
        command.KeyPath = rest.substr(0, lastBackslash);
        valuePart = rest.substr(lastBackslash + 1);
    }

    const size_t equals = valuePart.find('=');
    command.ValueName = valuePart.substr(0, equals);
    if (equals != std::string_view::npos)
        command.Data = valuePart.substr(equals + 1);
    return command;
}

std::string RegistryAnswer(RegistryFound found, std::string_view value) {
    const char* word = found == RegistryFound::Value ? "value" : found == RegistryFound::Key ? "key" : "nothing";
    return std::string("RegFound=") + word + "&RegValue=" + std::string(value);
}
