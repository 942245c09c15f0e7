// Packaged shows when things go wrong around them: a stub or projector killed mid-show, a file held open at the
// teardown, stubs started at once, a temporary directory that cannot hold a run, a program signed after packing,
// damaged and hostile sessions, and overlong texts. Each case names what the user gets.
#include "ArchiveBuilder.h"
#include "ShowFixture.h"

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <fstream>
#include <utility>

namespace {

constexpr char kRegistryTestKey[] = "Software\\HalvaneRobustTest";

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

DWORD ProjectorProcessOf(const StartedShow& show) {
    DWORD id = 0;
    GetWindowThreadProcessId(show.Projector, &id);
    return id;
}

struct Outcome {
    DWORD ExitCode = STILL_ACTIVE;
    bool Played = false; // the projector showed inside the host, and the test closed it
    std::string Caption; // of the message box it showed; empty for none
    std::string Text;
};

// Runs a packaged program to its end: the first message box it shows is read and dismissed, a show that plays is
// closed through its close box.
Outcome RunToEnd(const std::string& program) {
    Outcome outcome;
    const ShowProcess process(program);
    const DWORD start = GetTickCount();
    while (process.Started() && GetTickCount() - start < kEndMs) {
        if (process.WaitForExit(20) != STILL_ACTIVE)
            break;
        const HWND box = FindProcessWindow(process.Id(), "#32770");
        if (box && outcome.Caption.empty()) {
            char caption[256] = {}, text[4096] = {};
            GetWindowTextA(box, caption, sizeof caption);
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
            outcome.Caption = caption;
            outcome.Text = text;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        } else if (!outcome.Played) {
            const HWND host = FindProcessWindow(process.Id(), kHostClass);
            if (host && process.WaitForProjector(host, 0)) {
                outcome.Played = true;
                PostMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
        }
    }
    outcome.ExitCode = process.WaitForExit(5000);
    return outcome;
}

// What the user is told: the pump's error box, or the report of an error that left the program's set-up.
std::string RunError(const std::string& message) {
    return "Error: Exception occured: " + message;
}
std::string SetupError(const std::string& message) {
    return "Application Error: " + message;
}
// An expected text with "<program>" and "<run>" standing for the program's path and its run directory.
std::string Expand(std::string text, const std::string& program, const std::string& runDir) {
    for (const auto& [mark, path] : {std::pair<std::string, std::string>{"<program>", program}, {"<run>", runDir}})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + path.size()))
            text.replace(at, mark.size(), path);
    return text;
}
std::string Told(const Outcome& outcome) {
    if (outcome.Caption == "Application Error") {
        // "Exception <class> in module <name> at <address>.\n<message>."
        const size_t line = outcome.Text.find('\n');
        std::string message = line == std::string::npos ? outcome.Text : outcome.Text.substr(line + 1);
        if (!message.empty() && message.back() == '.')
            message.pop_back();
        return "Application Error: " + message;
    }
    return outcome.Caption.empty() ? std::string() : outcome.Caption + ": " + outcome.Text;
}

// Wine's recycle bin is the desktop's trash under XDG_DATA_HOME (or ~/.local/share), reached through drive Z:.
std::string TrashDirectory() {
    char value[1024] = {};
    std::string unixPath;
    DWORD length = GetEnvironmentVariableA("XDG_DATA_HOME", value, sizeof value);
    if (length > 0 && length < sizeof value) {
        unixPath = value;
    } else {
        length = GetEnvironmentVariableA("HOME", value, sizeof value);
        unixPath = std::string(value, length < sizeof value ? length : 0) + "/.local/share";
    }
    std::string path = "Z:" + unixPath + "/Trash";
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The recycled copies of a directory: names under the trash's "files", found by the original path that each
// ".trashinfo" records (a Unix path that ends in the directory's path below its drive).
std::vector<std::string> RecycledCopies(const std::string& directory) {
    std::string tail = directory.substr(2);
    for (char& c : tail)
        if (c == '\\')
            c = '/';
    std::vector<std::string> copies;
    const std::string info = TrashDirectory() + "\\info";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((info + "\\*.trashinfo").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return copies;
    do {
        std::ifstream in(info + "\\" + found.cFileName);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Path=", 0) == 0 && line.size() >= tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
                const std::string name = found.cFileName;
                copies.push_back(name.substr(0, name.size() - std::string(".trashinfo").size()));
            }
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return copies;
}

void EmptyRecycledCopies(const std::string& directory) {
    for (const std::string& name : RecycledCopies(directory)) {
        std::string files = TrashDirectory() + "\\files\\" + name;
        files.push_back('\0');
        SHFILEOPSTRUCTA operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = files.c_str();
        operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        // A copy that cannot go yet (Wine's desktop process keeps the hook library in it loaded) keeps its record:
        // the trash names each new copy after the records, and a name taken twice would fail to recycle.
        if (SHFileOperationA(&operation) == 0 && !PathExists(files.c_str()))
            DeleteFileA((TrashDirectory() + "\\info\\" + name + ".trashinfo").c_str());
    }
}

class Robustness : public Show {
protected:
    void TearDown() override {
        // A projector whose stub was killed, by the test or by a failed check, plays on; it would hold its files and
        // its hook libraries for the tests after this one.
        for (DWORD id : ProcessesNamed("projector.exe")) {
            HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
            char path[MAX_PATH] = {};
            if (process && GetModuleFileNameExA(process, nullptr, path, sizeof path) &&
                std::string(path).rfind(base_ + "\\", 0) == 0)
                TerminateProcesses({id});
            if (process)
                CloseHandle(process);
        }
        for (const char* name : {"Bnd_Rt", "Bnd_Rt1", "Bnd_Rt2"})
            EmptyRecycledCopies(RunDir(name));
    }

    static std::vector<TestEntry> ShowEntries(const std::string& settings = "") {
        return {{"show.ini", BytesOf("[Settings]\r\nPassword=0\r\n" + settings)},
                {"projector.exe", BytesOf(FileBesideProgram("standin-projector.exe"))},
                {"tamblerun.dll", BytesOf(FileBesideProgram("tamblerun.dll"))}};
    }

    // name.exe with the temporary-directory preference at base_, its bytes as the archive has them.
    std::string WriteProgram(const std::string& name, const Bytes& bytes) {
        const std::string program = dir_.File(name + ".exe");
        WriteBytes(program, bytes);
        prefs_.push_back(std::make_unique<PreferenceSection>(name));
        EXPECT_TRUE(prefs_.back()->Set("Tamble Temp Directory", base_));
        return program;
    }

    // The stub followed by a session crafted byte by byte, so entries can carry what the packer refuses.
    static ArchiveBuilder StubArchive() { return ArchiveBuilder(BytesOf(FileBesideProgram("halvane.exe"))); }
};

// Whether the file can be opened with nothing shared, as the start-up's in-use test opens it.
bool FileIsFree(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// (1) The stub is killed during the show: no teardown runs, so its run directory stays with the projector and the
// hook library in it, and nothing tells the projector to close (under Wine it keeps running, outside any host, until
// the user ends it). The next run reuses the directory once nothing in it is in use. Wine's desktop process, though,
// keeps every hook library that a global hook brought into it loaded for good, so there the killed run's library
// stays in use: the next run takes "Bnd_Rt1", cleans up after itself, and the killed run's directory remains as it
// was left.
TEST_F(Robustness, KilledStubLeavesItsRunDirectoryForTheNextRunToReuse) {
    const std::string program = Pack("killedstub", ShowOptions());
    {
        const StartedShow show(program);
        ASSERT_NE(show.Projector, nullptr);
        ASSERT_TRUE(WaitForReady());
        const DWORD projector = ProjectorProcessOf(show);
        ASSERT_TRUE(TerminateProcess(show.Process.Handle(), 9));
        ASSERT_EQ(show.Process.WaitForExit(5000), 9u);
        EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt");
        EXPECT_EQ(DirectoryListing(RunDir()), "projector.exe tamblerun0.dll");
        TerminateProcesses({projector}); // as the user ends an orphaned projector
    }
    ASSERT_TRUE(FileIsFree(RunDir() + "\\projector.exe"));
    const bool libraryFree = FileIsFree(RunDir() + "\\tamblerun0.dll");
    RecordProperty("KilledRunsLibrary", libraryFree ? "free" : "in use");

    const StartedShow again(program);
    ASSERT_NE(again.Projector, nullptr);
    if (libraryFree) {
        EXPECT_TRUE(WaitForReady()) << "the run talks on the first channel again";
        EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt") << "the leftover was reused, not skipped";
    } else {
        EXPECT_TRUE(WaitForReady("_BND_RT1"));
        EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt Bnd_Rt1");
    }
    EXPECT_EQ(CloseThroughCloseBox(again.Process, again.Host), 0u);
    EXPECT_EQ(DirectoryListing(base_), libraryFree ? "" : "Bnd_Rt");
    if (!libraryFree) {
        EXPECT_EQ(DirectoryListing(RunDir()), "projector.exe tamblerun0.dll") << "left alone while in use";
    }
    EXPECT_FALSE(MappingExists("_BND_RT"));
}

// (2) The projector is killed from outside once the show runs: the show ends as if it had been closed, the teardown
// runs and the user is left with nothing: no window, no run directory, no shared view, no presence atom.
TEST_F(Robustness, KilledProjectorEndsTheShowAndLeavesNothing) {
    const StartedShow show(Pack("killedprojector", ShowOptions()));
    ASSERT_NE(show.Projector, nullptr);
    ASSERT_TRUE(WaitForReady());
    TerminateProcesses({ProjectorProcessOf(show)});
    EXPECT_EQ(show.Process.WaitForExit(kEndMs), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
    EXPECT_FALSE(MappingExists("_BND_RT"));
    EXPECT_EQ(GlobalFindAtomA("aakq killedprojector.exe"), 0);
}

// (3) Another program holds a file of the run directory open, without delete sharing, when the show ends. Released
// while the teardown still tries to remove the directory, the file goes with it; still held after those tries, the
// whole directory goes to the recycle bin (Wine's is the desktop trash), the holder keeps reading its file there,
// and the temporary directory is clean for the next run.
TEST_F(Robustness, FileHeldOpenAtTheEndIsRemovedOnARetryOrRecycled) {
    const struct {
        const char* Name;
        bool ReleasedDuringTeardown;
    } cases[] = {{"heldbriefly", true}, {"heldthroughout", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const StartedShow show(Pack(c.Name, ShowOptions().With({"notes.txt", "kept notes", "."})));
        ASSERT_NE(show.Projector, nullptr);
        HANDLE held = CreateFileA((RunDir() + "\\notes.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);

        PostMessageA(show.Host, WM_SYSCOMMAND, SC_CLOSE, 0);
        if (c.ReleasedDuringTeardown) {
            // The view goes shortly before the files; the directory's removal then tries for about a second.
            EXPECT_TRUE(WaitUntil([] { return !MappingExists("_BND_RT"); }, kEndMs));
            Sleep(200);
            CloseHandle(held);
        }
        EXPECT_EQ(show.Process.WaitForExit(kEndMs), 0u);
        EXPECT_EQ(DirectoryListing(base_), "");

        std::string recycledNotes;
        for (const std::string& copy : RecycledCopies(RunDir()))
            recycledNotes +=
                DirectoryListing(TrashDirectory() + "\\files\\" + copy).find("notes.txt") != std::string::npos ? copy
                                                                                                               : "";
        if (c.ReleasedDuringTeardown) {
            EXPECT_EQ(recycledNotes, "") << "deleted on a retry, not recycled";
        } else {
            EXPECT_NE(recycledNotes, "") << "recycled with the held file in it";
            char text[32] = {};
            DWORD read = 0;
            EXPECT_TRUE(ReadFile(held, text, sizeof text - 1, &read, nullptr));
            EXPECT_STREQ(text, "kept notes");
            CloseHandle(held);
        }
        EmptyRecycledCopies(RunDir());
    }

    const StartedShow next(Pack("heldnext", ShowOptions()));
    ASSERT_NE(next.Projector, nullptr);
    EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt");
    EXPECT_EQ(CloseThroughCloseBox(next.Process, next.Host), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
}

// (4) Three stubs started at the same moment: the start-up mutex hands out "Bnd_Rt", "Bnd_Rt1" and "Bnd_Rt2" with
// their views "_BND_RT", "_BND_RT1" and "_BND_RT2", one each; all three play, and all three clean up.
TEST_F(Robustness, ThreeStubsStartedTogetherEachGetTheirOwnRun) {
    std::vector<std::string> programs;
    for (const char* name : {"triofirst", "triosecond", "triothird"})
        programs.push_back(Pack(name, ShowOptions()));
    std::vector<std::unique_ptr<ShowProcess>> shows;
    for (const std::string& program : programs)
        shows.push_back(std::make_unique<ShowProcess>(program));
    std::vector<HWND> hosts;
    for (const auto& show : shows) {
        hosts.push_back(show->WaitForHost(kStartMs));
        ASSERT_NE(hosts.back(), nullptr) << "exit " << show->WaitForExit(0) << ", " << DirectoryListing(base_);
        ASSERT_NE(show->WaitForProjector(hosts.back(), kStartMs), nullptr);
    }

    EXPECT_EQ(DirectoryListing(base_), "Bnd_Rt Bnd_Rt1 Bnd_Rt2");
    std::vector<HWND> hostsByRun;
    for (int index = 0; index < 3; ++index) {
        const std::string number = index == 0 ? "" : std::to_string(index);
        SCOPED_TRACE(index);
        EXPECT_EQ(DirectoryListing(RunDir(("Bnd_Rt" + number).c_str())),
                  "projector.exe tamblerun" + std::to_string(index) + ".dll ~halvane.run");
        const MappingView mapping("_BND_RT" + number);
        ASSERT_TRUE(mapping.IsOpen());
        EXPECT_TRUE(WaitUntil([&] { return mapping->ReadyAck == 1; }, 10000));
        hostsByRun.push_back(reinterpret_cast<HWND>(static_cast<uintptr_t>(mapping->HostWnd)));
    }
    EXPECT_TRUE(std::is_permutation(hostsByRun.begin(), hostsByRun.end(), hosts.begin()))
        << "each run's view names a different one of the three hosts";

    for (size_t i = 0; i < shows.size(); ++i)
        EXPECT_EQ(CloseThroughCloseBox(*shows[i], hosts[i]), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
    for (const char* suffix : {"_BND_RT", "_BND_RT1", "_BND_RT2"})
        EXPECT_FALSE(MappingExists(suffix)) << suffix;
}

// (5) A temporary-directory preference that cannot hold a run directory: a drive that does not exist, an existing
// file, a path past the system's length limit. The user gets "Can't create dir " with the directory in the error
// box, the program ends, and nothing is created anywhere. (The session has no settings file, so the settings pass
// writes nothing and the run itself meets the directory.)
TEST_F(Robustness, TemporaryDirectoryThatCannotHoldARunGivesCantCreateDir) {
    const std::string file = dir_.File("plain.txt");
    std::ofstream(file) << "a file";
    const std::string overlong = dir_.File(std::string(300, 'd'));
    const struct {
        const char* Name;
        std::string Preference;
    } cases[] = {{"nodrive", "Q:\\nowhere"}, {"onafile", file}, {"overlong", overlong}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string program = dir_.File(std::string(c.Name) + ".exe");
        PackageProgram("halvane.exe", program,
                       {{"Session1", {{"notes.txt", "notes"}, {"tamblerun.dll", FileBesideProgram("tamblerun.dll")}}}});
        PreferenceSection prefs(c.Name);
        ASSERT_TRUE(prefs.Set("Tamble Temp Directory", c.Preference));
        const Outcome outcome = RunToEnd(program);
        EXPECT_EQ(Told(outcome), RunError("Can't create dir " + c.Preference + "\\Bnd_Rt"));
        EXPECT_EQ(outcome.ExitCode, 0u);
        EXPECT_EQ(ReadWholeFile(file), "a file");
    }
    EXPECT_EQ(DirectoryListing(dir_.Path()), "base nodrive.exe onafile.exe overlong.exe plain.txt");
}

// (6) A packaged program signed after packing (osslsigncode with a throwaway certificate, made by the CTest fixture
// sign_packed_show.sh) still finds its session behind the stub and plays it.
TEST_F(Robustness, ProgramSignedAfterPackingStillPlays) {
    const std::string signedShow = ModuleDirectory() + "signed\\signedshow.exe";
    ASSERT_TRUE(PathExists(signedShow)) << "made by the CTest fixture show_tests.signed_show_fixture";
    const std::string program = dir_.File("signedshow.exe");
    ASSERT_TRUE(CopyFileA(signedShow.c_str(), program.c_str(), FALSE));
    const Bytes bytes = BytesOf(ReadWholeFile(program));
    // The certificate table that the security directory (data directory 4 of the PE32 header) names ends the file.
    const size_t security = GetU32(bytes, 0x3C) + 4 + 20 + 96 + 4 * 8;
    const uint32_t tableOffset = GetU32(bytes, security);
    const uint32_t tableSize = GetU32(bytes, security + 4);
    ASSERT_NE(tableOffset, 0u) << "the program carries a signature";
    EXPECT_EQ(tableOffset + tableSize, bytes.size());
    PreferenceSection prefs("signedshow");
    ASSERT_TRUE(prefs.Set("Tamble Temp Directory", base_));

    const StartedShow show(program);
    ASSERT_NE(show.Projector, nullptr);
    EXPECT_EQ(DirectoryListing(RunDir()), "projector.exe tamblerun0.dll ~halvane.run");
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
}

// (7) Damaged sessions. The settings pass reads every entry header, so a cut-off file or a changed header or trailer
// is reported before any window opens (the report of an error that left the program's set-up); a changed byte of
// compressed data is only met by the run's extraction (the pump's error box). Either way nothing that was extracted
// stays behind.
TEST_F(Robustness, DamagedSessionIsReportedAndLeavesNothingExtracted) {
    const struct {
        const char* Name;
        // Changes the packaged bytes; headers are the entries' header offsets, trailer the trailer's offset.
        void (*Damage)(Bytes& bytes, const std::vector<size_t>& headers, size_t trailer);
        std::string Message;
    } cases[] = {
        {"truncated", [](Bytes& b, const std::vector<size_t>&, size_t) { b.resize(b.size() - 1000); },
         SetupError("Session not found on extract from <program>")},
        {"trailerflip", [](Bytes& b, const std::vector<size_t>&, size_t t) { b[t + 90] ^= 0x01; },
         SetupError("Session not found on extract from <program>")},
        // The second entry: the settings file before it has already been extracted into the temporary directory.
        {"headerflip", [](Bytes& b, const std::vector<size_t>& h, size_t) { b[h[1] + 4 + 3] ^= 0x20; },
         SetupError("File prefix format error on extract from <program>")},
        // The last byte of the last entry's zlib stream: its Adler-32 check no longer matches.
        {"dataflip", [](Bytes& b, const std::vector<size_t>&, size_t t) { b[t - 1] ^= 0x01; },
         RunError("incorrect data check")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ArchiveBuilder archive = StubArchive();
        archive.BeginSession();
        std::vector<size_t> headers;
        for (const TestEntry& entry : ShowEntries())
            headers.push_back(archive.AddEntry(entry));
        headers.push_back(archive.AddEntry({"movie.dat", SampleContent(20000), "."}));
        const size_t trailer = archive.EndSession("Session1");
        c.Damage(archive.Data(), headers, trailer);
        const std::string program = WriteProgram(c.Name, archive.Data());

        const Outcome outcome = RunToEnd(program);
        EXPECT_EQ(Told(outcome), Expand(c.Message, program, RunDir()));
        // After the pump's error box the pass ends normally; the set-up report ends the process with 1.
        EXPECT_EQ(outcome.ExitCode, c.Message.rfind("Error:", 0) == 0 ? 0u : 1u);
        EXPECT_FALSE(outcome.Played);
        EXPECT_EQ(DirectoryListing(base_), "");
    }
}

// (8) Hostile entries. A file name is taken only as a plain name: one with a directory, a drive or a stream in it is
// a damaged header. A folder may not lead out of the run directory, nor may a tool settings file's name or the tool
// it names. Names the system cannot create end the run with "Cannot create file ". Whatever happens, nothing is
// written outside the run directory, and nothing stays behind.
TEST_F(Robustness, HostileEntryNamesNeverReachOutsideTheRunDirectory) {
    const std::string longName(255, 'n');
    const std::string longFolder(255, 'f');
    const struct {
        const char* Name;
        TestEntry Entry;
        std::string Told;
        bool Plays;
    } cases[] = {
        {"parentname",
         {"..\\evil.txt", BytesOf("x")},
         SetupError("File prefix format error on extract from <program>"),
         false},
        {"streamname",
         {"notes.txt:evil", BytesOf("x")},
         SetupError("File prefix format error on extract from <program>"),
         false},
        {"parentfolder",
         {"evil.txt", BytesOf("x"), "..\\..\\escape"},
         RunError("Unsafe folder in session: ..\\..\\escape"),
         false},
        {"drivefolder",
         {"evil.txt", BytesOf("x"), "C:\\escape"},
         RunError("Unsafe folder in session: C:\\escape"),
         false},
        {"dottool", {"...qtools.ini", BytesOf("[evil]\r\n")}, RunError("Unsafe folder in session: .."), false},
        {"pathtool", {"viewer.qtools.ini", BytesOf("[..\\..\\..\\..\\evil]\r\n")}, "", true},
        {"longname", {longName, BytesOf("x"), "."}, RunError("Cannot create file <run>\\" + longName), false},
        {"longfolder",
         {"a.txt", BytesOf("x"), longFolder},
         RunError("Cannot create file <run>\\" + longFolder + "\\a.txt"),
         false},
    };
    // What a path through the tool could reach: the temporary directory and the directory above it.
    const std::string outsideFiles[] = {base_ + "\\qtools.ini", base_ + "\\evil.EXE", dir_.File("evil.EXE")};
    for (const std::string& path : outsideFiles)
        std::ofstream(path) << "not the run's";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TestEntry> entries = ShowEntries();
        entries.push_back(c.Entry);
        ArchiveBuilder archive = StubArchive();
        archive.AddSession("Session1", entries);
        const std::string program = WriteProgram(c.Name, archive.Data());

        const Outcome outcome = RunToEnd(program);
        EXPECT_EQ(Told(outcome), Expand(c.Told, program, RunDir()));
        EXPECT_EQ(outcome.Played, c.Plays);
        EXPECT_EQ(DirectoryListing(base_), "evil.EXE qtools.ini");
        for (const std::string& path : outsideFiles)
            EXPECT_EQ(ReadWholeFile(path), "not the run's") << path;
    }
    EXPECT_EQ(DirectoryListing(dir_.Path()), "base dottool.exe drivefolder.exe evil.EXE longfolder.exe longname.exe "
                                             "parentfolder.exe parentname.exe pathtool.exe streamname.exe");
}

// (9) Overlong texts: a screen name and a pre-show launch of tens of kilobytes in the settings file, browser names
// past the view's 255 characters in the registry, and window texts and commands of tens of kilobytes sent to the
// host. Nothing crashes: the title takes the whole text, the view's strings are cut to 255 characters, commands
// are carried out or dropped whole, and the show goes on until the user closes it.
TEST_F(Robustness, OverlongSettingsAndTextsAreTakenWholeOrCutAsTheirPlaceAllows) {
    // The browser's names come from the classes root (under Wine the machine's classes only, and without any type for
    // HTML files), pointed for this test at a type whose names are longer than the view's fields.
    struct ClassesOverride {
        ClassesOverride() {
            for (const char* extension : {".htm", ".html"})
                SetDefault(extension, "HalvaneRobustPage");
            SetDefault("HalvaneRobustPage\\shell\\open\\command", std::string(400, 'c'));
            SetDefault("HalvaneRobustPage\\shell\\open\\ddeexec\\Application", std::string(300, 'A'));
            SetDefault("HalvaneRobustPage\\shell\\open\\ddeexec\\Topic", std::string(300, 'T'));
        }
        ~ClassesOverride() {
            for (const char* key :
                 {".htm", ".html", "HalvaneRobustPage\\shell\\open\\command",
                  "HalvaneRobustPage\\shell\\open\\ddeexec\\Application",
                  "HalvaneRobustPage\\shell\\open\\ddeexec\\Topic", "HalvaneRobustPage\\shell\\open\\ddeexec",
                  "HalvaneRobustPage\\shell\\open", "HalvaneRobustPage\\shell", "HalvaneRobustPage"})
                RegDeleteKeyA(HKEY_CLASSES_ROOT, key);
        }
        static void SetDefault(const std::string& key, const std::string& value) {
            HKEY handle = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                                      nullptr),
                      ERROR_SUCCESS);
            RegSetValueExA(handle, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
            RegCloseKey(handle);
        }
    };
    for (const char* extension : {".htm", ".html"}) {
        HKEY existing = nullptr;
        ASSERT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, extension, 0, KEY_READ, &existing), ERROR_SUCCESS)
            << "an association of the machine would be overwritten";
    }
    const ClassesOverride classes;
    struct TestKey {
        ~TestKey() {
            RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kRegistryTestKey) + "\\Movie").c_str());
            RegDeleteKeyA(HKEY_CURRENT_USER, kRegistryTestKey);
        }
    } testKey;

    const std::string screenName(20000, 'S');
    const std::string settings = "Tamble Screen Name=" + screenName + "\r\nUnknown=" + std::string(100000, 'u') +
                                 "\r\n[EngineCommands]\r\nBeforeShow=absent.exe " + std::string(40000, 'p') + "\r\n";
    const StartedShow show(Pack("overlong", ShowOptions(settings)));
    ASSERT_NE(show.Projector, nullptr);
    EXPECT_EQ(GetWindowTextLengthA(show.Host), 20000);
    EXPECT_EQ(GetWindowTextLengthA(show.Projector), 20000);
    {
        const MappingView mapping("_BND_RT");
        ASSERT_TRUE(mapping.IsOpen());
        EXPECT_EQ(LoadMappingString(mapping->BrowserCommand), std::string(255, 'c'));
        EXPECT_EQ(LoadMappingString(mapping->DdeApplication), std::string(255, 'A'));
        EXPECT_EQ(LoadMappingString(mapping->DdeTopic), std::string(255, 'T'));
    }

    // Sent as the projector's side sends them: each answer is the host's.
    const auto send = [&](WPARAM channel, const std::string& text) {
        DWORD_PTR answer = 0;
        EXPECT_NE(SendMessageTimeoutA(show.Host, WM_SETTEXT, channel, reinterpret_cast<LPARAM>(text.c_str()),
                                      SMTO_ABORTIFHUNG, 10000, &answer),
                  0)
            << "the host answered";
        return answer;
    };
    const std::string caption(65000, 'C');
    send(0, caption);
    EXPECT_EQ(GetWindowTextLengthA(show.Host), 65000) << "a plain text becomes the whole caption";

    const std::string path = std::string(kRegistryTestKey) + "\\Movie";
    const std::string value(50000, 'v');
    const struct {
        const char* What;
        std::string Text;
    } commands[] = {
        {"unknown command", "qcommandw:" + std::string(60000, 'x')},
        {"long write", "qcommandw:writereg:" + path + "\\Big=" + value},
        {"key name past the registry's limit", "qcommandw:writereg:" + path + "\\" + std::string(300, 'k') + "\\V=x"},
        {"long read", "qcommandw:readreg:" + path + "\\Big=none"},
        {"browser request",
         "dde:" + std::string(255, 'A') + ":" + std::string(255, 'T') + ":" + std::string(60000, 'r')},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.What);
        EXPECT_EQ(send(0, command.Text), 1u) << "taken by the host";
        EXPECT_EQ(GetWindowTextLengthA(show.Host), 65000) << "the caption did not change";
    }
    char stored[60000] = {};
    DWORD size = sizeof stored;
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, path.c_str(), "Big", RRF_RT_REG_SZ, nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(stored), value);
    HKEY tooLong = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (path + "\\" + std::string(300, 'k')).c_str(), 0, KEY_READ, &tooLong),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadWholeFile(RunDir() + "\\ReadReg.txt"), "RegFound=value&RegValue=" + value);

    // On any other channel a "dde:" text is only a caption.
    const std::string request =
        "dde:" + std::string(255, 'A') + ":" + std::string(255, 'T') + ":" + std::string(30000, 'r');
    send(2, request);
    EXPECT_EQ(GetWindowTextLengthA(show.Host), static_cast<int>(request.size()));

    EXPECT_EQ(show.Process.WaitForExit(0), static_cast<DWORD>(STILL_ACTIVE)) << "the show goes on";
    EXPECT_EQ(CloseThroughCloseBox(show.Process, show.Host), 0u);
    EXPECT_EQ(DirectoryListing(base_), "");
}

} // namespace
