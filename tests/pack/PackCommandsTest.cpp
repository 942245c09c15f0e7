// The packaging tool's commands, run in-process on real files: what build writes is what extract gives back, sessions
// chain and are found by name, folders route entries, hostile folders and failed builds leave nothing behind.
#include "PackCommands.h"

#include "NativeFiles.h"
#include "SessionBytes.h"
#include "SessionWriter.h"
#include "TempDir.h"
#include "archive/FileSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Counted in 100-nanosecond ticks from the FILETIME epoch, as the zero case in
// ListShowsEntryTimesInUtc shows; Put stamps it on every input unless given another time.
constexpr uint64_t kTime = 132593079671234567; // 2021-03-04T05:06:07.1234567Z

// The rfind at position 0 is a prefix test; it fails on an empty text, so back() is never reached
// on an empty string. A message spread over two lines, or missing its final newline, fails.
bool IsOneErrorLine(const std::string& text) {
    return text.rfind("halvane-pack: ", 0) == 0 && text.back() == '\n' &&
           std::count(text.begin(), text.end(), '\n') == 1;
}

// Each test gets its own TempDir, so the Listing comparisons see only what that test and the tool
// wrote.
class PackTool : public ::testing::Test {
protected:
    struct Result {
        int code;
        std::string out;
        std::string err;
    };

    // Runs the tool in this process, with input as its standard input and both output streams
    // captured, so exit code, output and error text can each be checked exactly.
    Result Run(const std::vector<std::string>& args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        const int code = RunPack(args, in, out, err);
        return {code, out.str(), err.str()};
    }

    // A file below the temporary directory with the given content and last-write time.
    std::string Put(const std::string& name, const Bytes& content, uint64_t fileTime = kTime) {
        // Parent folders are created first, so names like "in/a.txt" need no setup.
        const std::string path = dir_.File(name);
        fs::create_directories(fs::path(path).parent_path());
        std::unique_ptr<IWriteStream> stream = PlatformFileSystem().Create(path);
        // EXPECT rather than ASSERT: the path is returned even when creation failed, and the later
        // tool run then reports the missing file.
        EXPECT_TRUE(stream) << path;
        if (stream) {
            EXPECT_EQ(stream->Write(content.data(), content.size()), content.size());
            // The time is set after the content is written; extract and list are later checked
            // against this exact value.
            EXPECT_TRUE(stream->SetLastWriteTime(fileTime));
        }
        return path;
    }

    // Not an executable image, so nothing in it is taken for a signature.
    std::string Stub() { return Put("stub.exe", NoiseBytes(4096, 99)); }

    // Relative paths of everything below root (the temporary directory by default), with forward slashes.
    std::set<std::string> Listing(const std::string& root = "") const {
        // Directories are listed too, which is why expected sets include entries such as "sub" and
        // "sub/dir".
        const fs::path base = root.empty() ? fs::path(dir_.Path()) : fs::path(root);
        std::set<std::string> paths;
        for (const auto& item : fs::recursive_directory_iterator(base))
            paths.insert(fs::relative(item.path(), base).generic_string());
        return paths;
    }

    // The error text is printed on a nonzero code, so a failed run shows the tool's own message.
    void ExpectSuccess(const Result& result) {
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }

    TempDir dir_;
};

// Checks a full build, list and extract round trip.
TEST_F(PackTool, ExtractGivesBackEveryByteAndTimeThatBuildStored) {
    struct File {
        std::string name;
        size_t size;
        uint64_t time;
    };
    // Empty, the largest raw entry, the smallest zlib entry, and one spanning four 64 KiB chunks.
    const std::vector<File> files = {{"empty.bin", 0, kTime},
                                     {"raw.bin", 108, kTime + 10000001},
                                     {"zlib.bin", 109, kTime - 30000007},
                                     {"big.bin", 196609, kTime + 864000000000}};
    const std::string stub = Stub();
    std::vector<std::string> args = {"build", "-o", dir_.File("packed.exe"), "--stub", stub};
    // Each file's content is seeded by its index, so the same NoiseBytes call later rebuilds the
    // expected bytes.
    for (size_t i = 0; i < files.size(); ++i)
        args.push_back(Put("in/" + files[i].name, NoiseBytes(files[i].size, static_cast<uint32_t>(i)), files[i].time));
    const Result built = Run(args);
    ExpectSuccess(built);
    // Empty files still count as entries: four inputs, four entries.
    EXPECT_THAT(built.out, HasSubstr("4 entries"));

    const Bytes packed = ReadBytes(dir_.File("packed.exe"));
    const Bytes stubBytes = ReadBytes(stub);
    ASSERT_GT(packed.size(), stubBytes.size());
    // The output starts with the stub copied byte for byte, and the session data follows it.
    EXPECT_TRUE(std::equal(stubBytes.begin(), stubBytes.end(), packed.begin())) << "the stub is not copied as it is";
    const std::vector<StoredSession> sessions = ParseSessions(packed, packed.size());
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].trailer.SessionName, "Session1");
    // DataOffset is the stub length, 4096 here, so the session begins right after the stub.
    EXPECT_EQ(sessions[0].trailer.DataOffset, stubBytes.size());
    ASSERT_EQ(sessions[0].entries.size(), files.size());

    const Result listed = Run({"list", dir_.File("packed.exe")});
    ExpectSuccess(listed);
    // The byte total counts original sizes: 0 + 108 + 109 + 196609 = 196826. 196609 is 3 × 65536 +
    // 1, so big.bin needs four 64 KiB chunks.
    EXPECT_THAT(listed.out,
                StartsWith("session \"Session1\": 4 entries, " + std::to_string(108 + 109 + 196609) + " bytes\n"));

    ExpectSuccess(Run({"extract", dir_.File("packed.exe"), "-d", dir_.File("out")}));
    for (size_t i = 0; i < files.size(); ++i) {
        const StoredEntry& entry = sessions[0].entries[i];
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(entry.header.FileName, files[i].name);
        EXPECT_EQ(entry.header.Folder, "");
        EXPECT_EQ(entry.header.SourceDir, "") << "the packer's directories leak into the archive";
        // Times differ per file (kTime + 10000001 is one second and one tick later; + 864000000000
        // is one day), so a time copied from the wrong entry shows.
        EXPECT_EQ(entry.header.FileTime, files[i].time);
        const Bytes content = NoiseBytes(files[i].size, static_cast<uint32_t>(i));
        EXPECT_EQ(EntryContent(entry), content);
        // Entries above RawStoreLimit must be compressed; the two bytes checked are the start of
        // the stored stream.
        if (files[i].size > RawStoreLimit) {
            ASSERT_GE(entry.stored.size(), 2u);
            EXPECT_EQ(entry.stored[0], 0x78);
            EXPECT_EQ(entry.stored[1], 0xDA);
        }
        // A list line is two tabs, name, original size, stored size, then the time.
        EXPECT_THAT(listed.out, HasSubstr("\t\t" + files[i].name + "\t" + std::to_string(files[i].size) + "\t" +
                                          std::to_string(entry.header.StoredSize) + "\t"));

        const std::string extracted = dir_.File("out") + "/" + files[i].name;
        EXPECT_EQ(ReadBytes(extracted), content);
        EXPECT_EQ(ReadLastWriteTime(extracted), files[i].time);
    }
}

TEST_F(PackTool, ListShowsEntryTimesInUtc) {
    struct Case {
        uint64_t fileTime;
        const char* text;
    };
    // The cases cover tick zero, a single tick in the seventh fractional digit, the last tick of a
    // leap day and a century year.
    const std::vector<Case> cases = {
        {0, "1601-01-01T00:00:00.0000000Z"},
        {116443872000000001, "1969-12-31T00:00:00.0000001Z"},
        {125963423999999999, "2000-02-29T23:59:59.9999999Z"},
        {kTime, "2021-03-04T05:06:07.1234567Z"},
        {157520592000000000, "2100-03-01T12:00:00.0000000Z"},
    };
    // A noise file stands in for a stub, and SessionWriter writes the entries directly, so any
    // FileTime can be stored without going through build.
    const std::string packed = Put("packed.exe", NoiseBytes(3000, 1));
    {
        std::FILE* file = std::fopen(packed.c_str(), "r+b");
        ASSERT_TRUE(file);
        SessionWriter writer(file);
        for (size_t i = 0; i < cases.size(); ++i)
            writer.AddEntry("f" + std::to_string(i), "", cases[i].fileTime, std::string("x"));
        writer.Finish("Session1");
        std::fclose(file);
    }
    const Result listed = Run({"list", packed});
    ExpectSuccess(listed);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_THAT(listed.out, HasSubstr("\t\tf" + std::to_string(i) + "\t1\t1\t" + cases[i].text + "\n"));
}

TEST_F(PackTool, AppendAddsASecondSessionThatIsFoundByName) {
    const std::string packed = dir_.File("packed.exe");
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), Put("in/a.txt", {'a'})}));
    const Bytes first = ReadBytes(packed);
    // --append without --stub adds a session to the existing output instead of starting from a
    // stub.
    ExpectSuccess(Run({"build", "-o", packed, "--append", "--session", "Extras", Put("in/b.txt", {'b'})}));

    const Bytes both = ReadBytes(packed);
    ASSERT_GT(both.size(), first.size());
    // The earlier bytes must be kept exactly; the new session is only added at the end.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin())) << "--append changed the first session";
    const std::vector<StoredSession> sessions = ParseSessions(both, both.size());
    ASSERT_EQ(sessions.size(), 2u);
    // The second session's data starts where the old file ended.
    EXPECT_EQ(sessions[1].trailer.DataOffset, first.size());

    const Result listed = Run({"list", packed});
    ExpectSuccess(listed);
    const size_t firstAt = listed.out.find("session \"Session1\"");
    const size_t secondAt = listed.out.find("session \"Extras\"");
    ASSERT_NE(firstAt, std::string::npos);
    ASSERT_NE(secondAt, std::string::npos);
    EXPECT_LT(firstAt, secondAt) << "sessions not listed first to last";

    // Without --session, extract takes "Session1", the first one.
    ExpectSuccess(Run({"extract", packed, "-d", dir_.File("one")}));
    EXPECT_EQ(Listing(dir_.File("one")), std::set<std::string>{"a.txt"});
    ExpectSuccess(Run({"extract", packed, "-d", dir_.File("two"), "--session", "Extras"}));
    EXPECT_EQ(Listing(dir_.File("two")), std::set<std::string>{"b.txt"});

    // Names compare case-sensitively.
    const Result wrongCase = Run({"extract", packed, "-d", dir_.File("three"), "--session", "session1"});
    EXPECT_EQ(wrongCase.code, 1);
    // The error names the archive path and ends the line.
    EXPECT_EQ(wrongCase.err, "halvane-pack: Session not found on extract from " + packed + "\n");
}

TEST_F(PackTool, BytesAfterTheLastTrailerAreTolerated) {
    const std::string packed = dir_.File("packed.exe");
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), Put("in/a.txt", NoiseBytes(300, 5))}));
    Bytes bytes = ReadBytes(packed);
    // 57 bytes of junk after the last trailer; list and extract must still find the session.
    bytes.insert(bytes.end(), 57, 0xEE);
    WriteBytes(packed, bytes);

    const Result listed = Run({"list", packed});
    ExpectSuccess(listed);
    EXPECT_THAT(listed.out, HasSubstr("\t\ta.txt\t300\t"));
    ExpectSuccess(Run({"extract", packed, "-d", dir_.File("out")}));
    EXPECT_EQ(ReadBytes(dir_.File("out") + "/a.txt"), NoiseBytes(300, 5));
}

TEST_F(PackTool, SessionNameOf63CharactersWorksAnd64IsRefused) {
    const std::string packed = dir_.File("packed.exe");
    const std::string name63(63, 's');
    // 63 characters is the longest name build and extract accept.
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), "--session", name63, Put("in/a.txt", {'a'})}));
    ExpectSuccess(Run({"extract", packed, "-d", dir_.File("out"), "--session", name63}));
    EXPECT_EQ(ReadBytes(dir_.File("out") + "/a.txt"), Bytes{'a'});

    const std::string name64(64, 's');
    // The run has no inputs; it fails on the name before any output file exists.
    const Result built = Run({"build", "-o", dir_.File("other.exe"), "--stub", Stub(), "--session", name64});
    EXPECT_EQ(built.code, 1);
    EXPECT_EQ(built.err, "halvane-pack: Session name too long\n");
    EXPECT_FALSE(fs::exists(dir_.File("other.exe")));
    const Result extracted = Run({"extract", packed, "-d", dir_.File("out"), "--session", name64});
    EXPECT_EQ(extracted.code, 1);
    EXPECT_EQ(extracted.err, "halvane-pack: Session name too long\n");
}

TEST_F(PackTool, FoldersDecideWhereEntriesLand) {
    const std::string packed = dir_.File("packed.exe");
    // --folder applies to the inputs after it; root.txt comes before any --folder and gets an
    // empty folder.
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), Put("in/root.txt", {'r'}), //
                       "--folder", ".", Put("in/dot.txt", {'d'}),                          //
                       "--folder", "sub/dir", Put("in/deep.txt", {'s'}),                   //
                       "--folder", "other\\place", Put("in/far.txt", {'o'}),               //
                       "--folder", "QTOOL.SATELLITE:QVIEW.EXE", Put("in/skin.dat", {'q'})}));

    const Bytes bytes = ReadBytes(packed);
    const std::vector<StoredSession> sessions = ParseSessions(bytes, bytes.size());
    ASSERT_EQ(sessions.size(), 1u);
    std::vector<std::string> folders;
    for (const StoredEntry& entry : sessions[0].entries)
        folders.push_back(entry.header.Folder);
    // The stub creates nested folders at backslashes, so that is how they are stored.
    EXPECT_EQ(folders, (std::vector<std::string>{"", ".", "sub\\dir", "other\\place", "QTOOL.SATELLITE:QVIEW.EXE"}));

    ExpectSuccess(Run({"extract", packed, "-d", dir_.File("out")}));
    // "." and the colon-bearing folder both put their files at the top of the destination; only
    // the plain nested folders create directories.
    EXPECT_EQ(Listing(dir_.File("out")),
              (std::set<std::string>{"root.txt", "dot.txt", "sub", "sub/dir", "sub/dir/deep.txt", "other",
                                     "other/place", "other/place/far.txt", "skin.dat"}));
    EXPECT_EQ(ReadBytes(dir_.File("out") + "/sub/dir/deep.txt"), Bytes{'s'});
}

TEST_F(PackTool, HostileFoldersAreRefusedAndNothingIsWrittenOutsideTheDestination) {
    // An absolute path that would land inside the temporary directory, where the check below would see it.
#ifdef _WIN32
    const std::string absolute = dir_.Path().substr(2) + "\\elsewhere"; // without the drive
#else
    const std::string absolute = dir_.Path() + "/elsewhere";
#endif
    const std::vector<std::string> folders = {
        "..",           "..\\escaped",  "../escaped", "sub\\..\\..\\escaped", "sub/../../escaped",
        "...\\escaped", ".. \\escaped", "C:escaped",  "C:\\escaped",          "\\\\server\\share",
        absolute};
    const std::string packed = dir_.File("packed.exe");
    for (const std::string& folder : folders) {
        SCOPED_TRACE("folder " + folder);
        // The file is rewritten with fresh noise each time, so every folder is tried on an archive
        // holding just these two entries.
        WriteBytes(packed, NoiseBytes(2500, 3));
        {
            std::FILE* file = std::fopen(packed.c_str(), "r+b");
            ASSERT_TRUE(file);
            SessionWriter writer(file);
            writer.AddEntry("first.txt", "", kTime, std::string("first"));
            // The hostile folder is on the second entry, after a harmless first one.
            writer.AddEntry("evil.txt", folder, kTime, std::string("evil"));
            writer.Finish("Session1");
            std::fclose(file);
        }
        const Result result = Run({"extract", packed, "-d", dir_.File("out")});
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(IsOneErrorLine(result.err)) << result.err;
        EXPECT_THAT(result.err, HasSubstr("Refusing folder \"" + folder + "\""));
        // first.txt is extracted before the refusal, and evil.txt appears nowhere under the
        // temporary directory, the absolute-path case included.
        EXPECT_EQ(Listing(), (std::set<std::string>{"packed.exe", "out", "out/first.txt"}));
        fs::remove_all(dir_.File("out"));
    }
}

TEST_F(PackTool, DamagedEntryHeaderIsReportedByListAndExtract) {
    const std::string packed = dir_.File("packed.exe");
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), Put("in/a.txt", {'a'}), Put("in/b.txt", {'b'})}));
    Bytes bytes = ReadBytes(packed);
    // The stub is 4096 bytes, and the first entry is its header plus one stored byte ('a' is small
    // enough to be kept raw), so this is where the second header starts.
    const uint64_t second = 4096 + EntryHeaderSize + 1;
    bytes[second + 5] ^= 0x20; // a letter of the second entry's file name
    WriteBytes(packed, bytes);

    const Result listed = Run({"list", packed});
    EXPECT_EQ(listed.code, 1);
    EXPECT_TRUE(IsOneErrorLine(listed.err)) << listed.err;
    EXPECT_THAT(listed.err, HasSubstr("Damaged header at offset " + std::to_string(second)));
    const Result extracted = Run({"extract", packed, "-d", dir_.File("out")});
    EXPECT_EQ(extracted.code, 1);
    // extract reports a shorter, fixed message naming the archive, where list gives the offset.
    EXPECT_EQ(extracted.err, "halvane-pack: File prefix format error on extract from " + packed + "\n");

    // A file with no session at all gets its own message.
    const Result noSession = Run({"list", Stub()});
    EXPECT_EQ(noSession.code, 1);
    EXPECT_THAT(noSession.err, HasSubstr("No session found in"));
}

TEST_F(PackTool, ExtractHoldsAStrangersFileToTheReadersLimits) {
    // Entries as the packer wrote them, then bent in place with their checksums recomputed: the first gets a device
    // name, or the second a Size one byte short of what its stream inflates to.
    const std::string packed = dir_.File("packed.exe");
    ExpectSuccess(Run(
        {"build", "-o", packed, "--stub", Stub(), Put("in/abc.txt", {'a'}), Put("in/big.bin", NoiseBytes(5000, 7))}));
    const Bytes good = ReadBytes(packed);
    // Offsets as in DamagedEntryHeaderIsReportedByListAndExtract: the first header right after the
    // 4096-byte stub, the second after it and the one raw byte of abc.txt.
    const size_t first = 4096;
    const size_t second = first + EntryHeaderSize + 1;
    // Recomputes the checksum over the first EntryHeaderChecksummed header bytes and stores it
    // little-endian right after them; without this the reader rejects the checksum and never
    // reaches the name or size check.
    const auto reseal = [](Bytes& bytes, size_t header) {
        const uint32_t sum = ArchiveChecksum(bytes.data() + header, EntryHeaderChecksummed);
        for (int i = 0; i < 4; ++i)
            bytes[header + EntryHeaderChecksummed + i] = static_cast<uint8_t>(sum >> (8 * i));
    };
    Bytes deviceName = good;
    // "con" has the same length as "abc", so the name length stored in the header stays valid.
    std::copy_n("con", 3, deviceName.begin() + static_cast<std::ptrdiff_t>(first + 5));
    reseal(deviceName, first);
    Bytes overlong = good;
    // Only the low byte changes: 5000 is 0x1388 and 4999 is 0x1387, so the higher bytes already
    // match.
    overlong[second + 772] = static_cast<uint8_t>((5000 - 1) & 0xFF);
    reseal(overlong, second);

    const std::string out = dir_.File("out");
    WriteBytes(packed, deviceName);
    const Result refused = Run({"extract", packed, "-d", out});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "halvane-pack: File prefix format error on extract from " + packed + "\n");
    // The device name is refused before anything is written, so nothing is created under out.
    EXPECT_EQ(Listing(out), std::set<std::string>{});

    fs::remove_all(out);
    WriteBytes(packed, overlong);
    const Result failed = Run({"extract", packed, "-d", out});
    EXPECT_EQ(failed.code, 1);
    // Extraction stops at big.bin, and abc.txt, written before it, is kept; the path in the
    // message is joined with a backslash.
    EXPECT_EQ(failed.err, "halvane-pack: Extract error on " + out + "\\big.bin\n");
    EXPECT_EQ(Listing(out), std::set<std::string>{"abc.txt"});
}

// A PE image whose security directory names a certificate table at its end, as a signing tool leaves it.
Bytes SignedImage() {
    Bytes image(4096, 0);
    image[0] = 'M';
    image[1] = 'Z';
    // At 0x3C the DOS header holds the offset of the PE signature, 0x40 here.
    image[0x3C] = 0x40;
    const size_t pe = 0x40;
    image[pe] = 'P';
    image[pe + 1] = 'E';
    // The signature's 4 bytes plus 16 bytes into the file header is where the optional-header size
    // is stored; 224 is the PE32 size.
    image[pe + 4 + 16] = 224; // size of the optional header
    const size_t optional = pe + 24;
    image[optional] = 0x0B; // PE32
    image[optional + 1] = 0x01;
    // Optional-header offset 92 is the data-directory count in PE32.
    image[optional + 92] = 16; // data directories
    // Directories start at optional-header offset 96 and are 8 bytes each; index 4 is the security
    // directory.
    const size_t security = optional + 96 + 4 * 8;
    image[security + 1] = 0x0C; // table at 3072
    image[security + 5] = 0x04; // of 1024 bytes
    // 3072 + 1024 = 4096, so the table ends exactly at the end of the image.
    std::fill(image.begin() + 3072, image.end(), 0x5A);
    return image;
}

TEST_F(PackTool, FailedBuildLeavesNeitherOutputNorTemporaryFile) {
    const std::string out = dir_.File("packed.exe");
    const std::string stub = Stub();
    const std::string input = Put("in/a.txt", NoiseBytes(5000, 8));
    // A directory named like a file, to be passed as an input.
    fs::create_directories(dir_.File("in/folder.txt"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"missing input", {"build", "-o", out, "--stub", stub, input, dir_.File("in/missing.txt")}, "missing.txt"},
        {"directory as input", {"build", "-o", out, "--stub", stub, dir_.File("in/folder.txt")}, "folder.txt"},
        {"missing stub", {"build", "-o", out, "--stub", dir_.File("nostub.exe"), input}, "nostub.exe"},
        {"signed stub", {"build", "-o", out, "--stub", Put("signed.exe", SignedImage()), input}, "is signed"},
        {"long session name",
         {"build", "-o", out, "--stub", stub, "--session", std::string(64, 'n'), input},
         "Session name too long"},
        // Found only while the session is written, after the stub was copied.
        {"long folder",
         {"build", "-o", out, "--stub", stub, input, "--folder", std::string(256, 'f'), input},
         "Folder name too long"},
        {"append without output", {"build", "-o", out, "--append", input}, "packed.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each failure must leave the listing as it was: no output and no temporary file, even for
        // the long folder, which fails after the stub was copied.
        const std::set<std::string> before = Listing();
        const Result result = Run(c.args);
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(IsOneErrorLine(result.err)) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_EQ(Listing(), before);
    }

    // A failed --append leaves the file as it was.
    ExpectSuccess(Run({"build", "-o", out, "--stub", stub, input}));
    const Bytes good = ReadBytes(out);
    const std::set<std::string> before = Listing();
    // The same folder failure during --append must leave the existing archive unchanged, byte for
    // byte.
    const Result result = Run({"build", "-o", out, "--append", "--folder", std::string(256, 'f'), input});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(ReadBytes(out), good);
}

TEST_F(PackTool, RebuildReplacesTheOutputAndNothingElse) {
    const std::string out = dir_.File("packed.exe");
    // Where a temporary name might fall: such a file is left alone.
    const std::string bystander = Put("packed.exe.tmp1", {'k'});
    ExpectSuccess(Run({"build", "-o", out, "--stub", Stub(), Put("in/a.txt", {'a'})}));
    // A build without --append replaces the output: only b.txt remains in the single session.
    ExpectSuccess(Run({"build", "-o", out, "--stub", Stub(), Put("in/b.txt", {'b'})}));
    EXPECT_EQ(ReadBytes(bystander), Bytes{'k'});
    const Bytes bytes = ReadBytes(out);
    const std::vector<StoredSession> sessions = ParseSessions(bytes, bytes.size());
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].entries.size(), 1u);
    EXPECT_EQ(sessions[0].entries[0].header.FileName, "b.txt");
    EXPECT_EQ(Listing(),
              (std::set<std::string>{"stub.exe", "in", "in/a.txt", "in/b.txt", "packed.exe", "packed.exe.tmp1"}));
}

TEST_F(PackTool, HashPasswordPrintsTheStoredPasswordValue) {
    // Worked out separately from the generator and the sine table.
    struct Case {
        std::string input;
        const char* hash;
    };
    const std::vector<Case> cases = {
        {"secret\n", "408382745"},
        {"  secret\t\r\n", "408382745"}, // blanks, control characters and a Windows line end are trimmed
        {"Hello, World!", "241622766"},
        {"\n", "366722058"},
        {"CanCel\nsecond line", "103462891"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The password is read from standard input: surrounding blanks are trimmed, only the first
        // line counts, and a bare line end still prints a value, not an error.
        const Result result = Run({"hash-password"}, c.input);
        ExpectSuccess(result);
        EXPECT_EQ(result.out, std::string(c.hash) + "\n");
    }
}

TEST_F(PackTool, WrongCommandLinesGetUsageHelp) {
    // With no arguments, usage goes to the error stream with exit code 2; --help prints it to
    // standard output and exits 0.
    const Result none = Run({});
    EXPECT_EQ(none.code, 2);
    EXPECT_THAT(none.err, StartsWith("usage: halvane-pack build"));
    const Result help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_THAT(help.out, StartsWith("usage: halvane-pack build"));

    const std::string out = dir_.File("packed.exe");
    // Unknown command, missing -o or --stub, --append with --stub, an unknown option, an option
    // without its value, extract without -d, list without a file, and hash-password with an
    // argument.
    const std::vector<std::vector<std::string>> wrong = {
        {"frobnicate"},
        {"build", "--stub", "stub.exe"},
        {"build", "-o", out},
        {"build", "-o", out, "--stub", "stub.exe", "--append"},
        {"build", "-o", out, "--stub", "stub.exe", "--bogus"},
        {"build", "-o", out, "--stub"},
        {"extract", out},
        {"list"},
        {"hash-password", "secret"},
    };
    for (const std::vector<std::string>& args : wrong) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Result result = Run(args);
        EXPECT_EQ(result.code, 2);
        EXPECT_TRUE(IsOneErrorLine(result.err)) << result.err;
    }
    // None of the refused command lines created the output.
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
