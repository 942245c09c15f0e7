// Splitting a registry command's argument, piece by piece from the front, then the value part from the back; and the
// keys that a movie may write to.
#include "commands/RegistryCommands.h"

#include "base/Ascii.h"

#include <algorithm>
#include <vector>

namespace {

// Removes "word" + separator from the front of rest when the text before the first separator is the word.
bool TakeWord(std::string_view& rest, char separator, std::string_view word) {
    const size_t end = rest.find(separator);
    if (end == std::string_view::npos || !EqualsIgnoreCase(rest.substr(0, end), word))
        return false;
    rest.remove_prefix(end + 1);
    return true;
}

// The registry folds case by Unicode rules, so a byte outside ASCII may stand for a letter of the name in some code
// page (the Turkish dotless i upper-cases to "I"); such a byte is taken to match.
bool MayNameKey(std::string_view part, std::string_view name) {
    if (part.size() != name.size())
        return false;
    for (size_t i = 0; i < part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        if (c < 0x80 && !EqualsIgnoreCase(part.substr(i, 1), name.substr(i, 1)))
            return false;
    }
    return true;
}

} // namespace

bool IsMovieWriteAllowed(RegistryRoot root, std::string_view keyPath) {
    if (root != RegistryRoot::CurrentUser)
        return false;
    std::vector<std::string_view> parts;
    while (!keyPath.empty()) {
        const size_t end = std::min(keyPath.find('\\'), keyPath.size());
        if (end > 0)
            parts.push_back(keyPath.substr(0, end));
        keyPath.remove_prefix(std::min(end + 1, keyPath.size()));
    }
    for (const std::string_view part : parts) {
        if (part == "." || part == "..")
            return false;
    }
    // A value of Software itself belongs to no program.
    if (parts.size() < 2 || !EqualsIgnoreCase(parts[0], "Software"))
        return false;
    for (const std::string_view shared : {"Microsoft", "Classes", "Policies", "Wow6432Node"}) {
        if (MayNameKey(parts[1], shared))
            return false;
    }
    return true;
}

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
