// The session writer against the archive layout: placement after existing bytes, raw and zlib storage, the trailer's
// counts, chaining of a second session, and the inputs it must refuse.
#include "SessionWriter.h"

#include "MemoryFileSystem.h"
#include "SessionBytes.h"
#include "TempDir.h"
#include "archive/ArchiveFormat.h"
#include "archive/FileSystem.h"
#include "archive/VexExeAppender.h"
#include "base/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Base file time for the headers; the first test adds the entry index, so each entry's FileTime
// differs and a swapped or shared field shows.
constexpr uint64_t kTime = 132593079671234567; // 2021-03-04T05:06:07.1234567Z

// A file on disk holding prefix, open for reading and writing as the packaging tool opens its output.
class OpenArchive {
public:
    // Writes the prefix before opening, and the default "r+b" opens the existing file for update
    // without truncating it, so the writer's output lands after those bytes. Pass "rb" to make
    // every write fail. Throws if the file cannot be opened.
    explicit OpenArchive(const Bytes& prefix, const char* mode = "r+b") : path_(dir_.File("packed.exe")) {
        WriteBytes(path_, prefix);
        file_ = std::fopen(path_.c_str(), mode);
        if (!file_)
            throw std::runtime_error("cannot open " + path_);
    }
    // Closes the file if Contents was never called, so the TempDir can remove it.
    ~OpenArchive() { Close(); }
    std::FILE* File() const { return file_; }
    // Closes the file and returns its bytes.
    Bytes Contents() {
        // Closing first flushes the stdio buffer, so the bytes read back include everything the
        // writer wrote. After this call File() returns null, so call it only once writing is done.
        Close();
        return ReadBytes(path_);
    }

private:
    // Calling this twice does nothing the second time, because file_ is nulled. Contents and the
    // destructor both call it.
    void Close() {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }
    // Declared before path_ so it is constructed first, since path_'s initializer calls dir_.File.
    TempDir dir_;
    std::string path_;
    std::FILE* file_ = nullptr;
};

// Content that claims a size and then delivers fewer bytes, as a file that shrinks while it is packed.
class ShortStream : public IReadStream {
public:
    // claimed is what Size reports and delivered is how many bytes Read actually yields, so
    // delivered below claimed simulates content that ends early.
    ShortStream(uint64_t claimed, uint64_t delivered) : claimed_(claimed), delivered_(delivered) {}
    uint64_t Size() override { return claimed_; }
    void Seek(uint64_t position) override { position_ = position; }
    // Yields min(count, delivered - position) bytes of 'x', and 0 once position reaches delivered.
    // For example, with delivered 50 a Read of 100 at position 0 returns 50, and the next returns
    // 0. Seek past delivered is allowed and only makes later reads empty.
    size_t Read(void* buffer, size_t count) override {
        const size_t n =
            position_ >= delivered_ ? 0 : static_cast<size_t>(std::min<uint64_t>(count, delivered_ - position_));
        std::memset(buffer, 'x', n);
        position_ += n;
        return n;
    }

private:
    uint64_t claimed_;
    uint64_t delivered_;
    uint64_t position_ = 0;
};

// Every entry is decoded and compared, whether it was stored raw or as zlib. Only entries above
// RawStoreLimit also have their zlib header checked.
TEST(SessionWriter, StoresSmallEntriesRawAndLargerOnesAsOneZlibStream) {
    const Bytes prefix = NoiseBytes(3000, 1);
    // Around the raw limit, and across several 64 KiB chunks with one byte over.
    const std::vector<size_t> sizes = {0, 1, 108, 109, 65536, 196609};
    OpenArchive archive(prefix);
    SessionWriter writer(archive.File());
    std::vector<Bytes> contents;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Each entry gets its own seed (i + 10), so two entries never share content and a mix-up
        // between entries fails the comparison.
        contents.push_back(NoiseBytes(sizes[i], static_cast<uint32_t>(i + 10)));
        // Odd indices get the folder "sub\\dir" and even ones the empty folder, so both are
        // covered for raw and zlib sizes.
        writer.AddEntry("file" + std::to_string(i) + ".bin", i % 2 ? "sub\\dir" : "", kTime + i, AsText(contents[i]));
    }
    writer.Finish("Session1");
    const Bytes file = archive.Contents();

    ASSERT_GT(file.size(), prefix.size());
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), file.begin())) << "the bytes before the session changed";
    // Parsing starts from the end of the file, where the trailer sits, and walks back to the
    // entries.
    const StoredSession session = ParseSessionEndingAt(file, file.size());
    EXPECT_EQ(session.trailer.SessionName, "Session1");
    // The session's data starts exactly where the existing bytes end, at offset 3000.
    EXPECT_EQ(session.trailer.DataOffset, prefix.size());
    ASSERT_EQ(session.entries.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const StoredEntry& entry = session.entries[i];
        SCOPED_TRACE("entry of " + std::to_string(sizes[i]) + " bytes");
        EXPECT_EQ(entry.header.FileName, "file" + std::to_string(i) + ".bin");
        EXPECT_EQ(entry.header.Folder, i % 2 ? "sub\\dir" : "");
        // Entries added through AddEntry carry an empty SourceDir.
        EXPECT_EQ(entry.header.SourceDir, "");
        EXPECT_EQ(entry.header.FileTime, kTime + i);
        EXPECT_EQ(entry.header.Size, sizes[i]);
        if (sizes[i] > RawStoreLimit) {
            ASSERT_GE(entry.stored.size(), 2u);
            EXPECT_EQ(entry.stored[0], 0x78);
            // A writer built with only a file uses best compression; 0x78 0xDA is the zlib header
            // for that level.
            EXPECT_EQ(entry.stored[1], 0xDA) << "not the best-compression zlib header";
        }
        EXPECT_EQ(EntryContent(entry), contents[i]);
    }
}

// Entries over several compression blocks, at the fastest and the default level, on one and on two threads: the
// stub's own reader extracts each byte for byte, the level shows in the zlib header, and progress counts every
// content byte once, in order.
TEST(SessionWriter, ParallelStreamsAreReadBackByTheStubsReader) {
    struct Case {
        int level;
        unsigned threads;
        uint8_t headerByte;
    };
    // headerByte is the expected second zlib header byte: 0x01 for level 1 and 0xDA for level 9.
    // Level 1 runs on one and on two threads, so any difference from threading shows.
    const std::vector<Case> cases = {{1, 1, 0x01}, {1, 2, 0x01}, {9, 2, 0xDA}};
    // One byte each side of the 1 MiB block edge, and a tail past the second edge.
    const std::vector<size_t> sizes = {(1 << 20) - 1, (1 << 20) + 1, (5 << 19) + 3};
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.threads) + " threads");
        OpenArchive archive(NoiseBytes(2100, 20));
        SessionWriter writer(archive.File(), c.level, c.threads);
        std::vector<uint64_t> progress;
        writer.OnProgress = [&](uint64_t done) { progress.push_back(done); };
        std::vector<Bytes> contents;
        uint64_t total = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            // Half noise, half zeros: compressible, and a mismatch anywhere shows.
            Bytes content = NoiseBytes(sizes[i], static_cast<uint32_t>(30 + i));
            // Zeros the middle half. For 1048575 bytes that is indices 262143 up to 786431,
            // leaving noise at both ends.
            std::fill(content.begin() + static_cast<ptrdiff_t>(content.size() / 4),
                      content.begin() + static_cast<ptrdiff_t>(3 * content.size() / 4), 0);
            writer.AddEntry("part" + std::to_string(i) + ".bin", "", kTime, AsText(content));
            total += content.size();
            contents.push_back(std::move(content));
        }
        // The 4-byte "tiny" entry is why the final progress value is the total plus 4.
        writer.AddEntry("small.txt", "", kTime, std::string("tiny"));
        writer.Finish("Session1");
        const Bytes file = archive.Contents();

        const StoredSession session = ParseSessionEndingAt(file, file.size());
        ASSERT_EQ(session.entries.size(), sizes.size() + 1);
        // Only the first entry's header is checked; all three large entries share the level.
        EXPECT_EQ(session.entries[0].stored[1], c.headerByte);
        ASSERT_FALSE(progress.empty());
        // Progress may repeat a value but never goes back, and its last value must equal every
        // content byte written.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), total + 4);

        // The archive is served from memory, and UseOwnExecutable is false so the reader opens
        // "packed.exe" rather than the running program. Extracted paths are joined under "out"
        // with a backslash.
        MemoryFileSystem fs;
        fs.Put("packed.exe", file);
        TVexExeAppender reader(fs);
        reader.UseOwnExecutable = false;
        reader.SourceFile = "packed.exe";
        reader.DestDir = "out";
        reader.Extract("Session1");
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string path = "out\\part" + std::to_string(i) + ".bin";
            ASSERT_TRUE(fs.Has(path)) << path;
            EXPECT_TRUE(fs.Content(path) == contents[i]) << path << " differs from what was packed";
            // The stub's reader and the test's zlib decoding must agree with each other and with
            // the packed bytes.
            EXPECT_TRUE(EntryContent(session.entries[i]) == contents[i]) << "zlib reads " << path << " otherwise";
        }
    }
}

TEST(SessionWriter, SessionWithoutEntriesHasItsDataOffsetAtItsTrailer) {
    OpenArchive archive(NoiseBytes(2500, 2));
    // With no entries, nothing precedes the trailer, so the trailer and DataOffset both sit at
    // 2500, the end of the prefix.
    SessionWriter(archive.File()).Finish("Empty");
    const Bytes file = archive.Contents();
    const StoredSession session = ParseSessionEndingAt(file, file.size());
    EXPECT_EQ(session.trailer.EntryCount, 0);
    EXPECT_EQ(session.trailer.DataOffset, 2500u);
    EXPECT_EQ(session.trailerOffset, 2500u);
}

TEST(SessionWriter, SecondSessionStartsRightAfterTheFirstTrailer) {
    OpenArchive archive(NoiseBytes(2100, 3));
    SessionWriter first(archive.File());
    first.AddEntry("a.txt", "", kTime, std::string(500, 'a'));
    first.Finish("Session1");
    // The second writer shares the same FILE*, so it continues after the first session's trailer.
    // It also shows that "." is accepted as a folder.
    SessionWriter second(archive.File());
    second.AddEntry("b.txt", ".", kTime, std::string("b"));
    second.Finish("Extras");
    const Bytes file = archive.Contents();

    const std::vector<StoredSession> sessions = ParseSessions(file, file.size());
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].trailer.SessionName, "Session1");
    EXPECT_EQ(sessions[1].trailer.SessionName, "Extras");
    // The second session's data begins at the first trailer's offset plus TrailerSize, with no gap
    // between them.
    EXPECT_EQ(sessions[1].trailer.DataOffset, sessions[0].trailerOffset + TrailerSize);
    ASSERT_EQ(sessions[1].entries.size(), 1u);
    EXPECT_EQ(AsText(EntryContent(sessions[1].entries[0])), "b");
}

TEST(SessionWriter, SessionNameOf63CharactersFitsAndOf64IsRefused) {
    OpenArchive archive(NoiseBytes(2100, 4));
    SessionWriter writer(archive.File());
    writer.AddEntry("a.txt", "", kTime, std::string("a"));
    try {
        // The refusal raises from Finish and must leave the writer able to finish again. The
        // following Finish with 63 characters writes the one session that is parsed.
        writer.Finish(std::string(64, 'n'));
        FAIL() << "a 64-character session name was written";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Session name too long");
    }
    writer.Finish(std::string(63, 'n'));
    const Bytes file = archive.Contents();
    EXPECT_EQ(ParseSessionEndingAt(file, file.size()).trailer.SessionName, std::string(63, 'n'));
}

TEST(SessionWriter, RefusesEntryNamesAndFoldersThatDoNotFitBeforeWritingAnything) {
    struct Case {
        std::string fileName;
        std::string folder;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "", "Not a plain file name"},
        {".", "", "Not a plain file name"},
        {"..", "", "Not a plain file name"},
        {"dir\\a.txt", "", "Not a plain file name"},
        {"dir/a.txt", "", "Not a plain file name"},
        {"C:a.txt", "", "Not a plain file name"},
        // The stub refuses these, as Windows opens them as devices.
        {"con.txt", "", "Not a plain file name"},
        {"Lpt1", "", "Not a plain file name"},
        {std::string(256, 'f'), "", "File name too long"},
        {"a.txt", std::string(256, 'd'), "Folder name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.fileName + "\", folder \"" + c.folder + "\"");
        const Bytes prefix = NoiseBytes(2100, 5);
        OpenArchive archive(prefix);
        SessionWriter writer(archive.File());
        try {
            writer.AddEntry(c.fileName, c.folder, kTime, std::string("data"));
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
        // A refused name or folder leaves the file byte for byte as the prefix, so validation
        // happens before any write.
        EXPECT_EQ(archive.Contents(), prefix);
    }

    // The longest that fit.
    OpenArchive archive(NoiseBytes(2100, 6));
    SessionWriter writer(archive.File());
    // 255 characters is the longest accepted for both the file name and the folder; the cases
    // above refuse 256.
    writer.AddEntry(std::string(255, 'f'), std::string(255, 'd'), kTime, std::string("data"));
    writer.Finish("Session1");
    const Bytes file = archive.Contents();
    const StoredSession session = ParseSessionEndingAt(file, file.size());
    ASSERT_EQ(session.entries.size(), 1u);
    EXPECT_EQ(session.entries[0].header.FileName, std::string(255, 'f'));
    EXPECT_EQ(session.entries[0].header.Folder, std::string(255, 'd'));
}

TEST(SessionWriter, ContentThatEndsEarlyOrWouldPass2GiBIsRefused) {
    struct Case {
        const char* what;
        uint64_t claimed;
        uint64_t delivered;
        const char* message;
    };
    // 0x80000000 is 2^31. That case delivers nothing, so the refusal has to come from the claimed
    // size alone, before any content is read.
    const std::vector<Case> cases = {
        {"raw entry cut short", 100, 50, "Cannot read all of big.bin"},
        {"zlib entry cut short", 200000, 70000, "Cannot read all of big.bin"},
        {"2 GiB entry", 0x80000000ULL, 0, "2 GiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenArchive archive(NoiseBytes(2100, 7));
        SessionWriter writer(archive.File());
        ShortStream content(c.claimed, c.delivered);
        try {
            writer.AddEntry("big.bin", "", kTime, content);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

TEST(SessionWriter, WriteFailureRaises) {
    // The file is opened "rb", so the first write into it fails.
    OpenArchive archive(NoiseBytes(2100, 9), "rb");
    SessionWriter writer(archive.File());
    try {
        // AddEntry already writes, so the failure surfaces here rather than at Finish.
        writer.AddEntry("a.txt", "", kTime, std::string("data"));
        FAIL() << "wrote into a file opened read-only";
    } catch (const Exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("Cannot write the packaged file"));
    }
}

} // namespace
