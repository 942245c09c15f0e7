// Whole shows: a packaged program with the stand-in projector and the hook library, started and watched from
// outside: the projector inside the host window, the run directory and the shared view while it plays, the ways a
// show ends, and that nothing is left behind.
#include "ShowFixture.h"

namespace {

// Runs once with each projector build. V6Flag is what the shared view must report in
// ProjectorV6OrLater for that build.
TEST_F(Show, ProjectorPlaysInsideTheHostAndTheRunLeavesNothing) {
    const struct {
        const char* Name;
        bool Older;
        uint8_t V6Flag;
    } versions[] = {{"showplay6", false, 1}, {"showplay5", true, 0}};
    for (const auto& version : versions) {
        SCOPED_TRACE(version.Name);
        // Sets the screen name. Both the host's title and the projector's title are expected to
        // take it.
        ShowOptions options("Tamble Screen Name=Harbour Lights\n");
        options.OlderProjector = version.Older;
        const std::string program = Pack(version.Name, options);
        const ShowProcess show(program);
        ASSERT_TRUE(show.Started());
        const HWND host = show.WaitForHost(kStartMs);
        ASSERT_NE(host, nullptr);
        const HWND projector = show.WaitForProjector(host, kStartMs);
        ASSERT_NE(projector, nullptr) << "a visible window of class ShockwaveFlash inside the host";

        EXPECT_EQ(WindowText(host), "Harbour Lights");
        EXPECT_EQ(WindowText(projector), "Harbour Lights");
        EXPECT_EQ(DirectoryListing(RunDir()), "projector.exe tamblerun0.dll ~halvane.run");
        {
            // Kept in its own scope so the test's handle to the mapping is closed before the show
            // ends. Otherwise MappingExists below would still find it.
            const MappingView mapping("_BND_RT");
            ASSERT_TRUE(mapping.IsOpen());
            // ReadyAck is set some time after the windows appear, so it is polled for up to 10 s
            // instead of read once.
            EXPECT_TRUE(WaitUntil([&] { return mapping->ReadyAck == 1; }, 10000)) << "the library reported ready";
            EXPECT_EQ(mapping->Started, 1u);
            // The view stores window handles as 32-bit values, so the test's handles are narrowed
            // the same way before comparing.
            EXPECT_EQ(mapping->HostWnd, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host)));
            EXPECT_EQ(mapping->ProjectorWnd, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(projector)));
            EXPECT_EQ(mapping->ProjectorV6OrLater, version.V6Flag);
            EXPECT_EQ(mapping->Embedding, 0);
            DWORD projectorProcess = 0;
            GetWindowThreadProcessId(projector, &projectorProcess);
            EXPECT_EQ(mapping->ProjectorProcessId, projectorProcess);
        }

        // The projector fills the host's client area; the host is centred, as the settings' defaults ask.
        RECT client{};
        // A client rectangle starts at 0,0, so right and bottom are the width and height. For
        // example, on a 1920-pixel-wide screen an 800-pixel-wide host is expected at left (1920 -
        // 800) / 2 = 560.
        GetClientRect(host, &client);
        const RECT inner = WindowRect(projector);
        EXPECT_EQ(inner.right - inner.left, client.right);
        EXPECT_EQ(inner.bottom - inner.top, client.bottom);
        const RECT outer = WindowRect(host);
        EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
        EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);

        // After an orderly close the program exits with 0, the base directory is empty, the shared
        // view is gone, and no presence atom remains.
        EXPECT_EQ(CloseThroughCloseBox(show, host), 0u);
        EXPECT_EQ(DirectoryListing(base_), "");
        EXPECT_FALSE(MappingExists("_BND_RT"));
        EXPECT_EQ(GlobalFindAtomA((std::string("aakq ") + version.Name + ".exe").c_str()), 0)
            << "the presence atom is gone";
    }
}

// Only ExitOnESC=1 without PassESC ends the show. With PassESC=1, or with ExitOnESC=0, the key
// must leave the program running.
TEST_F(Show, EscapeEndsTheShowOnlyWhenTheProjectSaysSo) {
    const struct {
        const char* Name;
        const char* Settings;
        bool Ends;
    } cases[] = {{"escexit", "ExitOnESC=1\n", true},
                 {"escpass", "ExitOnESC=1\nPassESC=1\n", false},
                 {"escoff", "ExitOnESC=0\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const StartedShow show(Pack(c.Name, ShowOptions(c.Settings)));
        ASSERT_NE(show.Projector, nullptr);
        // The key is pressed only once the run is ready, so the outcome depends on the settings
        // and not on how far start-up has got.
        ASSERT_TRUE(WaitForReady());
        // The host is brought to the foreground so that the synthesized keystroke reaches it.
        SetForegroundWindow(show.Host);
        PressKey(VK_ESCAPE);
        if (c.Ends) {
            EXPECT_EQ(show.Process.WaitForExit(kEndMs), 0u);
        } else {
            // Still running after 1500 ms counts as Escape not ending the show. The show is then
            // closed through its close box.
            EXPECT_EQ(show.Process.WaitForExit(1500), static_cast<DWORD>(STILL_ACTIVE)) << "Escape went to the movie";
            EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
        }
        EXPECT_EQ(DirectoryListing(base_), "");
    }
}

TEST_F(Show, PlacementFollowsTheAlignmentSettings) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    const struct {
        const char* Name;
        const char* Settings;
        bool FarEdges; // right and bottom edges of the screen
        POINT TopLeft; // otherwise
    } cases[] = {{"alignnear", "AlignmentH=1\nAlignmentV=1\nLeft=33\nTop=44\n", false, {0, 0}},
                 {"alignfar", "AlignmentH=3\nAlignmentV=3\n", true, {}},
                 {"alignnone", "AlignmentH=0\nAlignmentV=4\nLeft=33\nTop=44\n", false, {33, 44}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const StartedShow show(Pack(c.Name, ShowOptions(c.Settings)));
        ASSERT_NE(show.Projector, nullptr);
        const RECT rect = WindowRect(show.Host);
        if (c.FarEdges) {
            EXPECT_EQ(rect.right, screenWidth);
            EXPECT_EQ(rect.bottom, screenHeight);
        } else {
            EXPECT_EQ(rect.left, c.TopLeft.x);
            EXPECT_EQ(rect.top, c.TopLeft.y);
        }
        EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    }
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, TwoShowsAtOnceTalkOnTheirOwnChannels) {
    const ShowProcess first(Pack("showfirst", ShowOptions()));
    const HWND firstHost = first.WaitForHost(kStartMs);
    ASSERT_NE(firstHost, nullptr);
    // The first show is fully up before the second starts, so the first takes the run directory
    // without a number and the second takes number 1.
    ASSERT_NE(first.WaitForProjector(firstHost, kStartMs), nullptr);

    const ShowProcess second(Pack("showsecond", ShowOptions()));
    const HWND secondHost = second.WaitForHost(kStartMs);
    ASSERT_NE(secondHost, nullptr);
    ASSERT_NE(second.WaitForProjector(secondHost, kStartMs), nullptr);
    // The second run's directory, its library, and its view name all carry the number 1.
    EXPECT_EQ(DirectoryListing(RunDir("Bnd_Rt1")), "projector.exe tamblerun1.dll ~halvane.run");
    {
        const MappingView firstMapping("_BND_RT");
        const MappingView secondMapping("_BND_RT1");
        ASSERT_TRUE(firstMapping.IsOpen() && secondMapping.IsOpen());
        EXPECT_EQ(firstMapping->HostWnd, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(firstHost)));
        EXPECT_EQ(secondMapping->HostWnd, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(secondHost)));
        EXPECT_TRUE(WaitUntil([&] { return secondMapping->ReadyAck == 1; }, 10000));
    }

    EXPECT_EQ(CloseThroughCloseBox(second, secondHost), 0u);
    // Closing the second show removes only Bnd_Rt1. Bnd_Rt stays while the first show runs.
    EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt") << "the first show still runs";
    EXPECT_EQ(CloseThroughCloseBox(first, firstHost), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
    EXPECT_FALSE(MappingExists("_BND_RT1"));
}

TEST_F(Show, LockedLeftoverIsSkippedForTheNextNumber) {
    const std::string leftover = RunDir();
    // A Bnd_Rt already exists before the show starts. A file inside it is kept open for writing,
    // with only read sharing, for the whole show.
    ASSERT_TRUE(CreateDirectoryA(leftover.c_str(), nullptr));
    const std::string held = leftover + "\\held.txt";
    HANDLE file = CreateFileA(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    const ShowProcess show(Pack("showlocked", ShowOptions()));
    const HWND host = show.WaitForHost(kStartMs);
    ASSERT_NE(host, nullptr);
    EXPECT_NE(show.WaitForProjector(host, kStartMs), nullptr);
    // Since Bnd_Rt is taken, the run uses number 1 for its directory and its view name.
    EXPECT_EQ(DirectoryListing(RunDir("Bnd_Rt1")), "projector.exe tamblerun1.dll ~halvane.run");
    EXPECT_TRUE(MappingExists("_BND_RT1"));
    EXPECT_EQ(CloseThroughCloseBox(show, host), 0u);
    // The handle is released only after the show has ended, so the leftover directory and its file
    // are expected to remain untouched.
    CloseHandle(file);
    EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt");
    EXPECT_EQ(DirectoryListing(leftover), "held.txt");
}

// Each case ends before anything is shown: no hook library, a projector that exits at once with 3,
// or one that crashes at once. The program still exits with 0 and leaves no run directory or view.
TEST_F(Show, RunsThatEndBeforeTheShowLeaveNothing) {
    const struct {
        const char* Name;
        ShowOptions Options;
    } cases[] = {{"nolibrary", ShowOptions().WithoutHookLibrary()},
                 {"exitatonce", ShowOptions("", "exit 3\n")},
                 {"crashatonce", ShowOptions("", "crash\n")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const ShowProcess show(Pack(c.Name, c.Options));
        EXPECT_EQ(show.WaitForExit(kEndMs), 0u);
        EXPECT_EQ(DirectoryListing(base_), "") << "nothing runs from the run directory any more";
        EXPECT_FALSE(MappingExists("_BND_RT"));
    }
}

TEST_F(Show, ProjectorThatDiesDuringTheShowEndsIt) {
    // The script crashes the projector 1000 ms after it starts. The show must end by itself, with
    // exit code 0 and an empty base.
    const ShowProcess show(Pack("showcrash", ShowOptions("", "after 1000 crash\n")));
    const HWND host = show.WaitForHost(kStartMs);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(show.WaitForExit(kEndMs), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
}

// The projector's process may outlive its window by a while (Wine takes about 100 ms; this one takes seconds): the
// host leaves the screen with the window, and the run still ends with the process. Without a window manager each
// window's hiding takes Wine about 2 s, the movie's and then the host's.
TEST_F(Show, HostLeavesTheScreenWithTheMoviesWindow) {
    // "linger 9000" keeps the projector's process alive after its window has gone.
    const StartedShow show(Pack("linger", ShowOptions("", "linger 9000\n")));
    ASSERT_NE(show.Projector, nullptr);
    // The close is posted rather than done through CloseThroughCloseBox, because that helper waits
    // for the program to end. Here the host's hiding has to be checked while the program still
    // runs.
    PostMessageA(show.Host, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(show.Host); }, 6000));
    // Checked only after the host has been hidden, so this shows that the host does not wait for
    // the projector's process.
    EXPECT_FALSE(ProcessesNamed("projector.exe").empty()) << "the projector's process outlives its window";
    EXPECT_EQ(show.Process.WaitForExit(kEndMs), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, ProjectorWithoutAWindowIsEndedAndNothingIsLeft) {
    const ShowProcess show(Pack("shownowindow", ShowOptions("", "nowindow\n")));
    // The capture gives up after 11 seconds; the invisible projector would otherwise hold the run directory.
    EXPECT_EQ(show.WaitForExit(kEndMs), 0u);
    // Any projector still running is reported and then terminated, so it neither holds the base
    // directory nor shows up in later tests.
    const std::vector<DWORD> projectors = ProcessesNamed("projector.exe");
    EXPECT_TRUE(projectors.empty()) << projectors.size() << " projector(s) still running";
    TerminateProcesses(projectors);
    EXPECT_EQ(DirectoryListing(base_), "");
}

TEST_F(Show, CurrentDirChoosesWhereTheProjectorStarts) {
    // Flipping the lowest bit of the last byte gives a copy of the same size that differs in
    // content, which must not be taken for the packaged projector.
    const std::string projector = FileBesideProgram("standin-projector.exe");
    std::string changed = projector;
    changed.back() = static_cast<char>(changed.back() ^ 1);
    const struct {
        const char* Name;
        ShowOptions Options;
        std::string CopyBesideProgram; // written as projector.exe beside the packaged program, when not empty
        bool StartsInOwnDir;
        bool StartsTheCopy;
    } cases[] = {
        {"rootonly", ShowOptions("CurrentDir=0\n"), "", true, false},
        {"withfolder", ShowOptions("CurrentDir=0\n").With({"readme.txt", "x", "."}), "", false, false},
        {"samecopy", ShowOptions("CurrentDir=2\n"), projector, true, true},
        {"othercopy", ShowOptions("CurrentDir=2\n"), changed, true, false},
        {"rundir", ShowOptions("CurrentDir=1\n"), projector, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string program = Pack(c.Name, c.Options);
        const std::string copy = dir_.File("projector.exe");
        // Removed each round, so a copy written for one case never reaches the next.
        DeleteFileA(copy.c_str());
        if (!c.CopyBesideProgram.empty()) {
            HANDLE file = CreateFileA(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(file, c.CopyBesideProgram.data(), static_cast<DWORD>(c.CopyBesideProgram.size()), &written,
                      nullptr);
            CloseHandle(file);
        }
        const ShowProcess show(program);
        const HWND host = show.WaitForHost(kStartMs);
        ASSERT_NE(host, nullptr);
        const HWND window = show.WaitForProjector(host, kStartMs);
        ASSERT_NE(window, nullptr);
        {
            const MappingView mapping("_BND_RT");
            ASSERT_TRUE(mapping.IsOpen());
            // InitialDir is the directory the projector started in, read back from the shared
            // view.
            EXPECT_EQ(LoadMappingString(mapping->InitialDir), c.StartsInOwnDir ? dir_.Path() : RunDir());
        }
        // Compared case-insensitively, since the same path may come back with different letter
        // case.
        EXPECT_EQ(lstrcmpiA(WindowProgramPath(window).c_str(),
                            (c.StartsTheCopy ? copy : RunDir() + "\\projector.exe").c_str()),
                  0)
            << WindowProgramPath(window);
        EXPECT_EQ(CloseThroughCloseBox(show, host), 0u);
        EXPECT_EQ(DirectoryListing(base_), "");
    }
}

// A movie may write the temporary-directory preference (a movie's value holds no backslash: the command splits at the
// last one). Only a plain local directory is taken from it: a share, a relative path or a device path sends the next
// run to the system's temporary directory.
TEST_F(Show, TemporaryDirectoryPreferenceThatIsNotALocalPathFallsBackToTheSystemsOwn) {
    char systemTemp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(sizeof systemTemp, systemTemp), 0u);
    const struct {
        const char* Name;
        const char* Preference;
    } cases[] = {{"tempshare", "//server/share/temp"}, {"temprelative", "shows"}, {"tempdevice", "//?/C:/temp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // 300 ms after starting, the projector sends its host a text that asks for the
        // temporary-directory preference to be written under this case's own section. At 1500 ms
        // it exits with 0.
        const std::string write =
            std::string("after 300 settext qcommand:writereg:HKEY_CURRENT_USER\\Software\\Halvane\\") + c.Name +
            "\\Tamble Temp Directory=" + c.Preference + "\nafter 1500 exit 0\n";
        const std::string program = Pack(c.Name, ShowOptions("CurrentDir=1\n", write));
        {
            // The first run is destroyed before the next one starts, so the preference is read
            // only by a fresh run.
            const ShowProcess first(program);
            EXPECT_EQ(first.WaitForExit(kEndMs), 0u);
        }
        char written[MAX_PATH] = {};
        DWORD size = sizeof written;
        EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, (std::string("Software\\Halvane\\") + c.Name).c_str(),
                               "Tamble Temp Directory", RRF_RT_REG_SZ, nullptr, written, &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(written, c.Preference) << "the movie wrote the preference";
        const StartedShow next(program);
        ASSERT_NE(next.Projector, nullptr);
        // Directly under the system's path: the test's own base lies below it too.
        const std::string projector = WindowProgramPath(next.Projector);
        const std::string expected = std::string(systemTemp) + "Bnd_Rt";
        // Only the start of the path is compared. With a system path "C:\Temp\", the expected
        // prefix is "C:\Temp\Bnd_Rt", which also matches a numbered directory such as
        // "C:\Temp\Bnd_Rt1".
        EXPECT_EQ(_strnicmp(projector.c_str(), expected.c_str(), expected.size()), 0) << projector;
        EXPECT_EQ(CloseThroughCloseBox(next.Process, next.Host), 0u);
        // The projector's program file is gone once the run has ended, so the fallback directory
        // was cleaned up as well.
        EXPECT_FALSE(PathExists(projector));
    }
}

} // namespace
