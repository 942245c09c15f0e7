// Which program opens HTML files and under which DDE names it listens, from the classes registry, for the hook
// library inside the projector.
#include "commands/Commands.h"

#include "app/Main.h"
#include "base/ScopeGuard.h"
#include "settings/Registry.h"

namespace {

// The unnamed value of the key at path below the root, when the key opens and the value exists. Each key is
// released before the next is opened, so every path is taken from the root.
bool ReadUnnamedValue(THvRegistry& registry, const std::string& path, std::string& text) {
    if (!registry.OpenPathReadOnly(path))
        return false;
    const ScopeGuard release([&registry] { registry.ReleaseKey(); });
    if (!registry.HasValue(""))
        return false;
    text = registry.GetText("");
    return true;
}

} // namespace

void FindBrowserDdeNames(TfrmMain& host) {
    if (!host.Mapping)
        return;
    SharedMapping& mapping = *host.Mapping;
    StoreMappingString(mapping.DdeApplication, "");
    StoreMappingString(mapping.DdeTopic, "");

    THvRegistry registry;
    registry.SelectRoot(HKEY_CLASSES_ROOT);
    std::string fileType;
    ReadUnnamedValue(registry, ".htm", fileType);
    ReadUnnamedValue(registry, ".html", fileType);
    if (fileType.empty())
        return;

    const struct {
        const char* Subkey;
        uint8_t (&Field)[256];
    } targets[] = {{"\\shell\\open\\command", mapping.BrowserCommand},
                   {"\\shell\\open\\ddeexec\\Application", mapping.DdeApplication},
                   {"\\shell\\open\\ddeexec\\Topic", mapping.DdeTopic}};
    for (const auto& target : targets) {
        std::string text;
        // Cut to the field's 255 characters by the store.
        if (ReadUnnamedValue(registry, fileType + target.Subkey, text))
            StoreMappingString(target.Field, text);
    }
}
