// The argument of the movie's "writereg:" and "readreg:" commands, split into its pieces, and the one-line answer
// that a read leaves for the movie.
#pragma once

#include <string>
#include <string_view>

enum class RegistryValueType { String, Int };
enum class RegistryRoot { CurrentUser, LocalMachine, ClassesRoot };

struct RegistryCommand {
    RegistryValueType Type = RegistryValueType::String;
    RegistryRoot Root = RegistryRoot::CurrentUser;
    std::string KeyPath;
    std::string ValueName; // empty: the key's unnamed value
    std::string Data;      // the value to write, or the answer when a read finds nothing
};

// [type ":"] [root "\"] key path "\" value name ["=" data]; type and root words in any ASCII case, the rest kept
// as written. Every text splits; words that are not a known type or root stay part of the path.
RegistryCommand SplitRegistryCommand(std::string_view argument);

// Whether a movie's write may go to this key. Only keys below HKEY_CURRENT_USER\Software qualify, and none below
// its Microsoft, Classes, Policies or Wow6432Node keys, where a value could start programs at logon, register
// handlers or change system behaviour. Repeated, leading and trailing backslashes are folded; a "." or ".." part
// drops the write, whatever the registry would make of it.
bool IsMovieWriteAllowed(RegistryRoot root, std::string_view keyPath);

enum class RegistryFound { Nothing, Key, Value };

// "RegFound=" + nothing/key/value + "&RegValue=" + value, without a line end and without escaping.
std::string RegistryAnswer(RegistryFound found, std::string_view value);
