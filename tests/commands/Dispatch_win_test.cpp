// The WM_SETTEXT handler on a real window: commands are posted and never shown, browser requests are swallowed,
// the waiting form holds its sender until the answer is on disk; and the atom and environment lookups.
#include "CommandFixture.h"
#include "TempDir.h"
#include "commands/Commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <random>
#include <thread>

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The random-device seed is mixed with the clock so that separate runs, and processes sharing the
// atom and environment tables, are unlikely to pick the same name. The modulo keeps the suffix to
// at most 12 digits.
std::string UniqueName(const std::string& stem) {
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return stem + std::to_string(random() % 1000000000000ULL);
}

// Posted lists the WM_COMMAND ids expected once the queue is pumped. Consumed means the caption
// must stay "Before" and the handler must return 1.
struct SendCase {
    const char* Text; // nullptr: a null text address
    WPARAM WParam;
    std::vector<UINT> Posted;
    bool Consumed;
};

TEST(CommandWindow, CommandsArePostedAndNeverBecomeTheCaption) {
    // With wParam 1 or 2 even a valid command text is passed on and becomes the caption. Near
    // misses and unknown words such as "close" are swallowed without posting anything.
    const SendCase cases[] = {
        {"qcommand:setup", 0, {CMD_SETUP}, true},
        {"QCOMMANDW:Minimize", 0, {CMD_MINIMIZE}, true},
        {"qcommand:FULLSCREEN", 0, {CMD_FULLSCREEN}, true},
        {"qcommandw:nofullscreen", 0, {CMD_NOFULLSCREEN}, true},
        {"qcommand:setup ", 0, {}, true},
        {"qcommand: setup", 0, {}, true},
        {"qcommand:", 0, {}, true},
        {"qcommand:close", 0, {}, true},
        {"qcommand:setup", 1, {}, false},
        {"qcommand:setup", 2, {}, false},
        {"My Movie", 0, {}, false},
        {"", 0, {}, false},
        {nullptr, 0, {}, false},
    };
    CommandWindow window;
    for (const SendCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + (c.Text ? c.Text : "<null>") + "\" wParam " + std::to_string(c.WParam));
        // Resetting the caption before each send is what tells a swallowed text apart from one
        // that was shown.
        SetWindowTextA(window.Host.HostWnd, "Before");
        window.Commands.clear();
        const LRESULT result = window.Send(c.Text, c.WParam);
        // Nothing is recorded before Pump, because commands reach the window only through its
        // queue and run after the sender has its reply.
        EXPECT_THAT(window.Commands, IsEmpty()) << "window commands are posted, not run in place";
        window.Pump();
        EXPECT_THAT(window.Commands, ElementsAreArray(c.Posted));
        // A null text is expected to leave an empty caption.
        EXPECT_EQ(window.Caption(), c.Consumed ? "Before" : c.Text ? c.Text : "");
        if (c.Consumed) {
            EXPECT_EQ(result, 1);
        }
    }

    // The host's own caption, a screen name that happens to be a command, is taken as one.
    SetWindowTextA(window.Host.HostWnd, "Before");
    window.Commands.clear();
    // SetWindowTextA on a window of this thread sends WM_SETTEXT with wParam 0 straight into the
    // handler, just as an external sender would.
    SetWindowTextA(window.Host.HostWnd, "qcommand:minimize");
    window.Pump();
    EXPECT_EQ(window.Caption(), "Before");
    EXPECT_THAT(window.Commands, ElementsAreArray({CMD_MINIMIZE}));
}

TEST(CommandWindow, BrowserRequestsAreSwallowedOnTheirChannels) {
    // Value-initialised, so every field except the two browser names stays zero.
    SharedMapping mapping{};
    StoreMappingString(mapping.DdeApplication, "Browser");
    StoreMappingString(mapping.DdeTopic, "Open");
    const std::string request = "dde:Browser:Open:\"http://example.com/\",,-1,0,,,";
    struct Case {
        std::string Text;
        WPARAM WParam;
        SharedMapping* Mapping;
        bool Swallowed;
    };
    // Only wParam 0 and 1 are browser channels. The application name must match in its case, and
    // the request must carry its trailing fields. With no mapping both names count as empty, so
    // "dde:::x" is swallowed.
    const Case cases[] = {
        {request, 0, &mapping, true},
        {request, 1, &mapping, true},
        {request, 2, &mapping, false},
        {"dde:browser:Open:\"http://example.com/\",,-1,0,,,", 0, &mapping, false},
        {"dde:Browser:Open:\"http://example.com/\"", 0, &mapping, false},
        // Before a run has its mapping the browser's names are empty.
        {request, 0, nullptr, false},
        {"dde:::x", 1, nullptr, true},
    };
    CommandWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.Text + "\" wParam " + std::to_string(c.WParam));
        // The same window is reused for every case, so the mapping is swapped in per case.
        window.Host.Mapping = c.Mapping;
        SetWindowTextA(window.Host.HostWnd, "Before");
        const LRESULT result = window.Send(c.Text.c_str(), c.WParam);
        EXPECT_EQ(window.Caption(), c.Swallowed ? "Before" : c.Text);
        if (c.Swallowed) {
            EXPECT_EQ(result, 1);
        }
    }
}

// A sender in another thread, as the projector is: the waiting form keeps it blocked until the answer file is
// written and closed; the plain form has released it before the command runs.
TEST(CommandWindow, WaitingReadReleasesTheSenderOnlyOnceAnsweredAndPlainAtOnce) {
    TestKey key;
    RawSet(HKEY_CURRENT_USER, key.Path(), "V", REG_SZ, Sz("stored"));
    TempDir dir;
    const std::string answerPath = dir.File("ReadReg.txt");
    for (const bool waitForm : {true, false}) {
        SCOPED_TRACE(waitForm ? "waiting form" : "plain form");
        // Deleting the file first means each form must write it anew.
        DeleteFileA(answerPath.c_str());
        // A fresh window for each form, so SendFlags describes only this form's send.
        CommandWindow window;
        window.Host.ProjectorPath = dir.File("movie.exe");
        const std::string text =
            std::string(waitForm ? "qcommandw:" : "qcommand:") + "readreg:" + key.Path() + "\\V=dflt";

        std::atomic<bool> done{false};
        LRESULT result = 0;
        std::optional<std::string> seenBySender;
        // A cross-thread SendMessageA blocks until the window thread replies or its handler
        // returns. The file is read the moment it unblocks, to see what the sender could see.
        std::thread sender([&] {
            result = SendMessageA(window.Host.HostWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
            seenBySender = ReadFileText(answerPath);
            done = true;
        });
        // Sent messages from the other thread are delivered only while this thread pumps. The 10
        // ms wait keeps the loop from spinning.
        while (!done) {
            window.Pump();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        // Joining before the checks makes the thread's writes to result and seenBySender visible
        // here.
        sender.join();

        EXPECT_EQ(result, 1);
        // ISMEX_SEND shows the message came from another thread. ISMEX_REPLIED shows whether the
        // handler released the sender before it finished.
        EXPECT_TRUE(window.SendFlags & ISMEX_SEND);
        EXPECT_EQ((window.SendFlags & ISMEX_REPLIED) != 0, !waitForm) << "the plain form replies before it runs";
        if (waitForm) {
            // Only the waiting form guarantees the file is complete when the sender wakes. The
            // plain form's sender may read it too early.
            EXPECT_EQ(seenBySender, "RegFound=value&RegValue=stored");
        }
        EXPECT_EQ(ReadFileText(answerPath), "RegFound=value&RegValue=stored");
    }
}

TEST(AtomText, IsTheAtomsNameAndEmptyForNoAtom) {
    const std::string stem = UniqueName("HalvaneAtom");
    // Names of up to 255 characters must be accepted. Longer ones may be refused with atom 0 and
    // are then skipped.
    for (const size_t length : {size_t{1}, size_t{255}, size_t{256}, size_t{1023}, size_t{1024}, size_t{3000}}) {
        SCOPED_TRACE(length);
        std::string name = stem;
        name.resize(length, 'n');
        const ATOM atom = GlobalAddAtomA(name.c_str());
        if (length <= 255) {
            ASSERT_NE(atom, 0);
        }
        if (atom == 0)
            continue; // the system keeps no names that long, so none can reach the lookup
        // The lookup returns at most the first 1023 characters of the name.
        EXPECT_EQ(GetAtomText(atom), name.substr(0, 1023));
        GlobalDeleteAtom(atom);
    }
    EXPECT_EQ(GetAtomText(0), "");
}

// The variable is the one named by the atom. Leading spaces, a sign and "$" hex ("$2a" is 42) are
// taken, but a tab or trailing characters are not. Values beyond int32, such as 2147483648 or
// 4294967338 (2^32 + 42), never wrap onto a match.
TEST(EnvVarEquals, HoldsOnlyForTheNumberWrittenWhole) {
    const std::string name = UniqueName("HalvaneEnv");
    const ATOM atom = GlobalAddAtomA(name.c_str());
    ASSERT_NE(atom, 0);
    struct Case {
        std::optional<std::string> Value; // nothing: unset
        int32_t Number;
        bool Equal;
    };
    const Case cases[] = {
        {"42", 42, true},
        {"42", 43, false},
        {"  42", 42, true},
        {"+42", 42, true},
        {"-42", -42, true},
        {"$2a", 42, true},
        {"2147483647", INT32_MAX, true},
        {"-2147483648", INT32_MIN, true},
        {"0", 0, true},
        {"42 ", 42, false},
        {"42x", 42, false},
        {"\t42", 42, false},
        {"2147483648", INT32_MIN, false},
        {"4294967338", 42, false},
        {"", 0, false},
        {std::nullopt, 0, false},
        // The value is read into 500 characters: 499 and the terminating zero fit, anything longer reads as empty.
        {std::string(498, ' ') + "7", 7, true},
        {std::string(499, ' ') + "7", 7, false},
        {std::string(5000, ' ') + "7", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value " + (c.Value ? "\"" + *c.Value + "\"" : std::string("unset")) + " number " +
                     std::to_string(c.Number));
        // Passing null deletes the variable. Deleting one that is already unset may fail, so
        // failure is tolerated only for the unset cases.
        ASSERT_TRUE(SetEnvironmentVariableA(name.c_str(), c.Value ? c.Value->c_str() : nullptr) || !c.Value);
        EXPECT_EQ(EnvVarEquals(c.Number, atom), c.Equal);
    }
    SetEnvironmentVariableA(name.c_str(), nullptr);
    GlobalDeleteAtom(atom);
    // Atom 0 has no name, so it can equal no variable, even for the number 0.
    EXPECT_FALSE(EnvVarEquals(0, 0)) << "no atom names no variable";
}

} // namespace
