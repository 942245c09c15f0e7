// The movie's registry commands: one value written, or one value read and answered in a file beside the projector.
// Nothing here reports a failure; a write that cannot be done is dropped, a read is answered with what was found.
#include "commands/RegistryCommands.h"

#include "app/Main.h"
#include "archive/FileSystem.h"
#include "commands/Commands.h"
#include "settings/Registry.h"
#include "settings/TextToNumber.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

HKEY RootKey(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegistryRoot::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    default:
        return HKEY_CURRENT_USER;
    }
}

// The answer file is deleted with the run's other files; each path stands in the list once.
void RecordAnswerFile(TfrmMain& host, const std::string& path) {
    const bool listed =
        std::any_of(host.ExtractedFiles.begin(), host.ExtractedFiles.end(),
                    [&](const std::string& file) { return lstrcmpiA(file.c_str(), path.c_str()) == 0; });
    if (!listed)
        host.ExtractedFiles.push_back(path);
}

} // namespace

void WriteRegistryCommand(std::string_view argument, bool lazyWrite) {
    const RegistryCommand command = SplitRegistryCommand(argument);
    // The movie may come from anywhere: a refused target is dropped like a write the registry refuses.
    if (!IsMovieWriteAllowed(command.Root, command.KeyPath))
        return;
    THvRegistry registry;
    registry.SelectRoot(RootKey(command.Root));
    // A waiting sender must find the value stored when it is released, so its key is flushed on release.
    registry.CloseOnRelease = lazyWrite;
    if (!registry.OpenPath(command.KeyPath, true))
        return;
    try {
        if (command.Type == RegistryValueType::String) {
            registry.PutText(command.ValueName, command.Data);
        } else if (const std::optional<int32_t> number = TextToInt(command.Data)) {
            registry.PutNumber(command.ValueName, *number);
        }
    } catch (const std::exception&) {
        // A refused write is the movie's loss only.
    }
}

void ReadRegistryCommand(TfrmMain& host, std::string_view argument, const std::string& answerPath) {
    const RegistryCommand command = SplitRegistryCommand(argument);
    RegistryFound found = RegistryFound::Nothing;
    std::string value = command.Data;
    {
        THvRegistry registry;
        registry.SelectRoot(RootKey(command.Root));
        if (registry.OpenPathReadOnly(command.KeyPath)) {
            found = RegistryFound::Key;
            try {
                if (registry.HasValue(command.ValueName)) {
                    value = command.Type == RegistryValueType::String
                                ? registry.GetText(command.ValueName)
                                : std::to_string(registry.GetNumber(command.ValueName));
                    found = RegistryFound::Value;
                }
            } catch (const std::exception&) {
                // A value of another type, or one that vanished: the key was found, the default stands.
            }
        }
    }

    const std::unique_ptr<IWriteStream> file = PlatformFileSystem().Create(answerPath);
    if (!file)
        return;
    RecordAnswerFile(host, answerPath);
    const std::string answer = RegistryAnswer(found, value);
    file->Write(answer.data(), answer.size());
}
