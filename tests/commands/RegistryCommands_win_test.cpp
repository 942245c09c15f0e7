// The movie's registry commands through the WM_SETTEXT handler, against the real registry: what a write stores
// under which root, what a read answers in "ReadReg.txt", and how the answer file joins the run's files.
#include "CommandFixture.h"
#include "TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RegistryCommandTest : public ::testing::Test {
protected:
    void SetUp() override { window_.Host.ProjectorPath = dir_.File("movie.exe"); }

    std::string AnswerPath() const { return dir_.File("ReadReg.txt"); }

    TestKey key_;
    TempDir dir_;
    CommandWindow window_;
};

struct WriteCase {
    std::string Argument; // "@" stands for the test key's path
    HKEY Root;
    std::string Key; // below the test key; "@" alone for the test key itself
    std::string Name;
    std::optional<RawValue> Stored; // nothing: the key exists but holds no value
};

std::string Expand(const std::string& text, const std::string& base) {
    std::string out;
    for (char c : text)
        out += c == '@' ? base : std::string(1, c);
    return out;
}

TEST_F(RegistryCommandTest, WritesStoreOneValueInEitherForm) {
    const WriteCase cases[] = {
        {"INT:HKEY_CURRENT_USER\\@\\Foo\\Count=5", HKEY_CURRENT_USER, "@\\Foo", "Count", RawValue{REG_DWORD, Dword(5)}},
        {"int:hkey_current_user\\@\\Foo\\Count=-7", HKEY_CURRENT_USER, "@\\Foo", "Count",
         RawValue{REG_DWORD, Dword(0xFFFFFFF9)}},
        {"Integer:@\\Foo\\Hex=$1F", HKEY_CURRENT_USER, "@\\Foo", "Hex", RawValue{REG_DWORD, Dword(31)}},
        {"INT:@\\Foo\\Spaced=  12", HKEY_CURRENT_USER, "@\\Foo", "Spaced", RawValue{REG_DWORD, Dword(12)}},
        {"@\\Foo\\Bar=AbC", HKEY_CURRENT_USER, "@\\Foo", "Bar", RawValue{REG_SZ, Sz("AbC")}},
        {"STRING:@\\Foo\\Bar", HKEY_CURRENT_USER, "@\\Foo", "Bar", RawValue{REG_SZ, Sz("")}},
        {"@\\Foo\\", HKEY_CURRENT_USER, "@\\Foo", "", RawValue{REG_SZ, Sz("")}},
        {"@\\Foo\\=x", HKEY_CURRENT_USER, "@\\Foo", "", RawValue{REG_SZ, Sz("x")}},
        {"@\\Foo\\Dir=C:\\Temp", HKEY_CURRENT_USER, "@\\Foo\\Dir=C:", "Temp", RawValue{REG_SZ, Sz("")}},
        {"\\@\\Foo\\Lead=1", HKEY_CURRENT_USER, "@\\Foo", "Lead", RawValue{REG_SZ, Sz("1")}},
        // Numbers that do not convert leave the key created and empty.
        {"INT:@\\Foo\\Count=abc", HKEY_CURRENT_USER, "@\\Foo", "Count", std::nullopt},
        {"INT:@\\Foo\\Count=2147483648", HKEY_CURRENT_USER, "@\\Foo", "Count", std::nullopt},
        {"INT:@\\Foo\\Count=", HKEY_CURRENT_USER, "@\\Foo", "Count", std::nullopt},
    };
    for (const char* prefix : {"qcommand:writereg:", "qcommandw:writereg:"}) {
        for (const WriteCase& c : cases) {
            SCOPED_TRACE(prefix + c.Argument);
            DeleteTree(c.Root, key_.Path());
            const std::string text = prefix + Expand(c.Argument, key_.Path());
            EXPECT_EQ(window_.Send(text.c_str()), 1);
            const std::string keyPath = Expand(c.Key, key_.Path());
            ASSERT_TRUE(KeyExists(c.Root, keyPath));
            EXPECT_EQ(RawGet(c.Root, keyPath, c.Name), c.Stored);
            EXPECT_EQ(ValueNames(c.Root, keyPath).size(), c.Stored ? 1u : 0u);
        }
    }
    EXPECT_EQ(window_.Caption(), "");
}

TEST_F(RegistryCommandTest, WrittenNamesAndDataKeepTheirCase) {
    const std::string text = "qcommand:WRITEREG:" + key_.Path() + "\\MiXed\\ValName=DaTa";
    window_.Send(text.c_str());
    EXPECT_THAT(ValueNames(HKEY_CURRENT_USER, key_.Path() + "\\MiXed"), ElementsAre("ValName"));
    EXPECT_EQ(RawGet(HKEY_CURRENT_USER, key_.Path() + "\\MiXed", "ValName"), (RawValue{REG_SZ, Sz("DaTa")}));
}

TEST_F(RegistryCommandTest, ClassesRootIsTheThirdRoot) {
    const ClassesRootOverride classes(key_.Path() + "\\Classes");
    RawSet(HKEY_CURRENT_USER, key_.Path() + "\\Classes\\.xyz", "N", REG_DWORD, Dword(3));
    window_.Send("qcommandw:readreg:INT:hkey_classes_root\\.xyz\\N=dflt");
    EXPECT_EQ(ReadFileText(AnswerPath()), "RegFound=value&RegValue=3");
}

// A write target of a movie command and where the write lands when it is carried out. "@" stands for the test key's
// path and "#" for its last part, a name no other test uses, so that targets outside the test key can be checked and
// removed again.
struct TargetCase {
    std::string Argument;
    HKEY Root;
    std::string Key;
    std::string Name;
    std::string Made; // the new key that the write creates; empty where it lands in a key that exists anyway
    bool Allowed;
};

TEST_F(RegistryCommandTest, MovieWritesGoOnlyBelowTheCurrentUsersSoftwareKey) {
    // Classes-root writes land below the test key, should one get through.
    const ClassesRootOverride classes(key_.Path() + "\\Classes");
    const std::string marker = key_.Path().substr(key_.Path().rfind('\\') + 1);
    const auto place = [&](const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '@' ? key_.Path() : c == '#' ? marker : std::string(1, c);
        return out;
    };
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const TargetCase cases[] = {
        {"@\\Foo\\V=1", HKEY_CURRENT_USER, "@\\Foo", "V", "@\\Foo", true},
        {"HKEY_CURRENT_USER\\@\\Foo\\V=1", HKEY_CURRENT_USER, "@\\Foo", "V", "@\\Foo", true},
        // Repeated backslashes fold, in the check and in the registry alike; a leading one is dropped.
        {"software\\\\#\\\\Foo\\V=1", HKEY_CURRENT_USER, "@\\Foo", "V", "@\\Foo", true},
        {"\\@\\Foo\\V=1", HKEY_CURRENT_USER, "@\\Foo", "V", "@\\Foo", true},
        // Shared names deeper down, or as part of a longer name, belong to the movie.
        {"@\\Microsoft\\Windows\\CurrentVersion\\Run\\V=1", HKEY_CURRENT_USER,
         "@\\Microsoft\\Windows\\CurrentVersion\\Run", "V", "@\\Microsoft", true},
        {"Software\\Microsoft#\\V=1", HKEY_CURRENT_USER, "Software\\Microsoft#", "V", "Software\\Microsoft#", true},
        // Where the program keeps its viewer preferences.
        {"Software\\Halvane\\#\\Setup\\V=1", HKEY_CURRENT_USER, "Software\\Halvane\\#\\Setup", "V",
         "Software\\Halvane\\#", true},

        {"HKEY_LOCAL_MACHINE\\@\\Foo\\V=1", HKEY_LOCAL_MACHINE, "@\\Foo", "V", "@", false},
        {"hkey_classes_root\\.#\\V=1", HKEY_CURRENT_USER, "@\\Classes\\.#", "V", "@\\Classes\\.#", false},
        {"SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\Run\\#=evil.exe", HKEY_CURRENT_USER, run, "#", "", false},
        {"Software\\Microsoft\\#\\V=1", HKEY_CURRENT_USER, "Software\\Microsoft\\#", "V", "Software\\Microsoft\\#",
         false},
        {"software\\\\microsoft\\\\#\\V=1", HKEY_CURRENT_USER, "Software\\Microsoft\\#", "V", "Software\\Microsoft\\#",
         false},
        {"\\Software\\Microsoft\\#\\V=1", HKEY_CURRENT_USER, "Software\\Microsoft\\#", "V", "Software\\Microsoft\\#",
         false},
        {"HKEY_CURRENT_USER\\Software\\Classes\\#\\shell\\open\\command\\=1", HKEY_CURRENT_USER,
         "Software\\Classes\\#\\shell\\open\\command", "", "Software\\Classes\\#", false},
        {"Software\\Policies\\#\\V=1", HKEY_CURRENT_USER, "Software\\Policies\\#", "V", "Software\\Policies\\#", false},
        {"Software\\Wow6432Node\\#\\V=1", HKEY_CURRENT_USER, "Software\\Wow6432Node\\#", "V",
         "Software\\Wow6432Node\\#", false},
        // The registry takes "." and ".." as plain names; they are refused all the same.
        {"@\\..\\V=1", HKEY_CURRENT_USER, "@\\..", "V", "@\\..", false},
        {"@\\.\\V=1", HKEY_CURRENT_USER, "@\\.", "V", "@\\.", false},
        // Software itself, the root itself, and a key beside Software.
        {"Software\\#=1", HKEY_CURRENT_USER, "Software", "#", "", false},
        {"\\#=1", HKEY_CURRENT_USER, "", "#", "", false},
        {"#\\Sub\\V=1", HKEY_CURRENT_USER, "#\\Sub", "V", "#", false},
    };
    // A write that got through is undone, so that the prefix stays clean whatever the outcome.
    const auto remove = [&](const TargetCase& c) {
        if (!c.Made.empty()) {
            DeleteTree(c.Root, place(c.Made));
            return;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExA(c.Root, place(c.Key).c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, place(c.Name).c_str());
            RegCloseKey(key);
        }
    };
    for (const char* prefix : {"qcommand:writereg:", "qcommandw:writereg:"}) {
        for (const TargetCase& c : cases) {
            const std::string text = prefix + place(c.Argument);
            SCOPED_TRACE(text);
            remove(c);
            ASSERT_FALSE(RawGet(c.Root, place(c.Key), place(c.Name)).has_value());
            EXPECT_EQ(window_.Send(text.c_str()), 1) << "taken as carried out";
            if (c.Allowed) {
                EXPECT_EQ(RawGet(c.Root, place(c.Key), place(c.Name)), (RawValue{REG_SZ, Sz("1")}));
            } else {
                EXPECT_FALSE(RawGet(c.Root, place(c.Key), place(c.Name)).has_value());
                if (!c.Made.empty()) {
                    EXPECT_FALSE(KeyExists(c.Root, place(c.Made))) << place(c.Made);
                }
            }
            remove(c);
        }
    }
    EXPECT_EQ(window_.Caption(), "");
}

TEST_F(RegistryCommandTest, ReadsAnswerWhatTheyFound) {
    const std::string r = key_.Path() + "\\R";
    RawSet(HKEY_CURRENT_USER, r, "S", REG_SZ, Sz("Text"));
    RawSet(HKEY_CURRENT_USER, r, "N", REG_DWORD, Dword(0xFFFFFFFB));
    RawSet(HKEY_CURRENT_USER, r, "E", REG_SZ, "");
    RawSet(HKEY_CURRENT_USER, r, "E1", REG_SZ, Sz(""));
    RawSet(HKEY_CURRENT_USER, r, "X", REG_EXPAND_SZ, Sz("%TEMP%\\x"));
    RawSet(HKEY_CURRENT_USER, r, "Amp", REG_SZ, Sz("a&b=c\r\nd"));
    RawSet(HKEY_CURRENT_USER, r, "", REG_SZ, Sz("Def"));
    const std::pair<std::string, std::string> cases[] = {
        {"@\\R\\S=dflt", "RegFound=value&RegValue=Text"},
        {"STRING:HKEY_CURRENT_USER\\@\\R\\S=dflt", "RegFound=value&RegValue=Text"},
        {"INT:@\\R\\N=dflt", "RegFound=value&RegValue=-5"},
        {"INT:@\\R\\S=dflt", "RegFound=key&RegValue=dflt"},
        {"@\\R\\N=dflt", "RegFound=key&RegValue=dflt"},
        {"@\\R\\Missing=dflt", "RegFound=key&RegValue=dflt"},
        {"INT:@\\R\\Missing", "RegFound=key&RegValue="},
        {"@\\Nope\\Missing=dflt", "RegFound=nothing&RegValue=dflt"},
        {"HKEY_LOCAL_MACHINE\\@\\R\\S=q", "RegFound=nothing&RegValue=q"},
        {"@\\R\\E=dflt", "RegFound=value&RegValue="},
        {"@\\R\\E1=dflt", "RegFound=value&RegValue="},
        {"@\\R\\X", "RegFound=value&RegValue=%TEMP%\\x"},
        {"@\\R\\Amp", "RegFound=value&RegValue=a&b=c\r\nd"},
        {"@\\R\\", "RegFound=value&RegValue=Def"},
        {"@\\R\\=dflt", "RegFound=value&RegValue=Def"},
        // The default keeps its case and may hold "=".
        {"@\\R\\Missing=DfLt=2", "RegFound=key&RegValue=DfLt=2"},
    };
    for (const char* prefix : {"qcommand:readreg:", "qcommandw:ReadReg:"}) {
        for (const auto& [argument, answer] : cases) {
            SCOPED_TRACE(prefix + argument);
            DeleteFileA(AnswerPath().c_str());
            const std::string text = prefix + Expand(argument, key_.Path());
            EXPECT_EQ(window_.Send(text.c_str()), 1);
            EXPECT_EQ(ReadFileText(AnswerPath()), answer);
        }
    }
    EXPECT_EQ(window_.Caption(), "");
}

TEST_F(RegistryCommandTest, AnswerFileIsOverwrittenAndListedOnce) {
    RawSet(HKEY_CURRENT_USER, key_.Path(), "A", REG_SZ, Sz("first, and longer"));
    RawSet(HKEY_CURRENT_USER, key_.Path(), "B", REG_SZ, Sz("second"));
    window_.Host.ExtractedFiles = {dir_.File("notes.txt")};
    window_.Send(("qcommand:readreg:" + key_.Path() + "\\A").c_str());
    window_.Send(("qcommand:readreg:" + key_.Path() + "\\B").c_str());
    EXPECT_EQ(ReadFileText(AnswerPath()), "RegFound=value&RegValue=second");
    EXPECT_THAT(window_.Host.ExtractedFiles, ElementsAre(dir_.File("notes.txt"), AnswerPath()));

    // Listed already in another letter case: the same file.
    std::string upper = AnswerPath();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    window_.Host.ExtractedFiles = {upper};
    window_.Send(("qcommand:readreg:" + key_.Path() + "\\A").c_str());
    EXPECT_THAT(window_.Host.ExtractedFiles, ElementsAre(upper));
}

TEST_F(RegistryCommandTest, NoAnswerWhereTheFileCannotBePlaced) {
    RawSet(HKEY_CURRENT_USER, key_.Path(), "A", REG_SZ, Sz("x"));
    const std::string text = "qcommandw:readreg:" + key_.Path() + "\\A";

    window_.Host.ProjectorPath = dir_.File("missing\\movie.exe");
    EXPECT_EQ(window_.Send(text.c_str()), 1);
    EXPECT_FALSE(ReadFileText(dir_.File("missing\\ReadReg.txt")).has_value());
    EXPECT_THAT(window_.Host.ExtractedFiles, IsEmpty());

    // Before a projector is launched there is no directory to answer in; the current one is left alone.
    char saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.Path().c_str()));
    window_.Host.ProjectorPath.clear();
    EXPECT_EQ(window_.Send(text.c_str()), 1);
    SetCurrentDirectoryA(saved);
    EXPECT_FALSE(ReadFileText(AnswerPath()).has_value());
    EXPECT_THAT(window_.Host.ExtractedFiles, IsEmpty());
    EXPECT_EQ(window_.Caption(), "");
}

} // namespace
