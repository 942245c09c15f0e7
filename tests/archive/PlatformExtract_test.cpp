// The reader on the platform's own file system and real files in a temporary directory, and the file the packaging
// tool builds its output in: under Wine this runs the Win32 implementation (share modes, file times, deletion).
#include "ArchiveBuilder.h"
#include "NativeFiles.h"
#include "TempDir.h"
#include "archive/VexExeAppender.h"
#include "base/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory holding the archive as show.exe and an "out"
// directory to extract into. The members below are declared in the order dir, archivePath, reader,
// so dir exists before archivePath is built from it, and archivePath exists before the constructor
// body hands it to the reader.
class PlatformExtract : public ::testing::Test {
protected:
    PlatformExtract() {
        // The reader does not create its destination (see
        // DirectoryThatDoesNotExistCannotTakeTheFile), so "out" must exist before any Extract.
        fs::create_directory(fs::path(dir.Path()) / "out");
        reader.UseOwnExecutable = false;
        reader.SourceFile = archivePath;
        reader.DestDir = dir.File("out");
    }

    void WriteArchive(ArchiveBuilder& archive) { WriteFile(archivePath, archive.Data()); }

    // The stream is opened with trunc, so a file already at path is cut to exactly the new bytes.
    // ReplacesAnExistingLongerFile relies on this to plant a 5000-byte file.
    static void WriteFile(const std::string& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }

    // If the file cannot be opened, the iterators meet at once and the result is an empty Bytes. A
    // missing output file therefore compares equal to an empty entry.
    static Bytes ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The path is joined with std::filesystem separators, while the expected error texts below
    // join DestDir and the name with a literal backslash.
    std::string Out(const std::string& name) const { return (fs::path(dir.Path()) / "out" / name).string(); }

    // Only Exception is caught. Any other exception leaves Extract uncaught and fails the calling
    // test.
    std::string ExtractError(const std::string& sessionName) {
        try {
            reader.Extract(sessionName);
        } catch (const Exception& error) {
            return error.what();
        }
        return "(no error)";
    }

    // On Windows this fails while any handle to the file is still open.
    void ExpectArchiveReleased() {
        // The error_code overload keeps remove from throwing. It returns false both when the file
        // is held open and when the file is already gone.
        std::error_code error;
        EXPECT_TRUE(fs::remove(archivePath, error)) << "archive still open: " << error.message();
    }

    TempDir dir;
    std::string archivePath = dir.File("show.exe");
    TVexExeAppender reader{PlatformFileSystem()};
};

TEST_F(PlatformExtract, WritesBytesAndLastWriteTimes) {
    // The sizes cover an empty file and several non-empty ones. 196609 is 3 * 65536 + 1. The last
    // time ends in ...001, so the check needs the time kept down to its lowest unit.
    const std::vector<TestEntry> entries = {
        {"empty.txt", {}, "", 119600064000000000ULL}, // 1980-01-01
        {"raw.bin", SampleContent(108, 1), "", kSampleFileTime},
        {"zlib.bin", SampleContent(109, 2), "", kSampleFileTime + 9999999},
        {"big.bin", SampleContent(196609, 3), "", 133500000000000001ULL},
    };
    ArchiveBuilder archive;
    archive.AddSession("Session1", entries);
    WriteArchive(archive);
    reader.Extract("Session1");
    for (const TestEntry& entry : entries) {
        EXPECT_EQ(ReadFile(Out(entry.FileName)), entry.Content) << entry.FileName;
        EXPECT_EQ(ReadLastWriteTime(Out(entry.FileName)), entry.FileTime) << entry.FileName;
    }
    // The archive must be closed once a successful Extract returns.
    ExpectArchiveReleased();
}

TEST_F(PlatformExtract, ReplacesAnExistingLongerFile) {
    ArchiveBuilder archive;
    archive.AddSession("Session1", {{"a.txt", BytesOf("new")}});
    WriteArchive(archive);
    // The planted file is 5000 bytes and the entry is 3, so it passes only if the reader truncates
    // rather than overwrites in place.
    WriteFile(Out("a.txt"), Bytes(5000, 'z'));
    reader.Extract("Session1");
    EXPECT_EQ(ReadFile(Out("a.txt")), BytesOf("new"));
}

TEST_F(PlatformExtract, FailureDeletesThePartialFileAndKeepsEarlierOnes) {
    ArchiveBuilder archive;
    archive.BeginSession();
    archive.AddEntry({"first.txt", BytesOf("first")});
    // Inflates to fewer bytes than Size claims, after a first full chunk has been written.
    archive.AddEntry({"big.bin", SampleContent(100000)}, [](EntryHeader& h, Bytes&) { h.Size = 140000; });
    archive.EndSession("Session1");
    WriteArchive(archive);
    // The expected message joins DestDir and the entry name with a backslash, whatever the
    // platform.
    EXPECT_EQ(ExtractError("Session1"), "Extract error on " + reader.DestDir + "\\big.bin");
    // The partially written big.bin must be removed, while first.txt, extracted before the
    // failure, stays intact.
    EXPECT_FALSE(fs::exists(Out("big.bin")));
    EXPECT_EQ(ReadFile(Out("first.txt")), BytesOf("first"));
    ExpectArchiveReleased();
}

TEST_F(PlatformExtract, CancelInTheLastChunkDeletesTheCompleteFile) {
    ArchiveBuilder archive;
    archive.AddSession("Session1", {{"big.bin", SampleContent(196609)}});
    WriteArchive(archive);
    reader.OnFileProgress = [](TVexExeAppender& sender, const std::string&, int32_t, bool& cancel) {
        // The cancel fires only at a per-file call where the whole file has been counted. FileDone
        // > 0 keeps a call with both counts at 0 from cancelling.
        cancel = sender.FileDone == sender.FileSize && sender.FileDone > 0;
    };
    // Cancelling raises no error, because Extract is called bare. The file is still removed,
    // although all its bytes were written.
    reader.Extract("Session1");
    EXPECT_FALSE(fs::exists(Out("big.bin")));
    ExpectArchiveReleased();
}

TEST_F(PlatformExtract, DirectoryThatDoesNotExistCannotTakeTheFile) {
    ArchiveBuilder archive;
    archive.AddSession("Session1", {{"a.txt", BytesOf("a")}});
    WriteArchive(archive);
    // "missing" is never created, so creating the output file there fails.
    reader.DestDir = dir.File("missing");
    EXPECT_EQ(ExtractError("Session1"), "Cannot create file " + dir.File("missing") + "\\a.txt");
    ExpectArchiveReleased();
}

TEST_F(PlatformExtract, MissingArchiveCannotBeOpened) {
    reader.SourceFile = dir.File("nothing.exe");
    EXPECT_EQ(ExtractError("Session1"), "Cannot open file " + dir.File("nothing.exe"));
}

TEST_F(PlatformExtract, ReadsAnArchiveThatAnotherHandleHasOpenForWriting) {
    ArchiveBuilder archive;
    archive.AddSession("Session1", {{"a.txt", BytesOf("shared")}});
    WriteArchive(archive);
    // The handle stays open until the end of the test, so the reader must open the archive with a
    // share mode that allows another writer.
    const auto hold = HoldOpenForWriting(archivePath);
    ASSERT_NE(hold, nullptr);
    reader.Extract("Session1");
    EXPECT_EQ(ReadFile(Out("a.txt")), BytesOf("shared"));
}

TEST(PlatformFileSystem, OwnExecutableIsThisTestProgram) {
    const std::string path = PlatformFileSystem().OwnExecutablePath();
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    // The check only needs the file name to contain the test binary's name, wherever the binary is
    // run from.
    EXPECT_NE(fs::path(path).filename().string().find("archive_tests"), std::string::npos) << path;
}

// Made only under a free name, binary (line ends and a text mode's end-of-file byte stay), patched in place and read
// back whole.
TEST(PlatformFileSystem, CreateNewTakesOnlyAFreeNameAndReadsBackWhatWasPatched) {
    TempDir dir;
    const std::string path = dir.File("new.bin");
    const Bytes written = {'a', '\n', 'b', '\r', '\n', 0x1A, 'c', 0};
    Bytes patched = written;
    patched[1] = 'N';
    {
        const std::unique_ptr<IReadWriteStream> file = PlatformFileSystem().CreateNew(path);
        ASSERT_NE(file, nullptr);
        // Write returns the count written, so a short write fails here.
        ASSERT_EQ(file->Write(written.data(), written.size()), written.size());
        ASSERT_TRUE(file->Seek(1));
        // After Seek(1), this Write overwrites one byte, and the file stays 8 bytes long, as
        // SeekEnd confirms next.
        ASSERT_EQ(file->Write("N", 1), 1u);
        EXPECT_EQ(file->SeekEnd(), static_cast<int64_t>(written.size()));
        ASSERT_TRUE(file->Seek(0));
        // The buffer is one byte larger than the file, so a Read returning too much would show.
        // resize keeps only the count that was actually read.
        Bytes back(written.size() + 1);
        back.resize(file->Read(back.data(), back.size()));
        EXPECT_EQ(back, patched);
        EXPECT_TRUE(file->Close());
    }
    // The file is read back after the stream is closed, through an independent reader.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), patched);

    // errno is reset first, so a value left from earlier calls cannot satisfy the checks.
    errno = 0;
    EXPECT_EQ(PlatformFileSystem().CreateNew(path), nullptr);
    EXPECT_EQ(errno, EEXIST) << "a taken name";
    errno = 0;
    EXPECT_EQ(PlatformFileSystem().CreateNew(dir.File("missing/new.bin")), nullptr);
    EXPECT_EQ(errno, ENOENT) << "a missing directory";
}

} // namespace

// What the reader decodes a compressed entry between: a range of the archive mapped at an offset that no page or
// allocation boundary lines up with, and a new file grown and mapped whole, which reads back once the view is gone.
TEST(PlatformFileSystem, MapsARangeForReadingAndAFileForWriting) {
    TempDir dir;
    const std::string source = dir.File("source.bin");
    const Bytes content = SampleContent(200000, 4);
    {
        std::ofstream out(source, std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }
    const std::unique_ptr<IReadStream> in = PlatformFileSystem().OpenRead(source);
    ASSERT_NE(in, nullptr);
    {
        // 70001 + 129999 = 200000, so the view ends exactly at the file's last byte.
        const std::unique_ptr<IMappedView> view = in->MapForReading(70001, 129999);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(std::equal(content.begin() + 70001, content.end(), view->Data()));
    }
    // 70001 + 130000 = 200001, which is one byte past the end.
    EXPECT_EQ(in->MapForReading(70001, 130000), nullptr) << "one byte beyond the end";
    uint8_t first[4];
    // No read happened before the mappings, so these 4 bytes come from offset 0. This shows that
    // mapping did not move the position.
    ASSERT_EQ(in->Read(first, sizeof first), sizeof first);
    EXPECT_TRUE(std::equal(first, first + 4, content.begin())) << "the position stays where it was";

    const std::string target = dir.File("target.bin");
    {
        const std::unique_ptr<IWriteStream> out = PlatformFileSystem().Create(target);
        ASSERT_NE(out, nullptr);
        {
            // MapForWriting grows the empty file to 150001 bytes, which is not a page multiple.
            const std::unique_ptr<IMappedView> view = out->MapForWriting(150001);
            ASSERT_NE(view, nullptr);
            std::copy(content.begin(), content.begin() + 150001, view->Data());
        }
        EXPECT_TRUE(out->SetLastWriteTime(kSampleFileTime));
    }
    std::ifstream back(target, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(back), std::istreambuf_iterator<char>()),
              Bytes(content.begin(), content.begin() + 150001));
    EXPECT_EQ(ReadLastWriteTime(target), kSampleFileTime);
}
