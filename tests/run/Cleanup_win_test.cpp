// Clean-up of tool folders and created sub-directories, and the in-use test of a tree, on real files under Wine with
// files held open the way a still-running program holds them.
#include "DirectoryLink.h"
#include "TempDir.h"
#include "app/Main.h"
#include "run/Cleanup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Touch(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, "data", 4, &written, nullptr);
    CloseHandle(file);
}

void MakeDir(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

// Holds a file open for reading, by default with no sharing, as a running tool holds its executable.
class Lock {
public:
    explicit Lock(const std::string& path, DWORD share = 0)
        : handle_(
              CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Lock() { Release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release() {
        if (Held())
            CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

class Cleanup : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = dir_.File("run") + "\\";
        MakeDir(run_);
        host_.Appender = std::make_unique<TVexExeAppender>();
        host_.Appender->DestDir = run_;
    }

    // A tool directory as the routing and the satellite installation leave it: the directory, its settings file,
    // and a copied executable and satellite file appended later; the originals sit in the run directory's root.
    void AddTool(const std::string& name) {
        const std::string tool = run_ + name + "\\";
        MakeDir(tool);
        host_.ToolIniFiles.push_back(tool);
        host_.ToolIniFiles.push_back(tool + "qtools.ini");
        Touch(tool + "qtools.ini");
        for (const std::string& file : {name + ".exe", name + ".dat"}) {
            Touch(run_ + file);
            host_.SatelliteFiles.push_back({run_ + file, "QTOOL." + name});
        }
    }
    void AddCopies(const std::string& name) {
        for (const std::string& file : {name + ".exe", name + ".dat"}) {
            Touch(run_ + name + "\\" + file);
            host_.ToolIniFiles.push_back(run_ + name + "\\" + file);
        }
    }

    TempDir dir_;
    std::string run_;
    TfrmMain host_;
};

TEST_F(Cleanup, DeleteToolFilesEmptiesAndRemovesEveryToolDirectory) {
    AddTool("foo");
    AddTool("bar");
    AddCopies("foo");
    AddCopies("bar");
    const auto lists = std::make_pair(host_.ToolIniFiles.size(), host_.SatelliteFiles.size());

    host_.DeleteToolFiles();

    for (const std::string name : {"foo", "bar"}) {
        EXPECT_FALSE(Exists(run_ + name)) << name;
        EXPECT_FALSE(Exists(run_ + name + ".exe")) << name;
        EXPECT_FALSE(Exists(run_ + name + ".dat")) << name;
    }
    EXPECT_TRUE(Exists(run_));
    EXPECT_EQ(std::make_pair(host_.ToolIniFiles.size(), host_.SatelliteFiles.size()), lists);
}

// One tool executable stays locked throughout and is given up on; another is released while its deletion is being
// retried and goes. Everything else is still deleted.
TEST_F(Cleanup, DeleteToolFilesRetriesALockedFileAndLeavesItWithItsDirectory) {
    AddTool("foo");
    AddTool("bar");
    AddCopies("foo");
    AddCopies("bar"); // processed first, so its release lands inside its retries
    Lock stuck(run_ + "foo\\foo.exe");
    auto closing = std::make_unique<Lock>(run_ + "bar\\bar.dat");
    ASSERT_TRUE(stuck.Held());
    ASSERT_TRUE(closing->Held());
    std::thread releaser([&closing] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        closing->Release();
    });

    host_.DeleteToolFiles();
    releaser.join();

    EXPECT_TRUE(Exists(run_ + "foo\\foo.exe"));
    EXPECT_TRUE(Exists(run_ + "foo"));
    EXPECT_FALSE(Exists(run_ + "foo\\foo.dat"));
    EXPECT_FALSE(Exists(run_ + "foo\\qtools.ini"));
    EXPECT_FALSE(Exists(run_ + "bar"));
    for (const SatelliteFile& file : host_.SatelliteFiles)
        EXPECT_FALSE(Exists(file.Path)) << file.Path;
}

TEST_F(Cleanup, RemoveCreatedSubdirsRemovesEachFolderAndItsEmptyParents) {
    for (const char* path : {"a", "a\\b", "c", "c\\d", "p", "p\\q", "p\\r"})
        MakeDir(run_ + path);
    Touch(run_ + "c\\keep.txt"); // an entry of another, plain folder
    host_.CreatedSubdirs = {"a\\b\\", "c\\d", "p\\q", "p\\r"};

    host_.RemoveCreatedSubdirs();

    EXPECT_FALSE(Exists(run_ + "a"));
    EXPECT_FALSE(Exists(run_ + "c\\d"));
    EXPECT_TRUE(Exists(run_ + "c\\keep.txt"));
    EXPECT_FALSE(Exists(run_ + "p")); // shared parent: goes with its last child
    EXPECT_TRUE(Exists(run_));
    EXPECT_EQ(host_.CreatedSubdirs.size(), 4u);
}

TEST_F(Cleanup, IsFileFreeNeedsExclusiveReadWriteAccess) {
    Touch(run_ + "free.dat");
    Touch(run_ + "held.dat");
    Touch(run_ + "shared.dat");
    Lock held(run_ + "held.dat");
    Lock reader(run_ + "shared.dat", FILE_SHARE_READ | FILE_SHARE_WRITE); // a reader that lets others in
    ASSERT_TRUE(held.Held());
    ASSERT_TRUE(reader.Held());

    EXPECT_TRUE(IsFileFree(run_ + "free.dat"));
    EXPECT_FALSE(IsFileFree(run_ + "held.dat"));
    EXPECT_FALSE(IsFileFree(run_ + "shared.dat"));
    EXPECT_FALSE(IsFileFree(run_ + "missing.dat"));
    EXPECT_TRUE(Exists(run_ + "free.dat")); // opening an existing file never replaces it
}

// Each case builds a tree under "tree" and may hold files open; IsTreeFree gets the directory without a trailing
// backslash, as the start-up passes a leftover run directory.
struct TreeCase {
    const char* Name;
    std::function<void(const std::string& tree, std::vector<std::unique_ptr<Lock>>& locks)> Build;
    bool Free;
};

void Hold(std::vector<std::unique_ptr<Lock>>& locks, const std::string& path) {
    Touch(path);
    locks.push_back(std::make_unique<Lock>(path));
    ASSERT_TRUE(locks.back()->Held()) << path;
}

const TreeCase kTreeCases[] = {
    {"files not in use at every depth",
     [](const std::string& t, auto&) {
         MakeDir(t);
         MakeDir(t + "\\x");
         MakeDir(t + "\\x\\y");
         Touch(t + "\\top.dat");
         Touch(t + "\\x\\mid.dat");
         Touch(t + "\\x\\y\\deep.dat");
     },
     true},
    {"file held open at depth 2",
     [](const std::string& t, auto& locks) {
         MakeDir(t);
         MakeDir(t + "\\x");
         MakeDir(t + "\\x\\y");
         Touch(t + "\\top.dat");
         Touch(t + "\\x\\mid.dat");
         Hold(locks, t + "\\x\\y\\deep.dat");
     },
     false},
    {"hidden file held open",
     [](const std::string& t, auto& locks) {
         MakeDir(t);
         Hold(locks, t + "\\hidden.dat");
         SetFileAttributesA((t + "\\hidden.dat").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
     },
     false},
    {"empty directory", [](const std::string& t, auto&) { MakeDir(t); }, true},
    {"only sub-directories",
     [](const std::string& t, auto&) {
         MakeDir(t);
         MakeDir(t + "\\x");
         MakeDir(t + "\\x\\y");
         MakeDir(t + "\\z");
     },
     true},
    {"does not exist", [](const std::string&, auto&) {}, true},
    {"held file whose name begins with a period",
     [](const std::string& t, auto& locks) {
         MakeDir(t);
         MakeDir(t + "\\x");
         Hold(locks, t + "\\x\\.lock");
         Touch(t + "\\x\\free.dat");
     },
     true},
};

TEST(IsTreeFree, AnswersWhetherAnyFileBelowIsInUse) {
    for (const TreeCase& c : kTreeCases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string tree = dir.File("tree");
        std::vector<std::unique_ptr<Lock>> locks;
        c.Build(tree, locks);
        EXPECT_EQ(IsTreeFree(tree), c.Free);
    }
}

TEST(IsTreeFree, ReadOnlyFileCountsAsInUse) {
    TempDir dir;
    const std::string tree = dir.File("tree");
    const std::string file = tree + "\\x\\ro.dat";
    MakeDir(tree);
    MakeDir(tree + "\\x");
    Touch(file);
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    // Wine maps the attribute to the Unix mode, which root bypasses.
    HANDLE writable = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool attributeIgnored = writable != INVALID_HANDLE_VALUE;
    if (attributeIgnored)
        CloseHandle(writable);
    else
        EXPECT_FALSE(IsTreeFree(tree));
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL); // lets the temporary directory go
    if (attributeIgnored)
        GTEST_SKIP() << "this process may write read-only files (Wine run as root)";
}

TEST(IsTreeFree, LinkToAnotherDirectoryCountsAsInUseAndIsNotFollowed) {
    // A name beginning with a period is passed over as a file, never as a link.
    for (const char* name : {"link", ".link"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string outside = dir.File("outside");
        const std::string tree = dir.File("tree");
        MakeDir(outside);
        Touch(outside + "\\precious.dat");
        MakeDir(tree);
        const std::string link = tree + "\\" + name;
        if (!MakeDirectoryLink(link, outside))
            GTEST_SKIP() << "no directory links here";
        EXPECT_FALSE(IsTreeFree(tree)) << "a link below the directory";
        EXPECT_FALSE(IsTreeFree(link)) << "the directory itself is a link";
        EXPECT_TRUE(Exists(outside + "\\precious.dat"));
        EXPECT_TRUE(RemoveDirectoryLink(link));
    }
}

} // namespace
