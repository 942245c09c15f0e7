// Installation of satellite tools on real files under Wine: from a packed session through the routing to the
// clean-up, and the rules for the settings file's first line and the satellite marker on hand-made tool folders.
#include "SessionWriter.h"
#include "TempDir.h"
#include "app/Main.h"
#include "base/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using ::testing::ElementsAre;

// Any attributes count, so directories exist here too.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A missing file leaves the stream failed and gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& data) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before it is checked.
    std::ofstream(path, std::ios::binary) << data;
    ASSERT_TRUE(Exists(path)) << path;
}

class SatelliteTools : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends in a backslash because paths are built by plain concatenation, such as run_ + name.
        run_ = dir_.File("run") + "\\";
        ASSERT_TRUE(CreateDirectoryA(run_.c_str(), nullptr));
        host_.Appender = std::make_unique<TVexExeAppender>();
        host_.Appender->DestDir = run_;
    }

    // A tool folder as the routing leaves it: listed, made, and holding its settings file.
    void AddToolFolder(const std::string& name, const std::string& settings) {
        ASSERT_TRUE(CreateDirectoryA((run_ + name).c_str(), nullptr));
        // Both the folder and its settings file go in the list, in the pairs the expectations
        // below look for.
        host_.ToolIniFiles.push_back(run_ + name + "\\");
        host_.ToolIniFiles.push_back(run_ + name + "\\qtools.ini");
        Write(run_ + name + "\\qtools.ini", settings);
    }
    void AddSatellite(const std::string& name, const std::string& folder) {
        // Each satellite's content is its own name, so a copy shows which source it came from.
        Write(run_ + name, name);
        host_.SatelliteFiles.push_back({run_ + name, folder});
    }

    TempDir dir_;
    std::string run_;
    TfrmMain host_;
};

TEST_F(SatelliteTools, ToolsOfAPackedSessionAreInstalledAndEveryCopyIsCleanedUp) {
    host_.Appender->UseOwnExecutable = false;
    host_.Appender->SourceFile = dir_.File("packed.bin");
    // Extraction is routed through the host's handler, which places each "name.qtools.ini" entry
    // in a folder of that name, as the expected list shows.
    host_.Appender->OnExtractFile = [this](TVexExeAppender& sender, std::string& name, std::string& directory,
                                           bool& skip) { host_.OnExtractEntry(sender, name, directory, skip); };
    struct Entry {
        const char* Name;
        const char* Folder;
        const char* Data;
    };
    const Entry entries[] = {
        {"viewer.qtools.ini", "", "[View]\r\nPath=x\r\n"},
        {"other.qtools.ini", "", "[View]\n"}, // the same tool in a second folder
        {"plain.qtools.ini", "", "View\r\n"},
        {"QVIEW.EXE", "QTOOL.EXES", "tool"},
        {"skin.dat", "QTOOL.SATELLITE:QVIEW.EXE", "skin"},
        {"lower.dat", "QTOOL.SATELLITE:qview.exe", "lower"},
        {"ghost.dat", "QTOOL.SATELLITE:QGHOST.EXE", "ghost"},
    };
    std::FILE* out = std::fopen(host_.Appender->SourceFile.c_str(), "w+b");
    ASSERT_NE(out, nullptr);
    SessionWriter writer(out);
    for (const Entry& e : entries)
        writer.AddEntry(e.Name, e.Folder, 0x01D0000000000000ULL, e.Data);
    writer.Finish("Session1");
    std::fclose(out);
    // Extract writes into DestDir, the run directory.
    host_.Appender->Extract("Session1");

    host_.InstallSatelliteTools();

    // The tool is listed as QView.EXE but read as qview.exe; Windows file names ignore case.
    for (const std::string folder : {"viewer\\", "other\\"}) {
        EXPECT_EQ(Read(run_ + folder + "qview.exe"), "tool") << folder;
        EXPECT_EQ(Read(run_ + folder + "skin.dat"), "skin") << folder;
    }
    // Folders are visited last first; within one, the tool comes before its satellite files.
    EXPECT_THAT(host_.ToolIniFiles,
                ElementsAre(run_ + "viewer\\", run_ + "viewer\\qtools.ini", run_ + "other\\",
                            run_ + "other\\qtools.ini", run_ + "plain\\", run_ + "plain\\qtools.ini",
                            run_ + "other\\QView.EXE", run_ + "other\\skin.dat", run_ + "viewer\\QView.EXE",
                            run_ + "viewer\\skin.dat"));
    // The lower.dat tag is lower-cased, so it never equals the marker, and QGHOST.EXE names no
    // tool folder; neither is copied anywhere.
    for (const std::string folder : {"viewer\\", "other\\", "plain\\"}) {
        for (const std::string file : {"lower.dat", "ghost.dat"})
            EXPECT_FALSE(Exists(run_ + folder + file)) << folder + file;
    }
    // "View" on plain's first line has no brackets, so plain gets no tool.
    EXPECT_FALSE(Exists(run_ + "plain\\qview.exe"));

    host_.DeleteToolFiles();
    // DeleteToolFiles removes the tool folders and also the files extracted into the run
    // directory.
    for (const std::string left : {"viewer", "other", "plain", "qview.exe", "skin.dat", "lower.dat", "ghost.dat"})
        EXPECT_FALSE(Exists(run_ + left)) << left;
}

// Only a first line of more than two characters in brackets names a tool; its copy is recorded even when the tool
// is not there to copy.
TEST_F(SatelliteTools, FirstLineInBracketsNamesTheTool) {
    const struct {
        const char* Name;
        std::string Settings;
        const char* Exe; // nullptr: no tool
        bool InRoot;
    } cases[] = {
        {"bracketed, more lines", "[View]\r\nx=1\r\n", "QView.EXE", true},
        {"line feeds", "[View]\n[Other]\n", "QView.EXE", true},
        {"no line break", "[View]", "QView.EXE", true},
        {"one character", "[V]", "QV.EXE", true},
        {"blanks and case kept", "[my Tool]", "Qmy Tool.EXE", true},
        {"tool not in the run directory", "[Ghost]", "QGhost.EXE", false},
        {"empty brackets", "[]", nullptr, true},
        {"no closing bracket", "[View\r\n", nullptr, true},
        {"no opening bracket", "View]", nullptr, true},
        {"blank after the bracket", "[View] \r\n", nullptr, true},
        {"blank before the bracket", " [View]", nullptr, true},
        {"empty first line", "\r\n[View]\r\n", nullptr, true},
    };
    // Each case gets a fresh folder t1, t2 and so on, and the cleared list keeps earlier cases'
    // folders from being visited again.
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        host_.ToolIniFiles.clear();
        const std::string name = "t" + std::to_string(++number);
        const std::string folder = run_ + name + "\\";
        AddToolFolder(name, c.Settings);
        // When no tool is expected, QView.EXE is still written, so an empty result cannot come
        // from a missing file.
        const std::string exe = c.Exe ? c.Exe : "QView.EXE";
        if (c.InRoot)
            Write(run_ + exe, "tool " + exe);

        host_.InstallSatelliteTools();

        if (c.Exe) {
            // The tool name is "Q" plus the bracketed text plus ".EXE". For example, "[View]"
            // gives QView.EXE.
            EXPECT_THAT(host_.ToolIniFiles, ElementsAre(folder, folder + "qtools.ini", folder + c.Exe));
            EXPECT_EQ(Exists(folder + c.Exe), c.InRoot);
            if (c.InRoot) {
                EXPECT_EQ(Read(folder + c.Exe), "tool " + exe);
            }
        } else {
            EXPECT_THAT(host_.ToolIniFiles, ElementsAre(folder, folder + "qtools.ini"));
        }
    }
}

// The marker is the tool's executable name upper-cased; a tag must equal it exactly. A copy replaces a file of the
// same name in the tool folder.
TEST_F(SatelliteTools, SatelliteFilesTaggedWithTheUpperCasedToolNameAreCopiedInOrder) {
    // "[view]" gives the tool Qview.EXE and the marker QVIEW.EXE. b.dat differs in case, c.dat has
    // a trailing blank and d.dat lacks the extension, so none of the three match.
    AddToolFolder("t", "[view]\r\n");
    Write(run_ + "Qview.EXE", "tool");
    AddSatellite("a.dat", "QTOOL.SATELLITE:QVIEW.EXE");
    AddSatellite("b.dat", "QTOOL.SATELLITE:Qview.EXE");
    AddSatellite("c.dat", "QTOOL.SATELLITE:QVIEW.EXE ");
    AddSatellite("d.dat", "QTOOL.SATELLITE:QVIEW");
    AddSatellite("e.dat", "QTOOL.SATELLITE:QVIEW.EXE");
    // This stale copy checks that installing overwrites the existing file.
    Write(run_ + "t\\a.dat", "stale");

    host_.InstallSatelliteTools();

    const std::string t = run_ + "t\\";
    // a.dat comes before e.dat, the order in which the satellites were added.
    EXPECT_THAT(host_.ToolIniFiles, ElementsAre(t, t + "qtools.ini", t + "Qview.EXE", t + "a.dat", t + "e.dat"));
    EXPECT_EQ(Read(t + "a.dat"), "a.dat");
    EXPECT_EQ(Read(t + "e.dat"), "e.dat");
    for (const char* untagged : {"b.dat", "c.dat", "d.dat"})
        EXPECT_FALSE(Exists(t + untagged)) << untagged;
}

// Upper-casing follows the system's code page, not only ASCII.
TEST_F(SatelliteTools, MarkerIsUpperCasedByTheSystemLocale) {
    // The expectation relies on code page 1252 upper-casing byte 0xFC to 0xDC.
    if (GetACP() != 1252)
        GTEST_SKIP() << "needs code page 1252; this system uses " << GetACP();
    AddToolFolder("t", "[v\xFC]"); // u with diaeresis
    Write(run_ + "Qv\xFC.EXE", "tool");
    AddSatellite("a.dat", "QTOOL.SATELLITE:QV\xDC.EXE");

    host_.InstallSatelliteTools();

    EXPECT_EQ(Read(run_ + "t\\a.dat"), "a.dat");
}

TEST_F(SatelliteTools, UnreadableOrEmptySettingsFileEndsTheRun) {
    AddToolFolder("good", "[View]");
    AddToolFolder("empty", "");
    // The good folder comes first in the list, yet the empty file after it still ends the run.
    EXPECT_THROW(host_.InstallSatelliteTools(), Exception);

    // The list names a folder and settings file that were never made, so the read fails.
    host_.ToolIniFiles = {run_ + "gone\\", run_ + "gone\\qtools.ini"};
    EXPECT_THROW(host_.InstallSatelliteTools(), Exception);
}

} // namespace
