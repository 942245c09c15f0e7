// Splitting the argument of a registry command into type, root, key path, value name and data, and the answer line.
#include "commands/RegistryCommands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr RegistryValueType Str = RegistryValueType::String;
constexpr RegistryValueType Int = RegistryValueType::Int;
constexpr RegistryRoot CU = RegistryRoot::CurrentUser;
constexpr RegistryRoot LM = RegistryRoot::LocalMachine;
constexpr RegistryRoot CR = RegistryRoot::ClassesRoot;

struct SplitCase {
    std::string Argument;
    RegistryValueType Type;
    RegistryRoot Root;
    std::string KeyPath;
    std::string ValueName;
    std::string Data;
};

TEST(RegistryCommands, SplitsEveryFormOfArgument) {
    const SplitCase cases[] = {
        {"INT:HKEY_LOCAL_MACHINE\\Software\\Foo\\Count=5", Int, LM, "Software\\Foo", "Count", "5"},
        {"int:hkey_local_machine\\Software\\Foo\\Count=5", Int, LM, "Software\\Foo", "Count", "5"},
        {"Integer:HKEY_CLASSES_ROOT\\.xyz\\N=$1F", Int, CR, ".xyz", "N", "$1F"},
        {"String:Hkey_Current_User\\A\\B=c", Str, CU, "A", "B", "c"},
        {"Software\\Foo\\Bar=abc", Str, CU, "Software\\Foo", "Bar", "abc"},
        // Key path, value name and data keep their case.
        {"Software\\MiXed\\ValName=DaTa", Str, CU, "Software\\MiXed", "ValName", "DaTa"},
        {"Software\\Foo\\Bar", Str, CU, "Software\\Foo", "Bar", ""},
        // The key's unnamed value.
        {"Software\\Foo\\", Str, CU, "Software\\Foo", "", ""},
        {"Software\\Foo\\=x", Str, CU, "Software\\Foo", "", "x"},
        // Data is split at its own backslash; the first "=" after the last backslash divides name and data.
        {"Software\\Foo\\Dir=C:\\Temp", Str, CU, "Software\\Foo\\Dir=C:", "Temp", ""},
        {"A\\B\\C=x=y", Str, CU, "A\\B", "C", "x=y"},
        {"A\\B=1\\C", Str, CU, "A\\B=1", "C", ""},
        // Nothing behind the root holds a backslash: the rest is a key path.
        {"HKEY_CURRENT_USER\\Name=V", Str, CU, "Name=V", "", ""},
        {"HKEY_LOCAL_MACHINE\\", Str, LM, "", "", ""},
        {"HKEY_LOCAL_MACHINE", Str, CU, "HKEY_LOCAL_MACHINE", "", ""},
        {"", Str, CU, "", "", ""},
        {"INT:", Int, CU, "", "", ""},
        // Unknown words stay part of the path.
        {"HKEY_USERS\\X\\Y", Str, CU, "HKEY_USERS\\X", "Y", ""},
        {"DWORD:X\\Y=1", Str, CU, "DWORD:X", "Y", "1"},
        {"INT :A\\B", Str, CU, "INT :A", "B", ""},
        {"HKEY_LOCAL_MACHINE:x\\y", Str, CU, "HKEY_LOCAL_MACHINE:x", "y", ""},
        {"HKEY_LOCAL_MACHINE\\Software\\A:B\\C", Str, LM, "Software\\A:B", "C", ""},
        // One type word and one root at most.
        {"STRING:INT:A\\B=1", Str, CU, "INT:A", "B", "1"},
        {"INT:STRING:A\\B", Int, CU, "STRING:A", "B", ""},
        {"HKEY_LOCAL_MACHINE\\HKEY_CLASSES_ROOT\\A\\B", Str, LM, "HKEY_CLASSES_ROOT\\A", "B", ""},
        // The type comes before the root only.
        {"HKEY_LOCAL_MACHINE\\INT:A\\B", Str, LM, "INT:A", "B", ""},
        // A leading backslash of the path is left for the registry class to drop.
        {"INT:\\Software\\Foo\\V=1", Int, CU, "\\Software\\Foo", "V", "1"},
        // Only a to z fold: 0x69 'i' and 0x49 'I' do, 0xC9 does not become 'i'.
        {"\xC9NT:A\\B", Str, CU, "\xC9NT:A", "B", ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE("argument \"" + c.Argument + "\"");
        const RegistryCommand command = SplitRegistryCommand(c.Argument);
        EXPECT_EQ(command.Type, c.Type);
        EXPECT_EQ(command.Root, c.Root);
        EXPECT_EQ(command.KeyPath, c.KeyPath);
        EXPECT_EQ(command.ValueName, c.ValueName);
        EXPECT_EQ(command.Data, c.Data);
    }
}

TEST(RegistryCommands, AnswerIsOneUnescapedLine) {
    EXPECT_EQ(RegistryAnswer(RegistryFound::Nothing, "dflt"), "RegFound=nothing&RegValue=dflt");
    EXPECT_EQ(RegistryAnswer(RegistryFound::Key, "dflt"), "RegFound=key&RegValue=dflt");
    EXPECT_EQ(RegistryAnswer(RegistryFound::Value, ""), "RegFound=value&RegValue=");
    EXPECT_EQ(RegistryAnswer(RegistryFound::Value, "a&b=c\r\n"), "RegFound=value&RegValue=a&b=c\r\n");
}

struct WriteTargetCase {
    std::string Argument;
    bool Allowed;
};

TEST(RegistryCommands, MovieWritesStayInTheirOwnPartOfTheCurrentUsersSoftwareKey) {
    const WriteTargetCase cases[] = {
        {"Software\\Foo\\Bar=abc", true},
        {"INT:HKEY_CURRENT_USER\\Software\\Foo\\Count=5", true},
        {"hkey_current_user\\SOFTWARE\\foo\\Bar", true},
        // The program's own viewer preferences.
        {"Software\\Halvane\\show\\Setup\\Mouse=0", true},
        // Repeated and leading backslashes fold away.
        {"software\\\\foo\\V=1", true},
        {"\\Software\\Foo\\V=1", true},
        {"\\\\\\Software\\\\\\Foo\\\\V=1", true},
        {"Software\\Foo\\\\", true},
        // The shared keys are whole names, and only directly below Software.
        {"Software\\Microsoft2\\V=1", true},
        {"Software\\MicrosoftX\\Windows\\CurrentVersion\\Run\\V=1", true},
        {"Software\\Classes.\\V=1", true},
        {"Software\\Micro soft\\V=1", true},
        {"Software\\Foo\\Microsoft\\Windows\\CurrentVersion\\Run\\V=1", true},
        {"Software\\Foo\\Classes\\V=1", true},
        {"Software\\Soci\xE9t\xE9\\V=1", true},
        {"Software\\Foo\\...\\V=1", true},

        // Other roots, also where the root word stays part of the path.
        {"HKEY_LOCAL_MACHINE\\Software\\Foo\\Count=5", false},
        {"int:hkey_local_machine\\Software\\Foo\\Count=5", false},
        {"HKEY_CLASSES_ROOT\\.xyz\\N=3", false},
        {"HKEY_CLASSES_ROOT\\Name=V", false},
        {"HKEY_USERS\\S-1-5-18\\Software\\Foo\\V=1", false},
        {"HKEY_CURRENT_USER\\HKEY_LOCAL_MACHINE\\Software\\V=1", false},
        // Outside Software, or Software itself.
        {"Environment\\Path=C:\\evil", false},
        {"Control Panel\\Desktop\\Wallpaper=x", false},
        {"Software\\V=1", false},
        {"Software=x", false},
        {"\\Software\\=x", false},
        {"\\=x", false},
        {"", false},
        {"Software2\\Foo\\V=1", false},
        {"Soft\\ware\\Foo\\V=1", false},
        {"Software/Foo\\V=1", false},
        // The shared keys, in any spelling.
        {"SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\Run\\Evil=evil.exe", false},
        {"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\Evil=evil.exe", false},
        {"Software\\microsoft\\V=1", false},
        {"Software\\Microsoft\\", false},
        {"software\\\\microsoft\\V=1", false},
        {"\\Software\\Microsoft\\V=1", false},
        {"\\\\Software\\\\Microsoft\\\\Windows\\V=1", false},
        {"HKEY_CURRENT_USER\\Software\\Classes\\exefile\\shell\\open\\command\\=evil.exe", false},
        {"Software\\CLASSES\\.txt\\=evil", false},
        {"Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD=0", false},
        {"INT:Software\\policies\\V=1", false},
        {"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run\\Evil=evil.exe", false},
        {"Software\\WOW6432NODE\\V=1", false},
        // A letter outside ASCII that the registry may fold onto the name (the Turkish dotless i).
        {"Software\\M\xFD"
         "crosoft\\Windows\\CurrentVersion\\Run\\Evil=evil.exe",
         false},
        // "." and ".." move nowhere in the registry, but are refused wherever they stand.
        {"Software\\..\\Microsoft\\V=1", false},
        {"Software\\Foo\\..\\V=1", false},
        {"Software\\Foo\\..\\..\\Microsoft\\V=1", false},
        {"Software\\.\\Foo\\V=1", false},
        {".\\Software\\Foo\\V=1", false},
        {"Software\\Foo\\.\\V=1", false},
    };
    for (const WriteTargetCase& c : cases) {
        SCOPED_TRACE("argument \"" + c.Argument + "\"");
        const RegistryCommand command = SplitRegistryCommand(c.Argument);
        EXPECT_EQ(IsMovieWriteAllowed(command.Root, command.KeyPath), c.Allowed);
    }
}

} // namespace
