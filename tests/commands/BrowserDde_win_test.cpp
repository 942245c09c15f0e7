// The browser lookup against class registrations of the test's own: what reaches the shared mapping, what is cut,
// what is kept, and that the channel then swallows requests for those names.
#include "CommandFixture.h"
#include "base/Error.h"
#include "commands/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Each test gets its own test key, a classes root redirected into it, a shared mapping and a
// command window whose host reads that mapping.
class BrowserLookupTest : public ::testing::Test {
protected:
    // The 0xAA fill under the old strings lets a test see which fields the lookup left alone and
    // whether any byte past a field was written.
    void SetUp() override {
        std::memset(&mapping_, 0xAA, sizeof mapping_);
        StoreMappingString(mapping_.BrowserCommand, "old command");
        StoreMappingString(mapping_.DdeApplication, "old application");
        StoreMappingString(mapping_.DdeTopic, "old topic");
        window_.Host.Mapping = &mapping_;
    }

    // A value below the overriding classes root.
    void Register(const std::string& path, const std::string& text, DWORD type = REG_SZ) {
        // Writes the unnamed value, with the null that Sz appends, below the overridden classes
        // root.
        RawSet(HKEY_CURRENT_USER, classes_ + "\\" + path, "", type, Sz(text));
    }
    // The three values the lookup reads for a file type's open verb: its command and its DDE
    // application and topic.
    void RegisterBrowser(const std::string& fileType, const std::string& command, const std::string& application,
                         const std::string& topic) {
        Register(fileType + "\\shell\\open\\command", command);
        Register(fileType + "\\shell\\open\\ddeexec\\Application", application);
        Register(fileType + "\\shell\\open\\ddeexec\\Topic", topic);
    }

    std::string Command() const { return LoadMappingString(mapping_.BrowserCommand); }
    std::string Application() const { return LoadMappingString(mapping_.DdeApplication); }
    std::string Topic() const { return LoadMappingString(mapping_.DdeTopic); }

    // Members initialise in declaration order: classes_ needs key_'s path and override_ needs
    // classes_, so this order must stay.
    TestKey key_;
    std::string classes_ = key_.Path() + "\\Classes";
    ClassesRootOverride override_{classes_};
    SharedMapping mapping_;
    CommandWindow window_;
};

TEST_F(BrowserLookupTest, NamesOfTheHtmlOpenVerbReachTheMapping) {
    // The unnamed value of ".htm" names the file type whose open verb is read.
    Register(".htm", "htmlfile");
    RegisterBrowser("htmlfile", "", "Browser", "WWW_OpenURL");
    // Expandable strings are taken as they stand.
    RawSet(HKEY_CURRENT_USER, classes_ + "\\htmlfile\\shell\\open\\command", "", REG_EXPAND_SZ,
           Sz("%ProgramFiles%\\Browser\\browser.exe \"%1\""));
    // The lookup goes through the overridden HKEY_CLASSES_ROOT, so it sees only this test's
    // registrations.
    FindBrowserDdeNames(window_.Host);
    EXPECT_EQ(Command(), "%ProgramFiles%\\Browser\\browser.exe \"%1\"");
    EXPECT_EQ(Application(), "Browser");
    EXPECT_EQ(Topic(), "WWW_OpenURL");

    // A swallowed request leaves the caption "Before"; any other text replaces it.
    SetWindowTextA(window_.Host.HostWnd, "Before");
    // Application and topic match the stored names, so this request is swallowed.
    window_.Send("dde:Browser:WWW_OpenURL:\"http://example.com/\",,-1,0,,,");
    EXPECT_EQ(window_.Caption(), "Before");
    window_.Send("dde:Browser:Open:\"http://example.com/\",,-1,0,,,");
    EXPECT_EQ(window_.Caption(), "dde:Browser:Open:\"http://example.com/\",,-1,0,,,");
}

// Both extensions name a type, and the one from ".html" is used.
TEST_F(BrowserLookupTest, HtmlRegistrationWinsOverHtmWhenItHasAType) {
    RegisterBrowser("typeA", "a.exe", "AppA", "TopicA");
    RegisterBrowser("typeB", "b.exe", "AppB", "TopicB");
    Register(".htm", "typeA");
    Register(".html", "typeB");
    FindBrowserDdeNames(window_.Host);
    EXPECT_EQ(Command(), "b.exe");
    EXPECT_EQ(Application(), "AppB");
    EXPECT_EQ(Topic(), "TopicB");

    // A ".html" key without an unnamed value leaves the type of ".htm".
    DeleteTree(HKEY_CURRENT_USER, classes_ + "\\.html");
    RawSet(HKEY_CURRENT_USER, classes_ + "\\.html", "Content Type", REG_SZ, Sz("text/html"));
    FindBrowserDdeNames(window_.Host);
    EXPECT_EQ(Command(), "a.exe");
    EXPECT_EQ(Application(), "AppA");
    EXPECT_EQ(Topic(), "TopicA");
}

// With nothing registered, application and topic are cleared while the command keeps its earlier
// value.
TEST_F(BrowserLookupTest, MissingPiecesLeaveTheNamesEmptyAndTheCommandAsItWas) {
    FindBrowserDdeNames(window_.Host);
    EXPECT_EQ(Command(), "old command");
    EXPECT_EQ(Application(), "");
    EXPECT_EQ(Topic(), "");

    Register(".htm", "bare");
    Register("bare\\shell\\open\\ddeexec\\Topic", "OnlyTopic");
    // Storing the old application again shows that this second lookup clears it too.
    StoreMappingString(mapping_.DdeApplication, "old application");
    FindBrowserDdeNames(window_.Host);
    EXPECT_EQ(Command(), "old command");
    EXPECT_EQ(Application(), "");
    EXPECT_EQ(Topic(), "OnlyTopic");
}

TEST_F(BrowserLookupTest, LongValuesAreCutToTheirFields) {
    // Refilled so the old strings are gone and every byte the lookup does not write reads 0xAA.
    std::memset(&mapping_, 0xAA, sizeof mapping_);
    Register(".htm", "long");
    RegisterBrowser("long", std::string(300, 'c'), "A", std::string(300, 't'));
    FindBrowserDdeNames(window_.Host);
    // Values of 300 characters come back as 255.
    EXPECT_EQ(Command(), std::string(255, 'c'));
    EXPECT_EQ(Application(), "A");
    EXPECT_EQ(Topic(), std::string(255, 't'));
    // Nothing written past a field: the rest of the application field and the byte behind the topic field.
    EXPECT_TRUE(std::all_of(std::begin(mapping_.DdeApplication) + 2, std::end(mapping_.DdeApplication),
                            [](uint8_t b) { return b == 0xAA; }));
    // Still 0xAA, so nothing from the 255-character topic spilled past its field.
    EXPECT_EQ(mapping_.GetMessageHookSet, 0xAA);
}

// The command is stored before the application value is read and fails, so it keeps the new
// command despite the error.
TEST_F(BrowserLookupTest, ANumberWhereAStringBelongsRaises) {
    Register(".htm", "numeric");
    RegisterBrowser("numeric", "n.exe", "App", "Topic");
    RawSet(HKEY_CURRENT_USER, classes_ + "\\numeric\\shell\\open\\ddeexec\\Application", "", REG_DWORD, Dword(1));
    try {
        FindBrowserDdeNames(window_.Host);
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Invalid data type for ''");
    }
    EXPECT_EQ(Command(), "n.exe");
}

} // namespace
