// Routing of a session's entries by the host's extraction callback, on sessions written by the packing code and
// extracted to real files: what is written where, under which name, and what the run records.
#include "SessionWriter.h"
#include "TempDir.h"
#include "app/Main.h"
#include "base/Error.h"
#include "base/Path.h"
#include "run/Run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One entry to pack. Data left empty makes Pack store the name as the content, so a file read back
// shows which entry wrote it.
struct Entry {
    Entry(std::string name, std::string folder, std::string data = "")
        : Name(std::move(name)), Folder(std::move(folder)), Data(std::move(data)) {}
    std::string Name;
    std::string Folder;
    std::string Data; // the name when empty
};

// Any attribute answer counts, so this is true for directories too.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ExtractRouting : public ::testing::Test {
protected:
    // The run directory ends in a backslash because the tests build paths by plain concatenation.
    // The appender reads packed.bin rather than its own executable and hands every entry to the
    // host's OnExtractEntry, so the routing under test is the host's.
    void SetUp() override {
        run_ = dir_.File("run") + "\\";
        ASSERT_TRUE(CreateDirectoryA(run_.c_str(), nullptr));
        host_.Appender = std::make_unique<TVexExeAppender>();
        host_.Appender->UseOwnExecutable = false;
        host_.Appender->SourceFile = dir_.File("packed.bin");
        host_.Appender->DestDir = run_;
        host_.Appender->OnExtractFile = [this](TVexExeAppender& sender, std::string& name, std::string& directory,
                                               bool& skip) { host_.OnExtractEntry(sender, name, directory, skip); };
    }

    // Each call reopens packed.bin with "w+b", so a loop that packs again replaces the earlier
    // session. The session follows four leading bytes, so it does not start at offset zero. Every
    // entry gets one fixed time stamp, and Finish names the session that Extract asks for.
    void Pack(const std::vector<Entry>& entries) {
        std::FILE* out = std::fopen(host_.Appender->SourceFile.c_str(), "w+b");
        ASSERT_NE(out, nullptr);
        std::fwrite("stub", 1, 4, out);
        SessionWriter writer(out);
        for (const Entry& e : entries)
            writer.AddEntry(e.Name, e.Folder, 0x01D0000000000000ULL, e.Data.empty() ? e.Name : e.Data);
        writer.Finish("Session1");
        std::fclose(out);
    }

    void Extract() { host_.Appender->Extract("Session1"); }

    TempDir dir_;
    std::string run_;
    TfrmMain host_;
};

// Files land under lower-cased names. A tool settings file "Foo.qtools.ini" becomes
// "foo\qtools.ini". The settings file and the satellite's ".ini" are not written. Both root
// executables are written, but only movie.exe is recorded as the projector.
TEST_F(ExtractRouting, FullExtractionPlacesEveryKindOfEntryAndRecordsIt) {
    Pack({{"Notes.TXT", ""},
          {"data.ini", "levels"},
          {"map.dat", "LEVELS"},
          {"deep.dat", "a\\b\\c"},
          {"readme.txt", "."},
          {"Foo.qtools.ini", ""},
          {"show.ini", ""},
          {"tool.ini", "QTOOL.SATELLITE:QVIEW.EXE"},
          {"qview.exe", "QTOOL.SATELLITE:QVIEW.EXE"},
          {"First.exe", ""},
          {"Movie.EXE", ""},
          {"tamblerun.dll", ""},
          {"theme.mid", ""}});
    Extract();

    EXPECT_EQ(Read(run_ + "notes.txt"), "Notes.TXT");
    EXPECT_EQ(Read(run_ + "levels\\data.ini"), "data.ini");
    EXPECT_EQ(Read(run_ + "levels\\map.dat"), "map.dat");
    EXPECT_EQ(Read(run_ + "a\\b\\c\\deep.dat"), "deep.dat");
    EXPECT_EQ(Read(run_ + "readme.txt"), "readme.txt");
    EXPECT_EQ(Read(run_ + "foo\\qtools.ini"), "Foo.qtools.ini");
    EXPECT_FALSE(Exists(run_ + "show.ini"));
    EXPECT_FALSE(Exists(run_ + "tool.ini"));
    EXPECT_EQ(Read(run_ + "qview.exe"), "qview.exe");
    EXPECT_EQ(Read(run_ + "first.exe"), "First.exe"); // left for the run directory's removal
    EXPECT_EQ(Read(run_ + "movie.exe"), "Movie.EXE");
    // The hook library gets the run index appended, here 0 by default, so "tamblerun.dll" becomes
    // "tamblerun0.dll".
    EXPECT_EQ(Read(run_ + "tamblerun0.dll"), "tamblerun.dll");
    EXPECT_EQ(Read(run_ + "theme.mid"), "theme.mid");

    // Only plain and folder entries are recorded, in packing order, and with the folder spelled as
    // the entry gives it. Settings, tool, satellite, projector, hook and MIDI entries are left
    // out.
    EXPECT_THAT(host_.ExtractedFiles,
                ElementsAre(run_ + "notes.txt", run_ + "levels\\data.ini", run_ + "LEVELS\\map.dat",
                            run_ + "a\\b\\c\\deep.dat", run_ + "readme.txt"));
    // "LEVELS" names the directory that "levels" created.
    EXPECT_THAT(host_.CreatedSubdirs, ElementsAre("levels", "a\\b\\c"));
    // The tool's directory is recorded first and its file after it.
    EXPECT_THAT(host_.ToolIniFiles, ElementsAre(run_ + "foo\\", run_ + "foo\\qtools.ini"));
    ASSERT_EQ(host_.SatelliteFiles.size(), 1u);
    EXPECT_EQ(host_.SatelliteFiles[0].Path, run_ + "qview.exe");
    EXPECT_EQ(host_.SatelliteFiles[0].Folder, "QTOOL.SATELLITE:QVIEW.EXE");
    EXPECT_EQ(host_.ProjectorEntryName, "movie.exe");
    EXPECT_EQ(host_.ProjectorFile, "movie.exe");
    EXPECT_EQ(host_.HookLibraryPath, "tamblerun0.dll");
    EXPECT_EQ(host_.MidiFile, "theme.mid");
    // A settings file in the session is not taken up by the full extraction.
    EXPECT_EQ(host_.SettingsFile, "");
}

// Muting is checked against the lower-cased name, so "intro.RMI" is held back as well.
TEST_F(ExtractRouting, MidiIsNotWrittenWhileMuted) {
    Pack({{"theme.mid", ""}, {"intro.RMI", ""}});
    host_.Midi.Value = true;
    Extract();
    EXPECT_FALSE(Exists(run_ + "theme.mid"));
    EXPECT_FALSE(Exists(run_ + "intro.rmi"));
    EXPECT_EQ(host_.MidiFile, "");
}

// In the settings pass ".ini" entries from any folder go flat into the per-process directory.
// Nothing else is written, not even the tool's settings file. SettingsFile ends on the later
// entry, second.ini.
TEST_F(ExtractRouting, SettingsPassWritesOnlySettingsFilesAndTheLastOneWins) {
    Pack({{"first.ini", ""}, {"movie.exe", ""}, {"tool.qtools.ini", ""}, {"second.ini", "sub"}, {"a.txt", "sub"}});
    host_.SettingsPass = true;
    Extract();
    // Into a directory of this process's own, so that two copies of one program never share the file.
    const std::string own = run_ + "Bnd_Ini" + std::to_string(GetCurrentProcessId()) + "\\";
    EXPECT_EQ(host_.SettingsDir, own);
    EXPECT_TRUE(Exists(own + "first.ini"));
    EXPECT_TRUE(Exists(own + "second.ini")); // a folder does not matter here
    EXPECT_FALSE(Exists(run_ + "first.ini"));
    EXPECT_FALSE(Exists(run_ + "movie.exe"));
    EXPECT_FALSE(Exists(run_ + "tool"));
    EXPECT_FALSE(Exists(run_ + "sub"));
    EXPECT_EQ(host_.SettingsFile, "second.ini");
    EXPECT_THAT(host_.ExtractedFiles, IsEmpty());
}

// The fixture is reused across rows, and HasFolderEntries is reset before each one because the
// scan only ever sets it. A folder of "." and a "QTOOL." folder both count as folders.
TEST_F(ExtractRouting, ScanSkipsEverythingAndNotesFolders) {
    const struct {
        std::vector<Entry> Entries;
        bool HasFolders;
    } cases[] = {
        {{{"movie.exe", ""}, {"a.txt", ""}}, false},
        {{{"movie.exe", ""}, {"a.txt", "."}}, true},
        {{{"qview.exe", "QTOOL.X"}}, true},
    };
    for (const auto& c : cases) {
        host_.HasFolderEntries = false;
        host_.SkipAllEntries = true;
        Pack(c.Entries);
        Extract();
        EXPECT_EQ(host_.HasFolderEntries, c.HasFolders);
        EXPECT_FALSE(Exists(run_ + "movie.exe"));
        EXPECT_FALSE(Exists(run_ + "a.txt"));
        EXPECT_FALSE(Exists(run_ + "qview.exe"));
    }
}

// The leftover movie.exe can be deleted and is replaced. tamblerun2.dll is held with share mode 0,
// so with RunIndex 2 the search passes it over and the library lands at tamblerun3.dll. The handle
// is kept until after Extract.
TEST_F(ExtractRouting, ProjectorAndHookLibraryTakeTheFirstFreeOrDeletableName) {
    // A leftover that can be deleted is replaced; one held open is passed over.
    { std::ofstream(run_ + "movie.exe") << "old"; }
    { std::ofstream(run_ + "tamblerun2.dll") << "old"; }
    HANDLE held = CreateFileA((run_ + "tamblerun2.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    host_.RunIndex = 2;
    Pack({{"Movie.exe", "", "new movie"}, {"TambleRun.DLL", "", "new library"}});
    Extract();
    CloseHandle(held);
    EXPECT_EQ(host_.ProjectorFile, "movie.exe");
    EXPECT_EQ(Read(run_ + "movie.exe"), "new movie");
    EXPECT_EQ(host_.HookLibraryPath, "tamblerun3.dll");
    EXPECT_EQ(Read(run_ + "tamblerun3.dll"), "new library");
    EXPECT_EQ(Read(run_ + "tamblerun2.dll"), "old");
}

// Parent references, drive and rooted paths, either slash, a trailing space after "..", and a
// colon all raise the same message naming the folder. No subdirectory is recorded and nothing
// appears outside the run directory.
TEST_F(ExtractRouting, UnsafeFoldersEndTheExtractionBeforeAnythingIsCreated) {
    for (const std::string folder :
         {"..", "..\\escaped", "sub\\..\\..\\escaped", "C:\\escaped", "\\escaped", "/escaped", ".. \\escaped", "a:b"}) {
        SCOPED_TRACE(folder);
        Pack({{"evil.txt", folder}});
        try {
            Extract();
            ADD_FAILURE() << "extracted";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Unsafe folder in session: " + folder);
        }
        EXPECT_FALSE(Exists(dir_.File("escaped")));
        EXPECT_FALSE(Exists(dir_.File("evil.txt")));
        EXPECT_THAT(host_.CreatedSubdirs, IsEmpty());
    }
}

TEST(PathHelpers, AppendBackslashAndCreateDirectoryPath) {
    // An empty path stays empty and a path that already ends in a backslash is not given a second
    // one.
    EXPECT_EQ(AppendBackslash(""), "");
    EXPECT_EQ(AppendBackslash("C:\\a"), "C:\\a\\");
    EXPECT_EQ(AppendBackslash("C:\\a\\"), "C:\\a\\");

    TempDir dir;
    // All three levels are created at once, and a trailing backslash is accepted.
    CreateDirectoryPath(dir.File("x") + "\\y\\z\\");
    const DWORD attributes = GetFileAttributesA((dir.File("x") + "\\y\\z").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    CreateDirectoryPath(dir.File("x")); // already there: nothing happens
    CreateDirectoryPath("C:");          // too short to be a directory of its own
}

} // namespace
