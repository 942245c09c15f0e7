// A packaged program's run around the show: the run directory chosen under the temporary-directory preference, a
// leftover directory reused, one in use left alone, the "Can't create dir " error, a hook library that does not
// load, the password guard, and nothing left behind.
#include "DirectoryLink.h"
#include "ProgramRunner.h"
#include "ShowRunner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The program's own preference section, removed again at the end of the test.
class Preferences : public PreferenceSection {
public:
    using PreferenceSection::PreferenceSection;
    void Set(const char* name, const std::string& value) { ASSERT_TRUE(PreferenceSection::Set(name, value)); }
};

const std::vector<PackSession> kShow = {{"Session1",
                                         {{"show.ini", "[Settings]\nPassword=0\n"},
                                          {"movie.exe", "not a real projector"},
                                          {"notes.txt", "notes"},
                                          {"level.dat", "data", "levels"},
                                          {"tool.qtools.ini", "[tool]"}}}};

class RunSession : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = dir_.File("base");
        ASSERT_TRUE(CreateDirectoryA(base_.c_str(), nullptr));
    }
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
    ASSERT_TRUE(CreateDirectoryA(leftover.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((leftover + "\\old").c_str(), nullptr));
    std::ofstream(leftover + "\\old\\stale.txt") << "from a crashed run";

    const ProgramResult result = Run("runleftover.exe");
    EXPECT_EQ(result.ExitCode, 0u);
    EXPECT_EQ(DirectoryListing(base_), "") << "the leftover, the run directory and the settings file are gone";
}

TEST_F(RunSession, RunDirectoryInUseIsLeftAloneAndTheNextNumberIsTaken) {
    Preferences prefs("runbusy");
    prefs.Set("Tamble Temp Directory", base_ + "\\"); // a trailing backslash is kept as it is
    const std::string busy = base_ + "\\Bnd_Rt";
    ASSERT_TRUE(CreateDirectoryA(busy.c_str(), nullptr));
    std::ofstream(busy + "\\held.txt") << "another stub's file";
    HANDLE held =
        CreateFileA((busy + "\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    const ProgramResult result = Run("runbusy.exe");
    CloseHandle(held);
    EXPECT_EQ(result.ExitCode, 0u);
    EXPECT_TRUE(PathExists(busy + "\\held.txt"));
    EXPECT_FALSE(PathExists(base_ + "\\Bnd_Rt1"));
    EXPECT_FALSE(PathExists(base_ + "\\show.ini"));
}

TEST_F(RunSession, RunDirectoryThatIsALinkIsNeitherFollowedNorReused) {
    Preferences prefs("runlinked");
    prefs.Set("Tamble Temp Directory", base_);
    const std::string elsewhere = dir_.File("elsewhere");
    ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
    std::ofstream(elsewhere + "\\precious.txt") << "not the run's";
    const std::string link = base_ + "\\Bnd_Rt";
    if (!MakeDirectoryLink(link, elsewhere))
        GTEST_SKIP() << "no directory links here";

    const ProgramResult result = Run("runlinked.exe");
    EXPECT_EQ(result.ExitCode, 0u);
    EXPECT_EQ(DirectoryListing(elsewhere), "precious.txt");
    EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt") << "the run took Bnd_Rt1 and removed it";
    EXPECT_TRUE(RemoveDirectoryLink(link));
}

TEST_F(RunSession, LibraryThatDoesNotLoadIsReportedAndTheRunEnds) {
    Preferences prefs("runbadlib");
    prefs.Set("Tamble Temp Directory", base_);
    std::vector<PackSession> sessions = kShow;
    sessions[0].Entries.push_back({"tamblerun.dll", "not a real library"});
    const std::string packed = dir_.File("runbadlib.exe");
    PackageProgram("halvane.exe", packed, sessions);
    // The box's caption is the program's full path.
    const DismissedRun outcome = RunAndDismiss(packed, packed.c_str());
    EXPECT_EQ(outcome.BoxText.rfind("tamblerun.dll exists but have not loaded: ", 0), 0u) << outcome.BoxText;
    EXPECT_GT(outcome.BoxText.size(), std::string("tamblerun.dll exists but have not loaded: ").size())
        << "the system's text of the error follows";
    EXPECT_EQ(outcome.ExitCode, 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(RunSession, UnreachableTemporaryDirectoryGivesCantCreateDirAndEndsThePass) {
    Preferences prefs("runnowhere");
    const std::string nowhere = dir_.File("missing") + "\\deeper";
    prefs.Set("Tamble Temp Directory", nowhere);
    // Without a settings file the settings pass writes nothing (and no password is asked), so the run itself
    // meets the missing directory.
    const std::string packed = dir_.File("runnowhere.exe");
    PackageProgram("halvane.exe", packed, {{"Session1", {{"notes.txt", "notes"}, {"tamblerun.dll", "library"}}}});
    // The run's error box waits for the viewer: the start-up mutex must not wait with it. Held open here, as a
    // stub starting meanwhile holds it, the mutex outlives the run's own handle.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "HalvaneRunnerMutex");
    ASSERT_NE(mutex, nullptr);
    bool mutexFree = false;
    const DismissedRun outcome = RunAndDismiss(packed, "Error", [&] {
        const DWORD waited = WaitForSingleObject(mutex, 0);
        mutexFree = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        if (mutexFree)
            ReleaseMutex(mutex);
    });
    CloseHandle(mutex);
    EXPECT_TRUE(mutexFree) << "the start-up mutex is released on the error's way out";
    EXPECT_EQ(outcome.BoxText, "Exception occured: Can't create dir " + nowhere + "\\Bnd_Rt");
    EXPECT_EQ(outcome.ExitCode, 0u) << "the pass ends and the process with it";
    EXPECT_FALSE(PathExists(nowhere));
}

TEST_F(RunSession, UnreachableTemporaryDirectoryFailsTheSettingsPassFirst) {
    Preferences prefs("setupnowhere");
    const std::string nowhere = dir_.File("missing") + "\\deeper";
    prefs.Set("Tamble Temp Directory", nowhere);
    const std::string packed = dir_.File("setupnowhere.exe");
    PackageProgram("halvane.exe", packed, kShow);
    const DismissedRun outcome = RunAndDismiss(packed, "Application Error");
    EXPECT_EQ(outcome.ExitCode, 1u);
    // The settings file goes into a directory of the process's own under the temporary base.
    EXPECT_NE(outcome.BoxText.find("\nCan't create dir " + nowhere + "\\Bnd_Ini"), std::string::npos)
        << outcome.BoxText;
    EXPECT_FALSE(PathExists(nowhere));
}

// Another live run holds the first index (its view exists, whatever temporary base it extracts under): this run
// neither touches the directory of that index nor shares its view, and takes the next.
TEST_F(RunSession, IndexWhoseViewExistsIsTakenAndItsDirectoryLeftAlone) {
    Preferences prefs("runviewtaken");
    prefs.Set("Tamble Temp Directory", base_);
    const std::string leftover = base_ + "\\Bnd_Rt";
    ASSERT_TRUE(CreateDirectoryA(leftover.c_str(), nullptr));
    std::ofstream(leftover + "\\state.txt") << "nothing holds me open";
    HANDLE view =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 11356, "HalvaneRunnerMapping_BND_RT");
    ASSERT_NE(view, nullptr);

    const ProgramResult result = Run("runviewtaken.exe");
    CloseHandle(view);
    EXPECT_EQ(result.ExitCode, 0u);
    EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt") << "the run used Bnd_Rt1 and removed it";
    EXPECT_EQ(DirectoryListing(leftover), "state.txt");
}

// A run whose wait for the start-up mutex times out never chose a directory: whatever lies under the run
// directory's name belongs to another show and stays as it is.
TEST_F(RunSession, MutexTimeOutEndsTheRunAndDeletesNothing) {
    Preferences prefs("runmutexbusy");
    prefs.Set("Tamble Temp Directory", base_);
    const std::string other = base_ + "\\Bnd_Rt";
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    for (const char* name : {"save.dat", "tamblerun0.dll", "projector.exe"})
        std::ofstream(other + "\\" + name) << "another show's";
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "HalvaneRunnerMutex");
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);

    const ProgramResult result = Run("runmutexbusy.exe");
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    EXPECT_EQ(result.ExitCode, 0u);
    EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt");
    EXPECT_EQ(DirectoryListing(other), "projector.exe save.dat tamblerun0.dll");
}

} // namespace
