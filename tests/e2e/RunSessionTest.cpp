// A packaged program's run as far as it goes today: the run directory chosen under the temporary-directory
// preference, a leftover directory reused, one in use left alone, the "Can't create dir " error, the password guard,
// and nothing left behind.
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The program's own preference section, removed again at the end of the test.
class Preferences {
public:
    // The key lives under HKEY_CURRENT_USER at the section name appended to a fixed path; the
    // destructor deletes it with its values, and because Set creates no subkeys, RegDeleteKeyA has
    // none to refuse.
    explicit Preferences(const std::string& section) : key_("Software\\Halvane\\" + section) {}
    ~Preferences() { RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str()); }
    void Set(const char* name, const std::string& value) {
        HKEY key = nullptr;
        // A failed ASSERT_EQ returns from Set only, as gtest allows in a void function; the
        // failure still marks the test as failed.
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        // The byte count includes the terminating NUL that REG_SZ data carries, so a 10-character
        // path is stored as 11 bytes.
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }

private:
    std::string key_;
};

// Any attributes at all count, so a directory exists here just as a file does.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True when the search finds only "." and "..", and also when the path is missing, since the
// search handle is then invalid and empty keeps its starting value.
bool IsEmptyDirectory(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    bool empty = true;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Once any other name is seen, empty stays false; the loop still runs to the end so
            // that FindClose is reached.
            empty = empty && (name == "." || name == "..");
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return empty;
}

// The default single session "Session1": a settings file with Password=0 plus files for the run to
// extract; level.dat alone gives a third field, "levels".
const std::vector<PackSession> kShow = {{"Session1",
                                         {{"show.ini", "[Settings]\nPassword=0\n"},
                                          {"movie.exe", "not a real projector"},
                                          {"tamblerun.dll", "not a real library"},
                                          {"notes.txt", "notes"},
                                          {"level.dat", "data", "levels"},
                                          {"tool.qtools.ini", "[tool]"}}}};

class RunSession : public ::testing::Test {
protected:
    // Each test gets its own base directory inside a fresh TempDir, and the tests set it as the
    // temporary-directory preference.
    void SetUp() override {
        base_ = dir_.File("base");
        ASSERT_TRUE(CreateDirectoryA(base_.c_str(), nullptr));
    }
    // Every program is a copy of halvane.exe with the sessions appended, run with no arguments and
    // a limit of 60000 ms.
    ProgramResult Run(const std::string& program, const std::vector<PackSession>& sessions = kShow) {
        const std::string packed = dir_.File(program);
        PackageProgram("halvane.exe", packed, sessions);
        return RunProgram(dir_, packed, "", 60000);
    }
    TempDir dir_;
    std::string base_;
};

TEST_F(RunSession, LeftoverRunDirectoryIsReusedAndEverythingIsRemoved) {
    Preferences prefs("runleftover");
    prefs.Set("Tamble Temp Directory", base_);
    const std::string leftover = base_ + "\\Bnd_Rt";
    // The leftover holds a nested directory with a file, so reusing it means removing a tree
    // rather than an empty directory.
    ASSERT_TRUE(CreateDirectoryA(leftover.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((leftover + "\\old").c_str(), nullptr));
    std::ofstream(leftover + "\\old\\stale.txt") << "from a crashed run";

    const ProgramResult result = Run("runleftover.exe");
    EXPECT_EQ(result.ExitCode, 0u);
    EXPECT_TRUE(IsEmptyDirectory(base_)) << "the leftover, the run directory and the settings file are gone";
}

TEST_F(RunSession, RunDirectoryInUseIsLeftAloneAndTheNextNumberIsTaken) {
    Preferences prefs("runbusy");
    prefs.Set("Tamble Temp Directory", base_ + "\\"); // a trailing backslash is kept as it is
    const std::string busy = base_ + "\\Bnd_Rt";
    ASSERT_TRUE(CreateDirectoryA(busy.c_str(), nullptr));
    std::ofstream(busy + "\\held.txt") << "another stub's file";
    // Shared for reading only, the open handle keeps other processes from deleting or writing
    // held.txt during the run.
    HANDLE held =
        CreateFileA((busy + "\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const ProgramResult result = Run("runbusy.exe");
    // The handle is closed only after Run returns, so the file stays held while the program picks
    // where to extract.
    CloseHandle(held);
    EXPECT_EQ(result.ExitCode, 0u);
    EXPECT_TRUE(Exists(busy + "\\held.txt"));
    EXPECT_FALSE(Exists(base_ + "\\Bnd_Rt1"));
    // Besides Bnd_Rt1, no settings file is left directly under the base either.
    EXPECT_FALSE(Exists(base_ + "\\show.ini"));
}

TEST_F(RunSession, PasswordProtectedProjectDoesNotRunYet) {
    Preferences prefs("runlocked");
    prefs.Set("Tamble Temp Directory", base_);
    const ProgramResult result =
        Run("runlocked.exe", {{"Session1", {{"show.ini", "[Settings]\nPassword=1\n"}, {"notes.txt", "notes"}}}});
    EXPECT_EQ(result.ExitCode, 0u);
    EXPECT_TRUE(IsEmptyDirectory(base_));
}

TEST_F(RunSession, UnreachableTemporaryDirectoryGivesCantCreateDirAndEndsThePass) {
    Preferences prefs("runnowhere");
    // The preference names a directory two levels below one that does not exist.
    const std::string nowhere = dir_.File("missing") + "\\deeper";
    prefs.Set("Tamble Temp Directory", nowhere);
    // Without a settings file the settings pass writes nothing (and no password is asked), so the run itself
    // meets the missing directory.
    const std::string packed = dir_.File("runnowhere.exe");
    PackageProgram("halvane.exe", packed, {{"Session1", {{"notes.txt", "notes"}, {"tamblerun.dll", "library"}}}});
    // Waits for the box captioned "Error", dismisses it, and returns its text with the exit code.
    const DismissedRun outcome = RunAndDismiss(packed, "Error");
    // With nowhere ending in missing\deeper, the expected text ends in missing\deeper\Bnd_Rt.
    EXPECT_EQ(outcome.BoxText, "Exception occured: Can't create dir " + nowhere + "\\Bnd_Rt");
    EXPECT_EQ(outcome.ExitCode, 0u) << "the pass ends and the process with it";
    // The failed creation builds none of the missing path.
    EXPECT_FALSE(Exists(nowhere));
}

TEST_F(RunSession, UnreachableTemporaryDirectoryFailsTheSettingsPassFirst) {
    Preferences prefs("setupnowhere");
    const std::string nowhere = dir_.File("missing") + "\\deeper";
    prefs.Set("Tamble Temp Directory", nowhere);
    const std::string packed = dir_.File("setupnowhere.exe");
    PackageProgram("halvane.exe", packed, kShow);
    // With show.ini packed, the settings pass meets the missing directory first, and its box is
    // captioned "Application Error" with exit code 1.
    const DismissedRun outcome = RunAndDismiss(packed, "Application Error");
    EXPECT_EQ(outcome.ExitCode, 1u);
    // The message is searched for after a newline, so other text comes before it in the box.
    EXPECT_NE(outcome.BoxText.find("\nCannot create file " + nowhere + "\\show.ini."), std::string::npos)
        << outcome.BoxText;
    EXPECT_FALSE(Exists(nowhere));
}

} // namespace
