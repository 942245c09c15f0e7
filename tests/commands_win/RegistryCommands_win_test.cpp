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
    // The answer file is expected in the projector's directory, so pointing the projector path
    // into dir_ makes AnswerPath the file that reads write; NoAnswerWhereTheFileCannotBePlaced
    // replaces this path to test the other cases.
    void SetUp() override { window_.Host.ProjectorPath = dir_.File("movie.exe"); }

    std::string AnswerPath() const { return dir_.File("ReadReg.txt"); }

    TestKey key_;
    TempDir dir_;
    CommandWindow window_;
};

// One write command, and where its result must be found: the root and key path to open, and the
// value name to read there.
struct WriteCase {
    std::string Argument; // "@" stands for the test key's path
    HKEY Root;
    std::string Key; // below the test key; "@" alone for the test key itself
    std::string Name;
    std::optional<RawValue> Stored; // nothing: the key exists but holds no value
};

// Copies text and replaces each '@' with base, so "@\\Foo" with base "K" gives "K\\Foo"; each
// character of text is visited once, so an '@' inside base stays as it is.
std::string Expand(const std::string& text, const std::string& base) {
    std::string out;
    for (char c : text)
        out += c == '@' ? base : std::string(1, c);
    return out;
}

TEST_F(RegistryCommandTest, WritesStoreOneValueInEitherForm) {
    // The type prefix and root name match in any case, and HKEY_CURRENT_USER is the root when none
    // is given. "$1F" reads as hex 31, and -7 is stored as its 32-bit form 0xFFFFFFF9. The key
    // ends at the last backslash and '=' is looked for only after it, so "Dir=C:\\Temp" creates
    // key "Dir=C:" with an empty value named "Temp". A leading backslash is dropped.
    const WriteCase cases[] = {
        {"INT:HKEY_CURRENT_USER\\@\\Foo\\Count=5", HKEY_CURRENT_USER, "@\\Foo", "Count", RawValue{REG_DWORD, Dword(5)}},
        {"int:hkey_current_user\\@\\Foo\\Count=-7", HKEY_CURRENT_USER, "@\\Foo", "Count",
         RawValue{REG_DWORD, Dword(0xFFFFFFF9)}},
        {"Integer:@\\Foo\\Hex=$1F", HKEY_CURRENT_USER, "@\\Foo", "Hex", RawValue{REG_DWORD, Dword(31)}},
        {"INT:@\\Foo\\Spaced=  12", HKEY_CURRENT_USER, "@\\Foo", "Spaced", RawValue{REG_DWORD, Dword(12)}},
        {"INT:HKEY_LOCAL_MACHINE\\@\\Foo\\Count=5", HKEY_LOCAL_MACHINE, "@\\Foo", "Count",
         RawValue{REG_DWORD, Dword(5)}},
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
    // Both command prefixes must give the same results for every case.
    for (const char* prefix : {"qcommand:writereg:", "qcommandw:writereg:"}) {
        for (const WriteCase& c : cases) {
            SCOPED_TRACE(prefix + c.Argument);
            // Each case starts without the test key, so a value left by an earlier case cannot
            // change the value count checked below.
            DeleteTree(c.Root, key_.Path());
            const std::string text = prefix + Expand(c.Argument, key_.Path());
            // The command counts as handled even when its number does not convert.
            EXPECT_EQ(window_.Send(text.c_str()), 1);
            const std::string keyPath = Expand(c.Key, key_.Path());
            ASSERT_TRUE(KeyExists(c.Root, keyPath));
            EXPECT_EQ(RawGet(c.Root, keyPath, c.Name), c.Stored);
            // Exactly one value, so the write added nothing under another name.
            EXPECT_EQ(ValueNames(c.Root, keyPath).size(), c.Stored ? 1u : 0u);
        }
    }
    // The window's caption is checked once, after all the commands have run.
    EXPECT_EQ(window_.Caption(), "");
}

TEST_F(RegistryCommandTest, WrittenNamesAndDataKeepTheirCase) {
    // "WRITEREG" in upper case shows that the command name matches in any case. Only the command
    // name does: the key, the value name and the data keep their case.
    const std::string text = "qcommand:WRITEREG:" + key_.Path() + "\\MiXed\\ValName=DaTa";
    window_.Send(text.c_str());
    EXPECT_THAT(ValueNames(HKEY_CURRENT_USER, key_.Path() + "\\MiXed"), ElementsAre("ValName"));
    EXPECT_EQ(RawGet(HKEY_CURRENT_USER, key_.Path() + "\\MiXed", "ValName"), (RawValue{REG_SZ, Sz("DaTa")}));
}

TEST_F(RegistryCommandTest, ClassesRootIsTheThirdRoot) {
    // While classes lives, HKEY_CLASSES_ROOT writes are looked for under the test key's "Classes"
    // subkey, where the checks below read.
    const ClassesRootOverride classes(key_.Path() + "\\Classes");
    // Nothing behind the root holds a backslash: a key of that name with an empty unnamed value.
    window_.Send("qcommandw:writereg:HKEY_CLASSES_ROOT\\Name=V");
    EXPECT_EQ(RawGet(HKEY_CURRENT_USER, key_.Path() + "\\Classes\\Name=V", ""), (RawValue{REG_SZ, Sz("")}));
    // The root name also matches in lower case when a type prefix comes before it.
    window_.Send("qcommandw:writereg:INT:hkey_classes_root\\.xyz\\N=3");
    EXPECT_EQ(RawGet(HKEY_CURRENT_USER, key_.Path() + "\\Classes\\.xyz", "N"), (RawValue{REG_DWORD, Dword(3)}));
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
    // RegFound is "value" when the value exists with the asked type, "key" when the key exists but
    // the value is missing or of the other type, and "nothing" when the key is missing. Otherwise
    // RegValue holds the default after '=', or nothing when there is no '='. DWORD 0xFFFFFFFB
    // answers as signed -5. REG_EXPAND_SZ comes back unexpanded. Data holding '&', '=' or line
    // breaks is written unescaped. Data with no terminator ("E") and an empty string ("E1") both
    // answer empty. A key that exists only under HKEY_CURRENT_USER is not found under
    // HKEY_LOCAL_MACHINE.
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
    // "ReadReg" in mixed case must match like "readreg".
    for (const char* prefix : {"qcommand:readreg:", "qcommandw:ReadReg:"}) {
        for (const auto& [argument, answer] : cases) {
            SCOPED_TRACE(prefix + argument);
            // Deleted before each case, so an answer left by the previous case cannot pass the
            // check.
            DeleteFileA(AnswerPath().c_str());
            const std::string text = prefix + Expand(argument, key_.Path());
            EXPECT_EQ(window_.Send(text.c_str()), 1);
            EXPECT_EQ(ReadFileText(AnswerPath()), answer);
        }
    }
    EXPECT_EQ(window_.Caption(), "");
}

TEST_F(RegistryCommandTest, AnswerFileIsOverwrittenAndListedOnce) {
    // A's answer is longer than B's, so the check at 140 shows that the second read leaves no tail
    // of the first answer.
    RawSet(HKEY_CURRENT_USER, key_.Path(), "A", REG_SZ, Sz("first, and longer"));
    RawSet(HKEY_CURRENT_USER, key_.Path(), "B", REG_SZ, Sz("second"));
    window_.Host.ExtractedFiles = {dir_.File("notes.txt")};
    window_.Send(("qcommand:readreg:" + key_.Path() + "\\A").c_str());
    window_.Send(("qcommand:readreg:" + key_.Path() + "\\B").c_str());
    EXPECT_EQ(ReadFileText(AnswerPath()), "RegFound=value&RegValue=second");
    // The answer path is appended once after the entries already there, even after two reads.
    EXPECT_THAT(window_.Host.ExtractedFiles, ElementsAre(dir_.File("notes.txt"), AnswerPath()));

    // Listed already in another letter case: the same file.
    std::string upper = AnswerPath();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // When the list holds the path only in another letter case, no second entry is added.
    window_.Host.ExtractedFiles = {upper};
    window_.Send(("qcommand:readreg:" + key_.Path() + "\\A").c_str());
    EXPECT_THAT(window_.Host.ExtractedFiles, ElementsAre(upper));
}

TEST_F(RegistryCommandTest, NoAnswerWhereTheFileCannotBePlaced) {
    RawSet(HKEY_CURRENT_USER, key_.Path(), "A", REG_SZ, Sz("x"));
    const std::string text = "qcommandw:readreg:" + key_.Path() + "\\A";

    // Pointing the projector path into a missing directory: the command is still handled, but no
    // file is created and nothing is listed.
    window_.Host.ProjectorPath = dir_.File("missing\\movie.exe");
    EXPECT_EQ(window_.Send(text.c_str()), 1);
    EXPECT_FALSE(ReadFileText(dir_.File("missing\\ReadReg.txt")).has_value());
    EXPECT_THAT(window_.Host.ExtractedFiles, IsEmpty());

    // Before a projector is launched there is no directory to answer in; the current one is left alone.
    char saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
    // With the current directory set to dir_, an answer written relative to it would appear at
    // AnswerPath, which the check at 168 would catch.
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.Path().c_str()));
    window_.Host.ProjectorPath.clear();
    EXPECT_EQ(window_.Send(text.c_str()), 1);
    // Restored before any check, so a failed expectation cannot leave the process in dir_.
    SetCurrentDirectoryA(saved);
    EXPECT_FALSE(ReadFileText(AnswerPath()).has_value());
    EXPECT_THAT(window_.Host.ExtractedFiles, IsEmpty());
    EXPECT_EQ(window_.Caption(), "");
}

} // namespace
