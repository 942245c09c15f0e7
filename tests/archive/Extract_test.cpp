// Extraction of a found session on an in-memory file system: bytes and times of the files, progress and cancel,
// entry callback and directories, and every failure with what it leaves behind.
#include "ReaderFixture.h"

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Layout used where a test needs offsets: the default 4096-byte stub, then the first entry header.
constexpr uint64_t kFirstData = 4096 + EntryHeaderSize;

// Fixture for every test here. It adds helpers on top of ReaderTest, whose fs is the in-memory
// file system the reader writes into and whose reader is passed wherever a TVexExeAppender is
// taken.
class Extraction : public ReaderTest {
protected:
    // Every Extract call below asks for the single session this builds, named Session1. Install
    // puts the archive into fs, at the path that Outputs leaves out.
    void InstallSession(const std::vector<TestEntry>& entries) {
        ArchiveBuilder archive;
        archive.AddSession("Session1", entries);
        Install(archive);
    }
    // Files written by the reader, that is everything but the archive.
    std::vector<std::string> Outputs() const {
        // Keeps the order fs.Paths gives. Tests that compare whole lists, such as Cancel and
        // Failure, write their expected paths in that order, which puts big before first.
        std::vector<std::string> paths;
        for (const std::string& path : fs.Paths())
            if (path != kArchivePath)
                paths.push_back(path);
        return paths;
    }
    // Called after success, cancel and failure alike. A thrown error or a cancel must still close
    // the archive stream, every output stream and every view, so all three counts must be back at
    // zero.
    void ExpectAllClosed() const {
        EXPECT_EQ(fs.OpenReadStreams(), 0) << "archive left open";
        EXPECT_EQ(fs.OpenWriteStreams(), 0) << "output file left open";
        EXPECT_EQ(fs.OpenViews(), 0) << "a mapping left open";
    }
};

// The entries cover an empty file, one byte, 108 and 109 bytes, 196609 bytes (three 64 KiB chunks
// and one byte) and four bytes. So TotalSize and TotalDone must both reach 0 + 1 + 108 + 109 +
// 196609 + 4 = 196831.
TEST_F(Extraction, WritesEveryEntryWithItsBytesAndTime) {
    const std::vector<TestEntry> entries = {
        {"empty.txt", {}, "", 132000000000000000ULL},
        {"one.txt", SampleContent(1, 2)},
        {"raw.bin", SampleContent(108, 3), "."},
        {"zlib.bin", SampleContent(109, 4), "sub\\dir"},
        {"big.bin", SampleContent(196609, 5), "QTOOL.SATELLITE:QVIEW.EXE", kSampleFileTime + 1},
        {"last.txt", BytesOf("last"), "."},
    };
    InstallSession(entries);
    reader.Extract("Session1");

    int32_t total = 0;
    for (const TestEntry& entry : entries) {
        // The reader itself places every entry in the destination directory; folders are the callback's business.
        ASSERT_TRUE(fs.Has(Out(entry.FileName))) << entry.FileName;
        EXPECT_EQ(fs.Content(Out(entry.FileName)), entry.Content) << entry.FileName;
        // The empty file must carry its own time too, so a time is set even on a file into which
        // no byte was written.
        EXPECT_EQ(fs.LastWriteTime(Out(entry.FileName)), entry.FileTime) << entry.FileName;
        total += static_cast<int32_t>(entry.Content.size());
    }
    // Exactly one output per entry: no temporary or extra file may remain beside them.
    EXPECT_EQ(Outputs().size(), entries.size());
    ExpectAllClosed();
    // The members keep the values of the last entry handled.
    EXPECT_EQ(reader.TotalSize, total);
    EXPECT_EQ(reader.TotalDone, total);
    // FileSize and FileDone are 4 because last.txt, the last entry, holds the four bytes of
    // "last".
    EXPECT_EQ(reader.FileSize, 4);
    EXPECT_EQ(reader.FileDone, 4);
    EXPECT_EQ(reader.CurrentFileName, "last.txt");
    EXPECT_EQ(reader.CurrentFolder, ".");
}

TEST_F(Extraction, ReplacesAnExistingFile) {
    InstallSession({{"a.txt", BytesOf("new")}});
    // A 1000-byte file already sits at the target. After extraction it must hold only the three
    // bytes of "new", so no tail of the old content may survive.
    fs.Put(Out("a.txt"), Bytes(1000, 'z'));
    reader.Extract("Session1");
    EXPECT_EQ(fs.Content(Out("a.txt")), BytesOf("new"));
}

TEST_F(Extraction, EachCallOpensTheFileAgainAndStartsItsCountsAfresh) {
    InstallSession({{"a.txt", BytesOf("abc")}, {"b.txt", BytesOf("de")}});
    reader.Extract("Session1");
    reader.Extract("Session1");
    // Two calls mean two opens of the archive.
    EXPECT_EQ(fs.OpenReadCalls(), 2);
    // TotalDone is 3 + 2 = 5, not 10: the counters start again at each Extract call instead of
    // adding up.
    EXPECT_EQ(reader.TotalDone, 5);
    ExpectAllClosed();
}

TEST_F(Extraction, StoredSizeRatherThanTheInflaterPlacesTheNextEntry) {
    // The inflater's read-ahead must not move the next header; junk after a skipped entry's stream, counted in
    // StoredSize, is stepped over (in an extracted entry it is a failure, see the table below).
    ArchiveBuilder archive;
    archive.BeginSession();
    // Appends 7 bytes behind the skipped entry's stream and widens StoredSize by the same 7. Only
    // a reader that steps over StoredSize bytes lands on next.txt's header.
    auto withJunk = [](EntryHeader& header, Bytes& stored) {
        const Bytes junk = SampleContent(7, 42);
        stored.insert(stored.end(), junk.begin(), junk.end());
        header.StoredSize += 7;
    };
    // big.bin is extracted first, so the inflater has already read from the archive before the
    // skip is handled.
    archive.AddEntry({"big.bin", SampleContent(70000, 1)});
    archive.AddEntry({"skipped.bin", SampleContent(500, 2)}, withJunk);
    archive.AddEntry({"next.txt", BytesOf("next")});
    archive.EndSession("Session1");
    Install(archive);
    // Only skipped.bin is skipped. The other two keep skip as it came in, which the callback test
    // shows is false.
    reader.OnExtractFile = [](TVexExeAppender&, std::string& name, std::string&, bool& skip) {
        skip = name == "skipped.bin";
    };
    reader.Extract("Session1");
    EXPECT_EQ(fs.Content(Out("big.bin")), SampleContent(70000, 1));
    EXPECT_FALSE(fs.Has(Out("skipped.bin")));
    EXPECT_EQ(fs.Content(Out("next.txt")), BytesOf("next"));
    // Created lists the two extracted files and nothing else, so a skipped entry never gets an
    // output file, not even for a moment.
    EXPECT_EQ(fs.Created(), (std::vector<std::string>{Out("big.bin"), Out("next.txt")}));
}

TEST_F(Extraction, TotalSizeZeroExtractsNothingAndCallsNoCallback) {
    ArchiveBuilder archive;
    archive.BeginSession();
    archive.AddEntry({"a.txt", BytesOf("abc")});
    // The trailer claims a TotalSize of 0 although a.txt holds three bytes. Extraction then stops
    // before the first entry: no callback, no progress call, no file, and TotalSize stays 0.
    archive.EndSession("Session1", [](SessionTrailer& t) { t.TotalSize = 0; });
    Install(archive);
    RecordProgress();
    bool asked = false;
    reader.OnExtractFile = [&](TVexExeAppender&, std::string&, std::string&, bool&) { asked = true; };
    reader.Extract("Session1");
    EXPECT_FALSE(asked);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(fs.Created().empty());
    EXPECT_EQ(reader.TotalSize, 0);
    ExpectAllClosed();
}

TEST_F(Extraction, NoEntryIsReadWhenEntryCountIsNotPositive) {
    // Both a zero and a negative EntryCount must keep the entry loop from running. Each pass
    // builds and installs a fresh archive, so the two counts are tested apart.
    for (int32_t count : {0, -1}) {
        ArchiveBuilder archive;
        archive.BeginSession();
        archive.AddEntry({"a.txt", BytesOf("abc")});
        archive.EndSession("Session1", [count](SessionTrailer& t) { t.EntryCount = count; });
        Install(archive);
        RecordProgress();
        reader.Extract("Session1");
        EXPECT_TRUE(calls.empty()) << count;
        EXPECT_TRUE(fs.Created().empty()) << count;
    }
}

TEST_F(Extraction, ProgressCallsComeInOrderWithRoundedPercents) {
    // Total 8: 1/8 is 12.5 %, rounded up as MulDiv does; a size-0 file has no per-file total (-1); a skipped
    // entry gets its two overall calls only and still counts as done.
    InstallSession({{"a", Bytes(1, 'a')}, {"z", {}}, {"b", Bytes(3, 'b')}, {"c", Bytes(4, 'c')}});
    RecordProgress();
    // b is skipped, so it gets no per-file calls, yet its three bytes still count toward the
    // overall progress.
    reader.OnExtractFile = [](TVexExeAppender&, std::string& name, std::string&, bool& skip) { skip = name == "b"; };
    reader.Extract("Session1");
    // Each call is kind ('P' overall, 'F' per file), file name, percent and bytes done. Traced:
    // after a, 1 of 8 gives 13. z adds nothing, so it stays at 13 and shows -1 as its per-file
    // percent. Skipping b brings the total to 1 + 3 = 4 of 8, which is 50. After c it is 8 of 8,
    // which is 100.
    const std::vector<ProgressCall> expected = {
        {'P', "a", 0, 0},  {'F', "a", 0, 0},  {'F', "a", 100, 1}, {'P', "a", 13, 1},  //
        {'P', "z", 13, 1}, {'F', "z", -1, 0}, {'P', "z", 13, 1},                      //
        {'P', "b", 13, 1}, {'P', "b", 50, 4},                                         //
        {'P', "c", 50, 4}, {'F', "c", 0, 0},  {'F', "c", 100, 4}, {'P', "c", 100, 8}, //
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(Extraction, OverallPercentUsesTheTrailersTotal) {
    ArchiveBuilder archive;
    archive.BeginSession();
    archive.AddEntry({"a", Bytes(1, 'a')});
    // One byte of data against a trailer TotalSize of 3. The last overall call reads 1 of 3, which
    // is 33, so the percent is taken against the trailer's figure rather than the sum of the
    // entries.
    archive.EndSession("Session1", [](SessionTrailer& t) { t.TotalSize = 3; });
    Install(archive);
    RecordProgress();
    reader.Extract("Session1");
    // Four calls for one file: overall before it, per file at 0 and at 100, and overall after it.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls.back(), (ProgressCall{'P', "a", 33, 1}));
}

TEST_F(Extraction, DataMovesInChunksOf64KiB) {
    InstallSession({{"big.bin", SampleContent(196609, 7)}});
    RecordProgress();
    reader.Extract("Session1");
    // 196609 is 3 × 65536 + 1, so there are four per-file calls after the start. 65536/196609 ≈
    // 33.3 gives 33, 131072/196609 ≈ 66.7 gives 67, and 196608/196609, just under 100, gives 100.
    // The lone last byte follows.
    const std::vector<ProgressCall> expected = {
        {'P', "big.bin", 0, 0},        {'F', "big.bin", 0, 0},        {'F', "big.bin", 33, 65536},
        {'F', "big.bin", 67, 131072},  {'F', "big.bin", 100, 196608}, {'F', "big.bin", 100, 196609},
        {'P', "big.bin", 100, 196609},
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(fs.Content(Out("big.bin")), SampleContent(196609, 7));
}

// Where files can be mapped, a compressed entry is decoded whole from the mapped archive into the mapped file, with
// the same bytes, time and progress calls as chunk by chunk; the other entries are copied as before.
TEST_F(Extraction, MappedFilesGiveTheSameFilesAndProgress) {
    const std::vector<TestEntry> entries = {{"raw.bin", SampleContent(108, 1)},
                                            {"big.bin", SampleContent(196609, 2), "", kSampleFileTime + 7}};
    InstallSession(entries);
    RecordProgress();
    reader.Extract("Session1");
    // The first run, without mapping, serves as the reference for progress calls and must create
    // no view.
    const std::vector<ProgressCall> streamed = calls;
    ASSERT_EQ(fs.ViewsMade(), 0);

    calls.clear();
    fs.AllowMapping();
    // Read before the second run, so the difference counts only the bytes that run writes through
    // streams.
    const size_t streamedBefore = fs.StreamedBytes();
    reader.Extract("Session1");
    EXPECT_EQ(fs.ViewsMade(), 2) << "the archive's range and big.bin";
    EXPECT_EQ(fs.StreamedBytes() - streamedBefore, 108u) << "only raw.bin written through its stream";
    // The mapped run must repeat the reference calls exactly, one per chunk, even though big.bin
    // is decoded in one piece.
    EXPECT_EQ(calls, streamed);
    for (const TestEntry& entry : entries) {
        EXPECT_EQ(fs.Content(Out(entry.FileName)), entry.Content) << entry.FileName;
        EXPECT_EQ(fs.LastWriteTime(Out(entry.FileName)), entry.FileTime) << entry.FileName;
    }
    ExpectAllClosed();
}

// Progress calls of the cancel archive, counted from 0:
//  0 P first   1 F first 0   2 F first 50   3 P first
//  4 P big     5 F big 0     6..9 F big after each chunk   10 P big
// 11 P last   12 F last 0   13 F last 10   14 P last
struct CancelCase {
    // Index, counted from 0 in the table above, of the progress call on which the recorder asks to
    // cancel.
    int CancelAt;
    // Names of the files that must remain as outputs, in the order fs.Paths gives.
    std::vector<std::string> Kept;
    // Names the reader must delete: only the file that was being written when the cancel came.
    std::vector<std::string> Deleted;
};

// Lets gtest name each parameter in its output.
std::ostream& operator<<(std::ostream& out, const CancelCase& c) {
    return out << "cancel at call " << c.CancelAt;
}

// Each case also with mapped files, where a compressed entry is decoded whole and its chunks are reported after.
class Cancel : public Extraction, public ::testing::WithParamInterface<std::tuple<CancelCase, bool>> {};

TEST_P(Cancel, StopsAndDeletesTheUnfinishedFileOnly) {
    const CancelCase& c = std::get<0>(GetParam());
    // The second parameter runs the same case with mapping allowed.
    if (std::get<1>(GetParam()))
        fs.AllowMapping();
    InstallSession(
        {{"first", SampleContent(50, 1)}, {"big", SampleContent(196609, 2)}, {"last", SampleContent(10, 3)}});
    RecordProgress(c.CancelAt);
    reader.Extract("Session1"); // a cancel is a normal return

    // The cancelling call itself is recorded, so there are CancelAt + 1 calls in all. Any more
    // would mean the reader went on after the cancel.
    EXPECT_EQ(static_cast<int>(calls.size()), c.CancelAt + 1) << "calls after the cancel";
    std::vector<std::string> kept;
    for (const std::string& name : c.Kept)
        kept.push_back(Out(name));
    EXPECT_EQ(Outputs(), kept);
    std::vector<std::string> deleted;
    for (const std::string& name : c.Deleted)
        deleted.push_back(Out(name));
    // Only the unfinished file may appear in Deleted; a file already closed is never removed by a
    // later cancel.
    EXPECT_EQ(fs.Deleted(), deleted);
    // When first is kept, it must be whole and carry its time, untouched by a cancel in a later
    // entry.
    if (fs.Has(Out("first"))) {
        EXPECT_EQ(fs.Content(Out("first")), SampleContent(50, 1));
        EXPECT_EQ(fs.LastWriteTime(Out("first")), kSampleFileTime);
    }
    ExpectAllClosed();
}

// Case 9 cancels on big's last per-file call, after all of its bytes are written, and big is still
// deleted. A cancel on a per-file call drops that file, while case 10, on the overall call after
// big, keeps it. Cases 3 and 4 cancel between files, so nothing is deleted.
INSTANTIATE_TEST_SUITE_P(
    Calls, Cancel,
    ::testing::Combine(::testing::Values(CancelCase{0, {}, {}},                       // before anything
                                         CancelCase{1, {}, {"first"}},                // per-file call at 0
                                         CancelCase{3, {"first"}, {}},                // after a finished file
                                         CancelCase{4, {"first"}, {}},                // before the next file
                                         CancelCase{5, {"first"}, {"big"}},           // big's call at 0
                                         CancelCase{7, {"first"}, {"big"}},           // a middle chunk
                                         CancelCase{9, {"first"}, {"big"}},           // last chunk: complete
                                         CancelCase{10, {"big", "first"}, {}},        // after big
                                         CancelCase{13, {"big", "first"}, {"last"}}), // last chunk of last
                       ::testing::Bool()));

TEST_F(Extraction, OverriddenProgressOperationsCancelWithoutCallbacks) {
    // Cancels through the overridden operation instead of a callback: returning true once FileDone
    // reaches 65536 stops big after its first chunk. a, only three bytes, never reaches that count
    // and finishes.
    class CancelAfterFirstChunk : public TVexExeAppender {
    public:
        using TVexExeAppender::TVexExeAppender;

    protected:
        bool DoFileProgress() override { return FileDone == 65536; }
    };
    InstallSession({{"a", BytesOf("abc")}, {"big", SampleContent(196609, 2)}});
    // Built on fs directly rather than taken from the fixture, so its source, destination and the
    // choice not to read its own executable are set by hand.
    CancelAfterFirstChunk cancelling(fs);
    cancelling.UseOwnExecutable = false;
    cancelling.SourceFile = kArchivePath;
    cancelling.DestDir = "C:\\out";
    cancelling.Extract("Session1");
    // a stays and big is deleted, the same outcome a callback cancel gives.
    EXPECT_EQ(Outputs(), (std::vector<std::string>{Out("a")}));
    EXPECT_EQ(fs.Deleted(), (std::vector<std::string>{Out("big")}));
}

TEST_F(Extraction, EntryCallbackSeesTheEntryAndMayRenameAndRedirect) {
    ArchiveBuilder archive;
    // a.txt carries folder QTOOL.SAT and source directory D:\src; b.txt carries folder ".".
    archive.AddSession("Session1", {{"a.txt", BytesOf("aaaa"), "QTOOL.SAT", kSampleFileTime, "D:\\src"},
                                    {"b.txt", BytesOf("bb"), "."}});
    Install(archive);
    // A snapshot of the callback's arguments together with the sender's CurrentFolder,
    // CurrentFileName and FileSize at that moment.
    struct Seen {
        std::string Name, Directory, Folder, Current;
        int32_t Size;
        bool Skip;
        bool operator==(const Seen& o) const {
            return Name == o.Name && Directory == o.Directory && Folder == o.Folder && Current == o.Current &&
                   Size == o.Size && Skip == o.Skip;
        }
    };
    std::vector<Seen> seen;
    // Records before renaming, so seen holds what the reader offered, not what the callback
    // changed.
    reader.OnExtractFile = [&](TVexExeAppender& sender, std::string& name, std::string& directory, bool& skip) {
        seen.push_back({name, directory, sender.CurrentFolder, sender.CurrentFileName, sender.FileSize, skip});
        if (name == "a.txt") {
            name = "renamed.txt";
            directory = "E:\\elsewhere";
        }
    };
    RecordProgress();
    reader.Extract("Session1");

    ASSERT_EQ(seen.size(), 2u);
    // The offered directory is C:\out, not D:\src, because a non-empty DestDir takes precedence
    // (see Directory). CurrentFolder, CurrentFileName and FileSize are already set for the entry
    // when the callback runs, and skip arrives as false.
    EXPECT_TRUE((seen[0] == Seen{"a.txt", "C:\\out", "QTOOL.SAT", "a.txt", 4, false}));
    EXPECT_TRUE((seen[1] == Seen{"b.txt", "C:\\out", ".", "b.txt", 2, false}));
    // The new name and the new directory together decide where a.txt's bytes are written.
    EXPECT_EQ(fs.Content("E:\\elsewhere\\renamed.txt"), BytesOf("aaaa"));
    EXPECT_EQ(fs.Content(Out("b.txt")), BytesOf("bb"));
    // The first overall call comes before the callback; all later ones carry the new name.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].FileName, "a.txt");
    EXPECT_EQ(calls[1].FileName, "renamed.txt");
    EXPECT_EQ(calls[2].FileName, "renamed.txt");
    EXPECT_EQ(calls[3].FileName, "renamed.txt");
    // CurrentFileName ends as b.txt, the last entry, which the callback left unrenamed.
    EXPECT_EQ(reader.CurrentFileName, "b.txt");
}

struct DirectoryCase {
    // The reader's destination directory, set before Extract.
    const char* DestDir;
    // The directory stored with the entry, offered only when DestDir is empty.
    const char* SourceDir;
    const char* CallbackDir; // nullptr: the callback leaves the directory alone
    // The single path that Created must list.
    const char* Expected;
};

std::ostream& operator<<(std::ostream& out, const DirectoryCase& c) {
    return out << "DestDir '" << c.DestDir << "' SourceDir '" << c.SourceDir << "' callback '"
               << (c.CallbackDir ? c.CallbackDir : "(unchanged)") << "'";
}

class Directory : public Extraction, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(Directory, JoinsDirectoryAndName) {
    const DirectoryCase& c = GetParam();
    ArchiveBuilder archive;
    archive.AddSession("Session1", {{"f.txt", BytesOf("f"), "", kSampleFileTime, c.SourceDir}});
    Install(archive);
    reader.DestDir = c.DestDir;
    std::string offered;
    reader.OnExtractFile = [&](TVexExeAppender&, std::string&, std::string& directory, bool&) {
        offered = directory;
        if (c.CallbackDir)
            directory = c.CallbackDir;
    };
    reader.Extract("Session1");
    // The offered directory is DestDir when it is not empty, otherwise the entry's SourceDir. With
    // both empty, an empty string is offered.
    EXPECT_EQ(offered, *c.DestDir ? c.DestDir : c.SourceDir);
    EXPECT_EQ(fs.Created(), std::vector<std::string>{c.Expected});
}

// The cases show how the directory and the name are joined. An empty directory gives the bare
// name. A directory ending in a backslash or a colon is followed directly by the name. Anything
// else gets a backslash, so "out/" becomes "out/\f.txt". A directory the callback sets, even an
// empty one, replaces DestDir.
INSTANTIATE_TEST_SUITE_P(
    Forms, Directory,
    ::testing::Values(DirectoryCase{"C:\\out", "", nullptr, "C:\\out\\f.txt"},
                      DirectoryCase{"C:\\out\\", "", nullptr, "C:\\out\\f.txt"},
                      DirectoryCase{"C:", "", nullptr, "C:f.txt"}, DirectoryCase{"out/", "", nullptr, "out/\\f.txt"},
                      DirectoryCase{"C:\\out", "D:\\src", nullptr, "C:\\out\\f.txt"},
                      DirectoryCase{"", "D:\\src", nullptr, "D:\\src\\f.txt"}, DirectoryCase{"", "", nullptr, "f.txt"},
                      DirectoryCase{"C:\\out", "", "", "f.txt"}, DirectoryCase{"C:\\out", "", "X:", "X:f.txt"},
                      DirectoryCase{"C:\\out", "", "E:\\a\\", "E:\\a\\f.txt"}));

// A failing archive: Build writes the session (default stub, so the first data starts at kFirstData), Setup
// arranges the file system or the reader after installation.
struct FailureCase {
    // Names the case in test output.
    const char* Title;
    std::function<void(ArchiveBuilder&)> Build;
    // May be empty; such cases leave the file system and the reader as installed.
    std::function<void(MemoryFileSystem&, TVexExeAppender&)> Setup;
    // The exact text that ExtractError must return.
    std::string Message;
    std::vector<std::string> Kept;    // paths of complete files that stay
    std::vector<std::string> Deleted; // paths of partial files, deleted
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.Title;
}

// Each case also with mapped files: data that the whole-entry decoder rejects is inflated chunk by chunk again, so
// the messages and what is left behind are the same.
class Failure : public Extraction, public ::testing::WithParamInterface<std::tuple<FailureCase, bool>> {};

TEST_P(Failure, RaisesItsMessageAndCleansUp) {
    const FailureCase& c = std::get<0>(GetParam());
    ArchiveBuilder archive;
    c.Build(archive);
    Install(archive);
    // Mapping is allowed before Setup runs, so the file-system faults Setup arranges apply in both
    // modes.
    if (std::get<1>(GetParam()))
        fs.AllowMapping();
    if (c.Setup)
        c.Setup(fs, reader);
    // Compared exactly, so every case pins both the kind of error and the path it names.
    EXPECT_EQ(ExtractError("Session1"), c.Message);
    EXPECT_EQ(Outputs(), c.Kept);
    EXPECT_EQ(fs.Deleted(), c.Deleted);
    ExpectAllClosed();
}

// Every header-level failure reports this same text, naming C:\show\show.exe whatever went wrong
// in the header.
const std::string kPrefixError = std::string("File prefix format error on extract from ") + "C:\\show\\show.exe";
const std::string kBigError = "Extract error on C:\\out\\big.bin";

// A zlib stream of one stored block: the content framed by 7 bytes in front and the Adler-32 behind. With the
// largest content, 65538 bytes, so that the checksum straddles the first 64 KiB of input.
constexpr size_t kStoredBlockMax = 65527;
// Builds the stream by hand: 7 bytes, then the content, then 4 checksum bytes. For kStoredBlockMax
// that is 7 + 65527 + 4 = 65538 bytes, so the last two checksum bytes lie beyond the first 65536
// bytes of input.
Bytes StoredStream(const Bytes& content) {
    // Cut to 16 bits; every content passed here is at most kStoredBlockMax, so no length is lost.
    const auto length = static_cast<uint16_t>(content.size());
    Bytes stream = {0x78,
                    0x01,
                    0x01,
                    static_cast<uint8_t>(length),
                    static_cast<uint8_t>(length >> 8),
                    static_cast<uint8_t>(~length),
                    static_cast<uint8_t>(~length >> 8)};
    stream.insert(stream.end(), content.begin(), content.end());
    // Adler-32 of the content, starting from the initial value that adler32(0, nullptr, 0)
    // returns.
    const uLong sum = adler32(adler32(0, nullptr, 0), content.data(), static_cast<uInt>(content.size()));
    // Written most significant byte first, with shifts of 24, 16, 8 and 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<uint8_t>(sum >> shift));
    return stream;
}

// One-entry session named Session1. adjust may change the entry's header and stored bytes before
// they are written.
void OneEntry(ArchiveBuilder& a, const TestEntry& entry, const ArchiveBuilder::EntryAdjust& adjust = {}) {
    a.BeginSession();
    a.AddEntry(entry, adjust);
    a.EndSession("Session1");
}

const FailureCase kFailures[] = {
    {"no session of that name",
     [](ArchiveBuilder& a) {
         // Only a session named Other exists, so the lookup of Session1 fails before any entry is
         // read.
         a.AddSession("Other", {{"a.txt", BytesOf("a")}});
     },
     {},
     "Session not found on extract from C:\\show\\show.exe",
     {},
     {}},
    {"archive missing",
     [](ArchiveBuilder& a) {
         a.AddSession("Session1", {{"a.txt", BytesOf("a")}});
     },
     [](MemoryFileSystem&, TVexExeAppender& r) { r.SourceFile = "C:\\missing.exe"; },
     "Cannot open file C:\\missing.exe",
     {},
     {}},
    {"entry header with a bad checksum",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         const size_t header = a.AddEntry({"a.txt", BytesOf("a")});
         // Flips a bit at offset 5 of the header without resealing it, so the header's checksum no
         // longer matches.
         a.Data()[header + 5] ^= 1;
         a.EndSession("Session1");
     },
     {},
     kPrefixError,
     {},
     {}},
    {"entry header with a bad magic",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         const size_t header = a.AddEntry({"a.txt", BytesOf("a")});
         a.Data()[header] ^= 1;
         // Resealing recomputes the checksum after the flip, so only the magic is wrong.
         a.ResealEntryHeader(header);
         a.EndSession("Session1");
     },
     {},
     kPrefixError,
     {},
     {}},
    {"second entry header invalid",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         a.AddEntry({"a.txt", BytesOf("a")});
         // a.txt has been fully written before this header is read, so it appears in Kept.
         const size_t header = a.AddEntry({"b.txt", BytesOf("b")});
         a.Data()[header + EntryHeaderSize - 1] ^= 1; // end magic
         a.EndSession("Session1");
     },
     {},
     kPrefixError,
     {"C:\\out\\a.txt"},
     {}},
    {"output file cannot be created",
     [](ArchiveBuilder& a) {
         // Creating b.txt fails after a.txt is complete; a.txt stays and nothing is deleted.
         a.AddSession("Session1", {{"a.txt", BytesOf("a")}, {"b.txt", BytesOf("b")}});
     },
     [](MemoryFileSystem& fs, TVexExeAppender&) { fs.FailCreate("C:\\out\\b.txt"); },
     "Cannot create file C:\\out\\b.txt",
     {"C:\\out\\a.txt"},
     {}},
    {"short write of a raw entry",
     [](ArchiveBuilder& a) {
         // 50 bytes against a write limit of 10: the output is created, written short and then
         // deleted.
         OneEntry(a, {"a.txt", SampleContent(50)});
     },
     [](MemoryFileSystem& fs, TVexExeAppender&) { fs.LimitWrites(10); },
     "Extract error on C:\\out\\a.txt",
     {},
     {"C:\\out\\a.txt"}},
    {"short write in a later chunk",
     [](ArchiveBuilder& a) {
         // 196609 bytes against a limit of 100000: the first 65536-byte chunk fits, and a later
         // one comes up short.
         OneEntry(a, {"big.bin", SampleContent(196609)});
     },
     [](MemoryFileSystem& fs, TVexExeAppender&) { fs.LimitWrites(100000); },
     "Extract error on C:\\out\\big.bin",
     {},
     {"C:\\out\\big.bin"}},
    {"short write names the directory as completed",
     [](ArchiveBuilder& a) {
         OneEntry(a, {"a.txt", SampleContent(50)});
     },
     [](MemoryFileSystem& fs, TVexExeAppender& r) {
         fs.LimitWrites(10);
         // The error message and the deleted path both use the joined path, "D:" followed directly
         // by the name.
         r.OnExtractFile = [](TVexExeAppender&, std::string&, std::string& directory, bool&) { directory = "D:"; };
     },
     "Extract error on D:a.txt",
     {},
     {"D:a.txt"}},
    {"more entries than the session holds",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         a.AddEntry({"a.txt", BytesOf("a")});
         // EntryCount claims 2 but the session holds one entry. a.txt is written and stays, and
         // reading a second header ends in a stream read error.
         a.EndSession("Session1", [](SessionTrailer& t) { t.EntryCount = 2; });
     },
     {},
     "Stream read error",
     {"C:\\out\\a.txt"},
     {}},
    {"a skip past the end of the file",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         // a.txt is skipped with a StoredSize of 1000000, so stepping over it passes the end of
         // the archive. b.txt is never reached and nothing is created.
         a.AddEntry({"a.txt", BytesOf("a")}, [](EntryHeader& h, Bytes&) { h.StoredSize = 1000000; });
         a.AddEntry({"b.txt", BytesOf("b")});
         a.EndSession("Session1");
     },
     [](MemoryFileSystem&, TVexExeAppender& r) {
         r.OnExtractFile = [](TVexExeAppender&, std::string& name, std::string&, bool& skip) {
             skip = name == "a.txt";
         };
     },
     "Stream read error",
     {},
     {}},
    {"raw data cut short",
     [](ArchiveBuilder& a) {
         // kFirstData is where a.txt's data starts, so its reads fail from 10 bytes in, after the
         // output file exists. The partial file is deleted.
         OneEntry(a, {"a.txt", SampleContent(50)});
     },
     [](MemoryFileSystem& fs, TVexExeAppender&) { fs.FailReads(kArchivePath, kFirstData + 10, kFirstData + 50); },
     "Stream read error",
     {},
     {"C:\\out\\a.txt"}},
    {"compressed data cut short",
     [](ArchiveBuilder& a) {
         OneEntry(a, {"big.bin", SampleContent(196609)});
     },
     [](MemoryFileSystem& fs, TVexExeAppender&) {
         // Every read from 10 bytes into big.bin's data up to the trailer fails.
         fs.FailReads(kArchivePath, kFirstData + 10, fs.Content(kArchivePath).size() - TrailerSize);
     },
     "Stream read error",
     {},
     {"C:\\out\\big.bin"}},
    // A compressed entry is one whole zlib stream that ends, checksum verified, exactly at its StoredSize and Size.
    {"stream ending before Size",
     [](ArchiveBuilder& a) {
         // Size claims 140000 while the stream decodes to 100000 bytes.
         OneEntry(a, {"big.bin", SampleContent(100000)}, [](EntryHeader& h, Bytes&) { h.Size = 140000; });
     },
     {},
     kBigError,
     {},
     {"C:\\out\\big.bin"}},
    {"stream one byte longer than Size",
     [](ArchiveBuilder& a) {
         // The stream decodes to 1000 bytes, one more than Size.
         OneEntry(a, {"big.bin", SampleContent(1000)}, [](EntryHeader& h, Bytes&) { h.Size = 999; });
     },
     {},
     kBigError,
     {},
     {"C:\\out\\big.bin"}},
    {"stream longer than Size by chunks",
     [](ArchiveBuilder& a) {
         // Size stops at 131072, two full chunks, while the stream goes on to 196609.
         OneEntry(a, {"big.bin", SampleContent(196609)}, [](EntryHeader& h, Bytes&) { h.Size = 131072; });
     },
     {},
     kBigError,
     {},
     {"C:\\out\\big.bin"}},
    {"stream running on past StoredSize",
     [](ArchiveBuilder& a) {
         // The rest of the stream lies right behind the entry: only a reader that overreads finds it.
         OneEntry(a, {"big.bin", SampleContent(1000)}, [](EntryHeader& h, Bytes&) { h.StoredSize -= 10; });
     },
     {},
     kBigError,
     {},
     {"C:\\out\\big.bin"}},
    {"stream without its checksum",
     [](ArchiveBuilder& a) {
         OneEntry(a, {"big.bin", SampleContent(1000)}, [](EntryHeader& h, Bytes& stored) {
             // Drops the last 4 stored bytes, where the Adler-32 sits, and shrinks StoredSize to
             // match.
             stored.resize(stored.size() - 4);
             h.StoredSize -= 4;
         });
     },
     {},
     kBigError,
     {},
     {"C:\\out\\big.bin"}},
    {"stream cut in the middle, an entry behind it",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         a.AddEntry({"big.bin", SampleContent(5000)}, [](EntryHeader& h, Bytes& stored) {
             // Only the first half of the stream is stored. The error stops the session, so
             // next.txt is never written.
             stored.resize(stored.size() / 2);
             h.StoredSize = static_cast<uint32_t>(stored.size());
         });
         a.AddEntry({"next.txt", BytesOf("next")});
         a.EndSession("Session1");
     },
     {},
     kBigError,
     {},
     {"C:\\out\\big.bin"}},
    {"compressed entry without stored bytes",
     [](ArchiveBuilder& a) {
         // A compressed entry with nothing stored: no stream to decode at all.
         OneEntry(a, {"big.bin", SampleContent(1000)}, [](EntryHeader& h, Bytes& stored) {
             stored.clear();
             h.StoredSize = 0;
         });
     },
     {},
     kBigError,
     {},
     {"C:\\out\\big.bin"}},
    {"data after the stream's end within StoredSize",
     [](ArchiveBuilder& a) {
         // The same 7 junk bytes that a skipped entry may carry make an extracted entry fail.
         OneEntry(a, {"big.bin", SampleContent(70000)}, [](EntryHeader& h, Bytes& stored) {
             const Bytes junk = SampleContent(7, 42);
             stored.insert(stored.end(), junk.begin(), junk.end());
             h.StoredSize += 7;
         });
     },
     {},
     kBigError,
     {},
     {"C:\\out\\big.bin"}},
    {"checksum of the stream wrong, its last bytes in a later read",
     [](ArchiveBuilder& a) {
         OneEntry(a, {"big.bin", SampleContent(kStoredBlockMax)}, [](EntryHeader& h, Bytes& stored) {
             stored = StoredStream(SampleContent(kStoredBlockMax));
             // Flips a bit in the last checksum byte. The expected message is zlib's own text for
             // a bad checksum.
             stored.back() ^= 1;
             h.StoredSize = static_cast<uint32_t>(stored.size());
         });
     },
     {},
     "incorrect data check",
     {},
     {"C:\\out\\big.bin"}},
    // A raw entry's StoredSize is its Size; it is refused before its file is created.
    {"raw entry with stored bytes to spare",
     [](ArchiveBuilder& a) {
         // 51 stored bytes for a Size of 50. The entry is refused before its file exists, so
         // Deleted is empty.
         OneEntry(a, {"a.txt", SampleContent(50)}, [](EntryHeader& h, Bytes& stored) {
             stored.push_back('x');
             h.StoredSize += 1;
         });
     },
     {},
     "Extract error on C:\\out\\a.txt",
     {},
     {}},
    {"raw entry with fewer stored bytes than Size",
     [](ArchiveBuilder& a) {
         OneEntry(a, {"a.txt", SampleContent(50)}, [](EntryHeader& h, Bytes& stored) {
             // 40 stored bytes for a Size of 50, again refused before any file exists.
             stored.resize(40);
             h.StoredSize = 40;
         });
     },
     {},
     "Extract error on C:\\out\\a.txt",
     {},
     {}},
    // The trailer's TotalSize bounds the whole session, checked at each header before anything of it is touched.
    {"entries outgrowing TotalSize",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         a.AddEntry({"a.txt", BytesOf("abc")});
         a.AddEntry({"b.txt", BytesOf("de")});
         // 3 + 2 = 5 exceeds the TotalSize of 4. a.txt passes its check (3 ≤ 4) and is written;
         // b.txt's header fails.
         a.EndSession("Session1", [](SessionTrailer& t) { t.TotalSize = 4; });
     },
     {},
     kPrefixError,
     {"C:\\out\\a.txt"},
     {}},
    {"a skipped entry counting toward TotalSize",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         a.AddEntry({"a.txt", BytesOf("abc")});
         a.AddEntry({"b.txt", BytesOf("de")});
         a.EndSession("Session1", [](SessionTrailer& t) { t.TotalSize = 4; });
     },
     [](MemoryFileSystem&, TVexExeAppender& r) {
         // Skipping a.txt still adds its 3 bytes, so b.txt's header fails the same way. Nothing is
         // written.
         r.OnExtractFile = [](TVexExeAppender&, std::string& name, std::string&, bool& skip) {
             skip = name == "a.txt";
         };
     },
     kPrefixError,
     {},
     {}},
    {"an entry of 4 GiB in a small session",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         // A Size of 0xFFFFFFFF against a session TotalSize of 1000 fails at the header, before
         // any file is created.
         a.AddEntry({"big.bin", SampleContent(1000)}, [](EntryHeader& h, Bytes&) { h.Size = 0xFFFFFFFF; });
         a.EndSession("Session1", [](SessionTrailer& t) { t.TotalSize = 1000; });
     },
     {},
     kPrefixError,
     {},
     {}},
    {"a negative TotalSize",
     [](ArchiveBuilder& a) {
         a.BeginSession();
         a.AddEntry({"a.txt", BytesOf("a")});
         // A TotalSize of INT32_MIN fails at the first header.
         a.EndSession("Session1", [](SessionTrailer& t) { t.TotalSize = INT32_MIN; });
     },
     {},
     kPrefixError,
     {},
     {}},
    {"zlib header corrupt",
     [](ArchiveBuilder& a) {
         // The expected message is zlib's text for a bad stream header.
         OneEntry(a, {"big.bin", SampleContent(1000)}, [](EntryHeader&, Bytes& stored) { stored[0] = 0x08; });
     },
     {},
     "incorrect header check",
     {},
     {"C:\\out\\big.bin"}},
    {"deflate block type invalid",
     [](ArchiveBuilder& a) {
         // The expected message is zlib's text for a bad block type.
         OneEntry(a, {"big.bin", SampleContent(1000)}, [](EntryHeader&, Bytes& stored) { stored[2] = 0x07; });
     },
     {},
     "invalid block type",
     {},
     {"C:\\out\\big.bin"}},
};

// Every failure runs twice, with and without mapping, and must leave the same result.
INSTANTIATE_TEST_SUITE_P(Table, Failure, ::testing::Combine(::testing::ValuesIn(kFailures), ::testing::Bool()));

class UnsafeFileName : public Extraction, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnsafeFileName, IsAnInvalidHeaderAndNothingIsCreated) {
    // Checksums are right: only the name is wrong, and the name alone must stop it before any file is touched.
    ArchiveBuilder archive;
    archive.AddSession("Session1", {{GetParam(), BytesOf("payload")}});
    Install(archive);
    RecordProgress();
    bool asked = false;
    reader.OnExtractFile = [&](TVexExeAppender&, std::string&, std::string&, bool&) { asked = true; };
    // An unsafe name gives the same error as a corrupt header.
    EXPECT_EQ(ExtractError("Session1"), kPrefixError);
    EXPECT_TRUE(fs.Created().empty());
    // Refused before the callback and before any progress call.
    EXPECT_FALSE(asked);
    EXPECT_TRUE(calls.empty());
    ExpectAllClosed();
}

// Empty and dot names, separators of either kind, a drive prefix, a trailing backslash and a colon
// inside the name.
INSTANTIATE_TEST_SUITE_P(Names, UnsafeFileName,
                         ::testing::Values("", ".", "..", "..\\evil.exe", "sub\\a.txt", "a\\", "sub/a.txt", "/etc",
                                           "C:a.txt", "a.txt:stream"));

// Windows opens these as devices in any directory, whatever follows the first dot.
INSTANTIATE_TEST_SUITE_P(DeviceNames, UnsafeFileName,
                         ::testing::Values("CON", "con", "con.txt", "Lpt1.dll", "nul", "NUL.", "nul.tar.gz", "Prn.htm",
                                           "aux", "AUX.H", "COM1", "com9.exe", "LPT9", "lpt5.txt", "COM0", "con .txt",
                                           "CONIN$", "conout$.log", "com\xB9.txt", "LPT\xB3"));

// good.txt is written first; the ".." header then fails the session.
TEST_F(Extraction, UnsafeNameAfterAGoodEntryKeepsTheGoodFile) {
    InstallSession({{"good.txt", BytesOf("good")}, {"..", BytesOf("bad")}});
    EXPECT_EQ(ExtractError("Session1"), kPrefixError);
    EXPECT_EQ(Outputs(), std::vector<std::string>{Out("good.txt")});
    // Only good.txt was ever created, so the unsafe name never opened a file.
    EXPECT_EQ(fs.Created().size(), 1u);
}

} // namespace
