// The packaging tool's commands, run in-process on real files: what build writes is what extract gives back, sessions
// chain and are found by name, folders route entries, hostile folders and failed builds leave nothing behind.
#include "PackCommands.h"

#include "NativeFiles.h"
#include "PeBytes.h"
#include "PeResources.h"
#include "ProgramDetails.h"
#include "SessionBytes.h"
#include "SessionWriter.h"
#include "SettingsCases.h"
#include "SettingsCheck.h"
#include "TempDir.h"
#include "archive/FileSystem.h"
#include "dialogs/PasswordHash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// An MZ header pointing at a PE signature, noise behind it: what the packer takes for a Windows program.
Bytes ProgramImage(size_t size, uint32_t seed) {
    // Noise after the header area makes each seed a different but repeatable program. The caller
    // must ask for at least 512 bytes, because that whole area is zeroed unconditionally.
    Bytes image = NoiseBytes(size, seed);
    // Zeroing the first 512 bytes keeps noise out of every header field, so only the bytes set
    // below decide what the packer sees. It also leaves the two bytes after "PE" zero, which
    // completes the four-byte PE signature.
    std::fill(image.begin(), image.begin() + 512, uint8_t{0});
    image[0] = 'M';
    image[1] = 'Z';
    // Offset 0x3C holds the little-endian file offset of the PE signature. 0x40 points just past
    // the 64-byte DOS header, where the next two lines put the signature.
    image[0x3C] = 0x40;
    image[0x40] = 'P';
    image[0x41] = 'E';
    return image;
}

// Windows file-time ticks of 100 ns. Tests shift it by tick counts: 10000001 is one second and one
// tick, and 864000000000 is one day.
constexpr uint64_t kTime = 132593079671234567; // 2021-03-04T05:06:07.1234567Z

// Matches output that is exactly one prefixed line ending in its only newline. rfind with position
// 0 can match only at the start, so it works as a starts-with test. It runs first, so an empty
// string fails there and never reaches back().
bool IsOneErrorLine(const std::string& text) {
    return text.rfind("halvane-pack: ", 0) == 0 && text.back() == '\n' &&
           std::count(text.begin(), text.end(), '\n') == 1;
}

// Each test gets its own TempDir. Every command runs in this process through RunPack, with string
// streams standing in for standard input, output and error.
class PackTool : public ::testing::Test {
protected:
    struct Result {
        int code;
        std::string out;
        std::string err;
    };

    // Runs one command with input as standard input. No terminal is passed, so password prompts
    // and progress display stay off unless a test calls RunPack itself.
    Result Run(const std::vector<std::string>& args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        const int code = RunPack(args, in, out, err);
        return {code, out.str(), err.str()};
    }

    // A file below the temporary directory with the given content and last-write time.
    std::string Put(const std::string& name, const Bytes& content, uint64_t fileTime = kTime) {
        const std::string path = dir_.File(name);
        fs::create_directories(fs::path(path).parent_path());
        // Written through the archive library's platform file system, so the last-write time is
        // set in the same 100 ns ticks the archive stores. Failures are expectations rather than
        // assertions, so the path is still returned and the test carries on.
        std::unique_ptr<IWriteStream> stream = PlatformFileSystem().Create(path);
        EXPECT_TRUE(stream) << path;
        if (stream) {
            EXPECT_EQ(stream->Write(content.data(), content.size()), content.size());
            EXPECT_TRUE(stream->SetLastWriteTime(fileTime));
        }
        return path;
    }

    // A Windows program to the packer's check, without a security directory, so nothing in it is taken for a
    // signature.
    std::string Stub() { return Put("stub.exe", ProgramImage(4096, 99)); }

    // The three files every show needs, and the settings given.
    std::vector<std::string> ShowFiles(const std::string& settings = "[Settings]\r\nPassword=0\r\n",
                                       const std::string& settingsName = "show.ini") {
        // Always projector, hook library and settings, in that order; tests rely on show[0],
        // show[1] and show[2]. A second call rewrites the same three paths with the same program
        // bytes.
        return {Put("show/projector.exe", ProgramImage(3000, 5)), Put("show/tamblerun.dll", ProgramImage(2000, 6)),
                Put("show/" + settingsName, Bytes(settings.begin(), settings.end()))};
    }

    // Relative paths of everything below root (the temporary directory by default), with forward slashes.
    std::set<std::string> Listing(const std::string& root = "") const {
        // An empty root means the fixture's directory. Directories are listed as well as files.
        // The iterator throws if the root is missing, so listing a destination also demands that
        // it was created.
        const fs::path base = root.empty() ? fs::path(dir_.Path()) : fs::path(root);
        std::set<std::string> paths;
        for (const auto& item : fs::recursive_directory_iterator(base))
            paths.insert(fs::relative(item.path(), base).generic_string());
        return paths;
    }

    // For builds that may print warnings: it checks only the exit status and that the output
    // exists. ExpectSuccess also demands an empty standard error.
    void ExpectPackedOk(const Result& result, const std::string& out) {
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_TRUE(fs::exists(out));
    }

    void ExpectSuccess(const Result& result) {
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }

    TempDir dir_;
};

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
    // The times differ from kTime by one second and one tick, by three seconds and seven ticks,
    // and by a whole day. A shifted or truncated time therefore shows up on a single entry.
    const std::string stub = Stub();
    std::vector<std::string> args = {"build", "-o", dir_.File("packed.exe"), "--stub", stub, "--raw"};
    // Each file's noise seed is its index. That lets the loop below regenerate the expected
    // content instead of keeping it.
    for (size_t i = 0; i < files.size(); ++i)
        args.push_back(Put("in/" + files[i].name, NoiseBytes(files[i].size, static_cast<uint32_t>(i)), files[i].time));
    const Result built = Run(args);
    ExpectSuccess(built);
    EXPECT_THAT(built.out, HasSubstr("4 entries"));

    const Bytes packed = ReadBytes(dir_.File("packed.exe"));
    const Bytes stubBytes = ReadBytes(stub);
    ASSERT_GT(packed.size(), stubBytes.size());
    // The packed file must start with the stub unchanged, byte for byte.
    EXPECT_TRUE(std::equal(stubBytes.begin(), stubBytes.end(), packed.begin())) << "the stub is not copied as it is";
    const std::vector<StoredSession> sessions = ParseSessions(packed, packed.size());
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].trailer.SessionName, "Session1");
    // The session's data starts exactly where the stub ends, at byte 4096.
    EXPECT_EQ(sessions[0].trailer.DataOffset, stubBytes.size());
    ASSERT_EQ(sessions[0].entries.size(), files.size());

    const Result listed = Run({"list", dir_.File("packed.exe")});
    ExpectSuccess(listed);
    // The byte total is 108 + 109 + 196609 = 196826, since the empty file adds nothing. The folder
    // column is empty for every entry, which is why each row below has two tabs before the name.
    EXPECT_THAT(listed.out, StartsWith(dir_.File("packed.exe") + ": 1 session, not signed\n" +
                                       "session \"Session1\": 4 entries, " + std::to_string(108 + 109 + 196609) +
                                       " bytes\n\tfolder\tname\tsize\tstored size\tlast written (UTC)\n"));

    ExpectSuccess(Run({"extract", dir_.File("packed.exe"), "-d", dir_.File("out")}));
    for (size_t i = 0; i < files.size(); ++i) {
        const StoredEntry& entry = sessions[0].entries[i];
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(entry.header.FileName, files[i].name);
        EXPECT_EQ(entry.header.Folder, "");
        EXPECT_EQ(entry.header.SourceDir, "") << "the packer's directories leak into the archive";
        EXPECT_EQ(entry.header.FileTime, files[i].time);
        const Bytes content = NoiseBytes(files[i].size, static_cast<uint32_t>(i));
        EXPECT_EQ(EntryContent(entry), content);
        // Past RawStoreLimit the stored bytes must be a zlib stream. 0x78 is the usual zlib method
        // byte, and 0xDA is the flag byte for the best-compression level. The 108-byte file stays
        // raw, so the check applies only to the last two.
        if (files[i].size > RawStoreLimit) {
            ASSERT_GE(entry.stored.size(), 2u);
            EXPECT_EQ(entry.stored[0], 0x78);
            EXPECT_EQ(entry.stored[1], 0xDA);
        }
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
    // Edges of the tick-to-date conversion. Tick zero is the 1601 epoch. The 1969 case is the 1970
    // epoch, 116444736000000000, minus one day plus one tick. Then come the last tick of a leap
    // day and the day after 2100's February, which has no 29th.
    const std::vector<Case> cases = {
        {0, "1601-01-01T00:00:00.0000000Z"},
        {116443872000000001, "1969-12-31T00:00:00.0000001Z"},
        {125963423999999999, "2000-02-29T23:59:59.9999999Z"},
        {kTime, "2021-03-04T05:06:07.1234567Z"},
        {157520592000000000, "2100-03-01T12:00:00.0000000Z"},
    };
    // Plain noise rather than a program: list still finds a session that SessionWriter appended,
    // so it needs no MZ or PE headers.
    const std::string packed = Put("packed.exe", NoiseBytes(3000, 1));
    {
        std::FILE* file = std::fopen(packed.c_str(), "r+b");
        ASSERT_TRUE(file);
        // SessionWriter writes entries directly and skips build's checks. Each entry holds the
        // single byte "x", so both size and stored size list as 1.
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
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), "--raw", Put("in/a.txt", {'a'})}));
    const Bytes first = ReadBytes(packed);
    // With --append there is no --stub: the existing output is the base, and the new session
    // "Extras" goes behind the first.
    ExpectSuccess(Run({"build", "-o", packed, "--append", "--session", "Extras", Put("in/b.txt", {'b'})}));

    const Bytes both = ReadBytes(packed);
    ASSERT_GT(both.size(), first.size());
    // The first build's bytes must remain an unchanged prefix of the appended file.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin())) << "--append changed the first session";
    const std::vector<StoredSession> sessions = ParseSessions(both, both.size());
    ASSERT_EQ(sessions.size(), 2u);
    // The second session's data starts at the old end of the file, right after the first session's
    // trailer.
    EXPECT_EQ(sessions[1].trailer.DataOffset, first.size());

    const Result listed = Run({"list", packed});
    ExpectSuccess(listed);
    const size_t firstAt = listed.out.find("session \"Session1\"");
    const size_t secondAt = listed.out.find("session \"Extras\"");
    ASSERT_NE(firstAt, std::string::npos);
    ASSERT_NE(secondAt, std::string::npos);
    // Sessions must be listed in stored order, first to last.
    EXPECT_LT(firstAt, secondAt) << "sessions not listed first to last";

    ExpectSuccess(Run({"extract", packed, "-d", dir_.File("one")}));
    EXPECT_EQ(Listing(dir_.File("one")), std::set<std::string>{"a.txt"});
    ExpectSuccess(Run({"extract", packed, "-d", dir_.File("two"), "--session", "Extras"}));
    EXPECT_EQ(Listing(dir_.File("two")), std::set<std::string>{"b.txt"});

    // Names compare case-sensitively.
    const Result wrongCase = Run({"extract", packed, "-d", dir_.File("three"), "--session", "session1"});
    // A session that is not found ends with status 1, not a usage error. The message names every
    // session held, in stored order.
    EXPECT_EQ(wrongCase.code, 1);
    EXPECT_EQ(wrongCase.err,
              "halvane-pack: Session not found on extract from " + packed + ": it holds \"Session1\", \"Extras\"\n");
    EXPECT_FALSE(fs::exists(dir_.File("three"))) << "nothing is created for a missing session";
}

TEST_F(PackTool, BytesAfterTheLastTrailerAreTolerated) {
    const std::string packed = dir_.File("packed.exe");
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), "--raw", Put("in/a.txt", NoiseBytes(300, 5))}));
    Bytes bytes = ReadBytes(packed);
    // Fifty-seven filler bytes after the last trailer. Both list and extract must still find the
    // session and give back its entry intact.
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
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), "--session", name63, Put("in/a.txt", {'a'})}));
    ExpectSuccess(Run({"extract", packed, "-d", dir_.File("out"), "--session", name63}));
    EXPECT_EQ(ReadBytes(dir_.File("out") + "/a.txt"), Bytes{'a'});

    const std::string name64(64, 's');
    // This build has no input files at all, yet it fails on the name with status 1 and creates no
    // output. The name's length is judged before anything else is read or written.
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
    // A --folder applies to the inputs after it until the next --folder. root.txt comes before any
    // of them and lands at the root.
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), "--raw", Put("in/root.txt", {'r'}), //
                       "--folder", ".", Put("in/dot.txt", {'d'}),                                   //
                       "--folder", "sub/dir", Put("in/deep.txt", {'s'}),                            //
                       "--folder", "other\\place", Put("in/far.txt", {'o'}),                        //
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
    // "." is stored as given but extracts to the destination root. The colon-bearing folder is
    // also kept verbatim in its header, yet skin.dat lands at the root as well. Forward and back
    // slashes both become nested directories.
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
    // Under the temporary directory, so a file that escaped through this path would show up in the
    // listing below.
    const std::string absolute = dir_.Path() + "/elsewhere";
#endif
    // Parent references with either separator, names that differ from ".." only by an extra dot or
    // a space, a drive-relative and a drive-absolute path, a UNC share, and a rooted path. Every
    // one of them resolves outside out.
    const std::vector<std::string> folders = {
        "..",           "..\\escaped",  "../escaped", "sub\\..\\..\\escaped", "sub/../../escaped",
        "...\\escaped", ".. \\escaped", "C:escaped",  "C:\\escaped",          "\\\\server\\share",
        absolute};
    const std::string packed = dir_.File("packed.exe");
    for (const std::string& folder : folders) {
        SCOPED_TRACE("folder " + folder);
        // The file is reset to the same noise each round, so no session from an earlier round
        // stays behind in it.
        WriteBytes(packed, NoiseBytes(2500, 3));
        {
            std::FILE* file = std::fopen(packed.c_str(), "r+b");
            ASSERT_TRUE(file);
            SessionWriter writer(file);
            // The harmless entry comes first. The listing below then shows that extraction keeps
            // what it already wrote and stops at the refused entry.
            writer.AddEntry("first.txt", "", kTime, std::string("first"));
            writer.AddEntry("evil.txt", folder, kTime, std::string("evil"));
            writer.Finish("Session1");
            std::fclose(file);
        }
        const Result result = Run({"extract", packed, "-d", dir_.File("out")});
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(IsOneErrorLine(result.err)) << result.err;
        EXPECT_THAT(result.err, HasSubstr("Refusing folder \"" + folder + "\""));
        // Every escape route ends inside the temporary directory, so a file written anywhere
        // outside out would appear here. Only out/first.txt may exist besides the packed file.
        EXPECT_EQ(Listing(), (std::set<std::string>{"packed.exe", "out", "out/first.txt"}));
        fs::remove_all(dir_.File("out"));
    }
}

TEST_F(PackTool, DamagedEntryHeaderIsReportedByListAndExtract) {
    const std::string packed = dir_.File("packed.exe");
    ExpectSuccess(
        Run({"build", "-o", packed, "--stub", Stub(), "--raw", Put("in/a.txt", {'a'}), Put("in/b.txt", {'b'})}));
    Bytes bytes = ReadBytes(packed);
    // The stub is 4096 bytes, and the first entry is its header plus the one raw byte 'a'. That
    // puts the second header at 4096 + EntryHeaderSize + 1.
    const uint64_t second = 4096 + EntryHeaderSize + 1;
    bytes[second + 5] ^= 0x20; // a letter of the second entry's file name
    WriteBytes(packed, bytes);

    // Changing one byte without resealing spoils only the second header. List reports that
    // header's exact offset, while extract gives only its generic format error.
    const Result listed = Run({"list", packed});
    EXPECT_EQ(listed.code, 1);
    EXPECT_TRUE(IsOneErrorLine(listed.err)) << listed.err;
    EXPECT_THAT(listed.err, HasSubstr("Damaged header at offset " + std::to_string(second)));
    const Result extracted = Run({"extract", packed, "-d", dir_.File("out")});
    EXPECT_EQ(extracted.code, 1);
    EXPECT_EQ(extracted.err, "halvane-pack: File prefix format error on extract from " + packed + "\n");

    // A bare stub carries no session at all, and list reports that as an error of its own.
    const Result noSession = Run({"list", Stub()});
    EXPECT_EQ(noSession.code, 1);
    EXPECT_THAT(noSession.err, HasSubstr("No session found in"));
}

TEST_F(PackTool, ExtractHoldsAStrangersFileToTheReadersLimits) {
    // Entries as the packer wrote them, then bent in place with their checksums recomputed: the first gets a device
    // name, or the second a Size one byte short of what its stream inflates to.
    const std::string packed = dir_.File("packed.exe");
    ExpectSuccess(Run({"build", "-o", packed, "--stub", Stub(), "--raw", Put("in/abc.txt", {'a'}),
                       Put("in/big.bin", NoiseBytes(5000, 7))}));
    const Bytes good = ReadBytes(packed);
    // The first header sits right after the 4096-byte stub. The second follows the first header
    // and its single raw byte, as in the previous test.
    const size_t first = 4096;
    const size_t second = first + EntryHeaderSize + 1;
    // Recomputes the header's checksum over its first EntryHeaderChecksummed bytes and stores it
    // right after them, least significant byte first. The bent fields then pass the integrity
    // check, and only the reader's own limits can stop them.
    const auto reseal = [](Bytes& bytes, size_t header) {
        const uint32_t sum = ArchiveChecksum(bytes.data() + header, EntryHeaderChecksummed);
        for (int i = 0; i < 4; ++i)
            bytes[header + EntryHeaderChecksummed + i] = static_cast<uint8_t>(sum >> (8 * i));
    };
    Bytes deviceName = good;
    // Overwrites "abc" in abc.txt, making the name con.txt, which is a reserved device name on
    // Windows.
    std::copy_n("con", 3, deviceName.begin() + static_cast<std::ptrdiff_t>(first + 5));
    reseal(deviceName, first);
    Bytes overlong = good;
    // 5000 is 0x1388 and 4999 is 0x1387, so rewriting one low byte is enough to make the size one
    // short.
    overlong[second + 772] = static_cast<uint8_t>((5000 - 1) & 0xFF);
    reseal(overlong, second);

    const std::string out = dir_.File("out");
    WriteBytes(packed, deviceName);
    const Result refused = Run({"extract", packed, "-d", out});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "halvane-pack: File prefix format error on extract from " + packed + "\n");
    // The device name is refused before any entry is written, so the destination holds nothing.
    // The listing would throw if the directory did not exist.
    EXPECT_EQ(Listing(out), std::set<std::string>{});

    fs::remove_all(out);
    WriteBytes(packed, overlong);
    const Result failed = Run({"extract", packed, "-d", out});
    EXPECT_EQ(failed.code, 1);
    // Here the first entry extracts before the second one's inflated length disagrees with its
    // Size. abc.txt therefore stays behind, and the error names the output path joined with a
    // backslash.
    EXPECT_EQ(failed.err, "halvane-pack: Extract error on " + out + "\\big.bin\n");
    EXPECT_EQ(Listing(out), std::set<std::string>{"abc.txt"});
}

// A PE image whose security directory names a certificate table at its end, as a signing tool leaves it.
Bytes SignedImage() {
    // All zero apart from the fields set below, so every other header field and data directory is
    // empty.
    Bytes image(4096, 0);
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;
    const size_t pe = 0x40;
    image[pe] = 'P';
    image[pe + 1] = 'E';
    // The COFF header follows the four-byte signature, and its SizeOfOptionalHeader field is at
    // offset 16. 224 is the size of a PE32 optional header with 16 directories.
    image[pe + 4 + 16] = 224; // size of the optional header
    const size_t optional = pe + 24;
    image[optional] = 0x0B; // PE32
    image[optional + 1] = 0x01;
    // In a PE32 optional header, offset 92 is NumberOfRvaAndSizes, the count of data directories.
    image[optional + 92] = 16; // data directories
    // Data directories start at offset 96 of the optional header, 8 bytes each. The security
    // directory is the fifth, index 4.
    const size_t security = optional + 96 + 4 * 8;
    // Little-endian: byte 1 set to 0x0C gives an offset of 0x0C00 = 3072, and byte 5 set to 0x04
    // gives a size of 0x0400 = 1024.
    image[security + 1] = 0x0C; // table at 3072
    image[security + 5] = 0x04; // of 1024 bytes
    // 3072 + 1024 = 4096, so the certificate table fills the image exactly to its end.
    std::fill(image.begin() + 3072, image.end(), 0x5A);
    return image;
}

TEST_F(PackTool, FailedBuildLeavesNeitherOutputNorTemporaryFile) {
    const std::string out = dir_.File("packed.exe");
    const std::string stub = Stub();
    const std::string input = Put("in/a.txt", NoiseBytes(5000, 8));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    // Each case fails at a different stage: a missing input after a good one, a missing or signed
    // stub, a name or folder too long, --append with no file to append to, and a temporary file
    // that cannot be created.
    const std::vector<Case> cases = {
        {"missing input",
         {"build", "-o", out, "--stub", stub, "--raw", input, dir_.File("in/missing.txt")},
         "missing.txt"},
        {"missing stub", {"build", "-o", out, "--stub", dir_.File("nostub.exe"), "--raw", input}, "nostub.exe"},
        {"signed stub", {"build", "-o", out, "--stub", Put("signed.exe", SignedImage()), "--raw", input}, "is signed"},
        {"long session name",
         {"build", "-o", out, "--stub", stub, "--session", std::string(64, 'n'), input},
         "Session name too long"},
        {"long folder",
         {"build", "-o", out, "--stub", stub, "--raw", input, "--folder", std::string(256, 'f'), input},
         "Folder name too long"},
        {"append without output", {"build", "-o", out, "--append", input}, "packed.exe"},
        // Any failure but a taken name ends the search for a free temporary name at once.
        {"output directory missing",
         {"build", "-o", dir_.File("nodir/packed.exe"), "--stub", stub, "--raw", input},
         "(creating " + dir_.File("nodir/packed.exe") + ".tmp1): "},
    };
    // Comparing whole listings before and after catches both a half-written output and a leftover
    // temporary file such as packed.exe.tmp1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = Listing();
        const Result result = Run(c.args);
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(IsOneErrorLine(result.err)) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message));
        EXPECT_EQ(Listing(), before);
    }

    // A failed --append leaves the file as it was.
    ExpectSuccess(Run({"build", "-o", out, "--stub", stub, "--raw", input}));
    const Bytes good = ReadBytes(out);
    const std::set<std::string> before = Listing();
    // The folder of 256 characters is refused after the appended file was opened. Its bytes must
    // equal the good build exactly, not just its listing.
    const Result result = Run({"build", "-o", out, "--append", "--folder", std::string(256, 'f'), input});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(ReadBytes(out), good);
}

TEST_F(PackTool, RebuildReplacesTheOutputAndNothingElse) {
    const std::string out = dir_.File("packed.exe");
    // Where a temporary name might fall: such a file is left alone.
    const std::string bystander = Put("packed.exe.tmp1", {'k'});
    ExpectSuccess(Run({"build", "-o", out, "--stub", Stub(), "--raw", Put("in/a.txt", {'a'})}));
    // --force is needed because packed.exe now exists. Stub() rewrites stub.exe with the same
    // bytes.
    ExpectSuccess(Run({"build", "-o", out, "--stub", Stub(), "--raw", "--force", Put("in/b.txt", {'b'})}));
    EXPECT_EQ(ReadBytes(bystander), Bytes{'k'});
    const Bytes bytes = ReadBytes(out);
    const std::vector<StoredSession> sessions = ParseSessions(bytes, bytes.size());
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].entries.size(), 1u);
    EXPECT_EQ(sessions[0].entries[0].header.FileName, "b.txt");
    // Only packed.exe changed. The bystander is still there and no other temporary file remains,
    // so the rebuild renamed its own temporary file over the output.
    EXPECT_EQ(Listing(),
              (std::set<std::string>{"stub.exe", "in", "in/a.txt", "in/b.txt", "packed.exe", "packed.exe.tmp1"}));
}

TEST_F(PackTool, HashPasswordPrintsTheStoredPasswordValue) {
    // Worked out separately from the generator and the sine table.
    struct Case {
        std::string input;
        const char* hash;
    };
    // The input comes from the input stream with no terminal given. It is read once, without the
    // confirming second prompt that a terminal gets.
    const std::vector<Case> cases = {
        {"secret\n", "408382745"},
        {"  secret\t\r\n", "408382745"}, // blanks, control characters and a Windows line end are trimmed
        {"Hello, World!", "241622766"},
        {"CanCel\nsecond line", "103462891"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Result result = Run({"hash-password"}, c.input);
        ExpectSuccess(result);
        EXPECT_EQ(result.out, std::string(c.hash) + "\n");
    }
}

TEST_F(PackTool, WrongCommandLinesGetUsageHelp) {
    // With no command, usage goes to standard error with status 2. --help prints the same usage to
    // standard output with status 0.
    const Result none = Run({});
    EXPECT_EQ(none.code, 2);
    EXPECT_THAT(none.err, StartsWith("usage: halvane-pack build"));
    const Result help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_THAT(help.out, StartsWith("usage: halvane-pack build"));

    const std::string out = dir_.File("packed.exe");
    // "stub.exe" is a relative name that does not exist. Every case still ends with usage status 2
    // rather than a missing-file error, so each is rejected on its command line alone. Covered:
    // --append together with --stub, a --stub with no value, extract without -d, and hash-password
    // given an argument.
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
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(PackTool, BuildChecksTheSettingsItPacks) {
    // The files of the check table, packed: errors stop the build, warnings are printed and, with --strict, stop it.
    const std::string stub = Stub();
    int index = 0;
    for (const SettingsCase& c : SettingsCases()) {
        SCOPED_TRACE(c.what);
        // Each case gets a numbered output name, so a file left by one case cannot pass for the
        // next case's output.
        const std::string out = dir_.File("out" + std::to_string(++index) + ".exe");
        const std::vector<std::string> files = ShowFiles(c.text);
        std::vector<std::string> args = {"build", "-o", out, "--stub", stub};
        args.insert(args.end(), files.begin(), files.end());
        const Result built = Run(args);
        // exitStatus is what the settings check gives for the file: 0 clean, 1 with warnings, 2
        // with errors.
        for (const std::string& expected : c.findings) {
            // A byte-order mark is stripped before the check, so the password is then read as written.
            if (StartsWithUtf8Bom(c.text) && expected != "byte-order mark")
                continue;
            EXPECT_THAT(built.err, HasSubstr(expected));
        }
        // Files with a byte-order mark are packed anyway. The stored settings entry, third after
        // projector and hook, must be the text without the mark.
        if (StartsWithUtf8Bom(c.text)) {
            ExpectPackedOk(built, out);
            const Bytes bytes = ReadBytes(out);
            const std::vector<StoredSession> sessions = ParseSessions(bytes, bytes.size());
            ASSERT_EQ(sessions.size(), 1u);
            EXPECT_EQ(AsText(EntryContent(sessions[0].entries[2])), "[Settings]\r\nPassword=0\r\n");
        } else if (c.exitStatus == 2) {
            EXPECT_EQ(built.code, 1);
            EXPECT_THAT(built.err, HasSubstr(": error: "));
            EXPECT_THAT(built.err, HasSubstr("in the settings file; nothing written\n"));
            EXPECT_FALSE(fs::exists(out));
        } else {
            // Warnings still produce the output, and standard error is empty only for a clean
            // file.
            ExpectPackedOk(built, out);
            EXPECT_EQ(built.err.empty(), c.exitStatus == 0) << built.err;
            fs::remove(out);
            // The same command with --strict succeeds only for a clean file. Warnings then mean
            // status 1 and no output.
            args.push_back("--strict");
            const Result strict = Run(args);
            EXPECT_EQ(strict.code, c.exitStatus == 0 ? 0 : 1) << strict.err;
            EXPECT_EQ(fs::exists(out), c.exitStatus == 0);
        }
        fs::remove(out);
    }
}

TEST_F(PackTool, BuildRefusesWhatWouldComeOutBroken) {
    const std::string stub = Stub();
    const std::vector<std::string> show = ShowFiles();
    const std::string out = dir_.File("packed.exe");
    // A real packaged show. Below it serves both as a wrongly chosen stub and as an existing
    // output that --force and --append must handle.
    const std::string packedShow = dir_.File("packed-before.exe");
    {
        std::vector<std::string> args = {"build", "-o", packedShow, "--stub", stub};
        args.insert(args.end(), show.begin(), show.end());
        ExpectSuccess(Run(args));
    }
    const std::string textStub =
        Put("stub.txt", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm'});
    const std::string projector = show[0];
    const std::string hook = show[1];
    const std::string settings = show[2];
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    };
    // Every case has status 1 and leaves the directory unchanged. Names clash without regard to
    // case, and root and "." are one place. "../up" is reported with a backslash, so folders are
    // normalised before they are judged.
    const std::vector<Case> cases = {
        {"a text file as stub",
         {"build", "-o", out, "--stub", textStub, projector, hook, settings},
         "stub.txt is not a Windows program (no MZ and PE headers)"},
        {"a packaged program as stub",
         {"build", "-o", out, "--stub", packedShow, projector, hook, settings},
         "packed-before.exe already carries a session (\"Session1\"): it is a packaged program, not the stub"},
        {"-o equal to the stub",
         {"build", "-o", stub, "--stub", stub, projector, hook, settings},
         "is the stub itself"},
        {"no projector", {"build", "-o", out, "--stub", stub, hook, settings}, "has no projector (the movie's .exe)"},
        {"no hook library",
         {"build", "-o", out, "--stub", stub, projector, settings},
         "has no hook library (tamblerun.dll)"},
        {"no settings", {"build", "-o", out, "--stub", stub, projector, hook}, "has no settings file (a .ini"},
        {"a projector only in a folder",
         {"build", "-o", out, "--stub", stub, hook, settings, "--folder", ".", projector},
         "has no projector"},
        {"two entries of one name",
         {"build", "-o", out, "--stub", stub, projector, hook, settings, Put("x/show.ini", {'x'})},
         "Two entries named show.ini in the run directory"},
        {"two entries of one name in any case",
         {"build", "-o", out, "--stub", stub, projector, hook, settings, "--folder", "data", Put("a/Read.me", {'a'}),
          Put("b/READ.ME", {'b'})},
         "Two entries named READ.ME in folder data"},
        {"root and . are one place",
         {"build", "-o", out, "--stub", stub, projector, hook, settings, "--folder", ".",
          Put("c/projector.exe", {'c'})},
         "Two entries named projector.exe in the run directory"},
        {"a folder that leads outside",
         {"build", "-o", out, "--stub", stub, projector, hook, settings, "--folder", "../up", Put("in/a.txt", {'a'})},
         "Refusing folder \"..\\up\""},
        {"an absolute folder",
         {"build", "-o", out, "--stub", stub, "--raw", "--folder", "C:\\x", Put("in/a.txt", {'a'})},
         "it leads outside the run directory"},
        {"a settings error",
         {"build", "-o", out, "--stub", stub, projector, hook, Put("bad/show.ini", Bytes{'['})},
         "in the settings file; nothing written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = Listing();
        const Result result = Run(c.args);
        EXPECT_EQ(result.code, 1);
        EXPECT_THAT(result.err, HasSubstr(c.message));
        // The start of the final line. rfind from size() - 2 skips the trailing newline.
        // Single-line output finds no earlier newline, and npos + 1 wraps to 0, so last is then
        // the whole text.
        const std::string last = result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
        EXPECT_TRUE(IsOneErrorLine(result.err) || last.rfind("halvane-pack: ", 0) == 0) << result.err;
        EXPECT_EQ(Listing(), before) << "something was written";
    }

    // --raw packs a session without projector, hook library or settings, but keeps the name and folder checks.
    ExpectSuccess(Run({"build", "-o", out, "--stub", stub, "--raw", Put("in/a.txt", {'a'})}));
    fs::remove(out);

    // An existing output is replaced only with --force.
    std::vector<std::string> args = {"build", "-o", packedShow, "--stub", stub};
    args.insert(args.end(), show.begin(), show.end());
    const Bytes packedBefore = ReadBytes(packedShow);
    // Without --force an existing output is refused and left exactly as it was.
    const Result exists = Run(args);
    EXPECT_EQ(exists.code, 1);
    EXPECT_EQ(exists.err, "halvane-pack: " + packedShow + " already exists: give --force to replace it\n");
    EXPECT_EQ(ReadBytes(packedShow), packedBefore);
    args.push_back("--force");
    // The rebuild from the same inputs must reproduce packedBefore byte for byte. The --append
    // checks below compare against it.
    ExpectSuccess(Run(args));

    // --append refuses a session name that is already there, and checks a new "Session1" as the stub's.
    const Result twice = Run({"build", "-o", packedShow, "--append", "--session", "Session1", "--raw", hook});
    EXPECT_EQ(twice.code, 1);
    EXPECT_THAT(twice.err, HasSubstr("already holds a session named \"Session1\""));
    // The refused --append left the file untouched, even though "Session1" was given as the name.
    EXPECT_EQ(ReadBytes(packedShow), packedBefore);
    ExpectSuccess(Run({"build", "-o", packedShow, "--append", "--session", "Extras", Put("in/e.txt", {'e'})}));
    const Result again = Run({"build", "-o", packedShow, "--append", "--session", "Extras", Put("in/f.txt", {'f'})});
    EXPECT_EQ(again.code, 1);
    EXPECT_THAT(again.err, HasSubstr("already holds a session named \"Extras\""));
}

TEST_F(PackTool, BuildWarnsAboutRootFilesTheStubDoesNotUse) {
    const std::string out = dir_.File("packed.exe");
    // old.exe and old.ini come before the show's files, and other.dll after them. The stub uses
    // the last program and last settings file at the root, so the warnings name projector.exe and
    // show.ini as the ones used.
    std::vector<std::string> args = {
        "build", "-o", out, "--stub", Stub(), Put("extra/old.exe", ProgramImage(600, 1)), Put("extra/old.ini", {'x'})};
    const std::vector<std::string> show = ShowFiles();
    args.insert(args.end(), show.begin(), show.end());
    args.push_back(Put("extra/other.dll", {'d'}));
    const Result built = Run(args);
    EXPECT_EQ(built.code, 0) << built.err;
    EXPECT_THAT(built.err, HasSubstr("warning: several programs at the session's root: the stub starts the last one, "
                                     "projector.exe, and only extracts old.exe"));
    EXPECT_THAT(built.err, HasSubstr("the stub reads the last one, show.ini, and never old.ini"));
    EXPECT_THAT(built.err, HasSubstr("several libraries at the session's root (tamblerun.dll, other.dll)"));
}

TEST_F(PackTool, AFolderTreeIsPackedAndExtractedBackIdentical) {
    const std::vector<std::string> show = ShowFiles();
    Put("show/readme.txt", NoiseBytes(40, 1));
    Put("show/data/a.dat", NoiseBytes(5000, 2));
    Put("show/data/deeper/b.dat", NoiseBytes(10, 3), kTime + 1);
    Put("show/data/deeper/empty.bin", {});
    // The stub's settings pass takes the session's last ".ini" in any folder: the root's must come last.
    Put("show/data/config.ini", {'c'});
    Put("more/x/y.txt", {'y'});
    Put("more/z.txt", {'z'});
    fs::create_directories(dir_.File("more/nothing"));

    const std::string out = dir_.File("packed.exe");
    // A directory input packs its contents, not the directory name, with or without a trailing
    // slash. The contents of "more" land under extra/place.
    const std::vector<std::string> args = {
        "build", "-o", out, "--stub", Stub(), dir_.File("show"), "--folder", "extra/place", dir_.File("more") + "/"};
    // The same command plus --dry-run, built in place so args stays unchanged for the real build.
    const Result dry = Run([&] {
        std::vector<std::string> a = args;
        a.push_back("--dry-run");
        return a;
    }());
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_THAT(dry.out, HasSubstr("nothing written"));
    EXPECT_THAT(dry.out, ::testing::ContainsRegex("  projector +projector\\.exe +<- "));
    EXPECT_THAT(dry.out, ::testing::ContainsRegex("  hook library +tamblerun\\.dll +<- "));
    // In C++ source, "\\\\" becomes the regex \\, which matches one backslash. The dry run shows
    // entry paths with the stored backslash separators.
    EXPECT_THAT(dry.out, ::testing::ContainsRegex("  plain file +data\\\\deeper\\\\b\\.dat +<- "));
    EXPECT_THAT(dry.out, ::testing::ContainsRegex("  plain file +extra\\\\place\\\\x\\\\y\\.txt +<- "));
    EXPECT_THAT(dry.err, HasSubstr("nothing"));
    EXPECT_THAT(dry.out, ::testing::ContainsRegex("  plain file +data\\\\config\\.ini +<- "));
    EXPECT_THAT(dry.out, ::testing::ContainsRegex("  settings, packed last +show\\.ini +<- "));
    EXPECT_THAT(dry.out, HasSubstr("The settings file goes last"));

    const Result built = Run(args);
    EXPECT_EQ(built.code, 0) << built.err;
    // more/nothing is an empty directory. It yields only this warning and no entry.
    EXPECT_THAT(built.err, HasSubstr("is empty: a session holds files only")) << "the empty directory";
    const Bytes bytes = ReadBytes(out);
    const std::vector<StoredSession> sessions = ParseSessions(bytes, bytes.size());
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].entries.back().header.FileName, "show.ini");
    EXPECT_EQ(sessions[0].entries.back().header.Folder, "");
    ExpectSuccess(Run({"extract", out, "-d", dir_.File("back")}));
    // The extracted tree must be the show tree plus the extra/place branch. The empty more/nothing
    // directory must not reappear.
    std::set<std::string> expected;
    for (const std::string& path : Listing(dir_.File("show")))
        expected.insert(path);
    for (const char* path : {"extra", "extra/place", "extra/place/x", "extra/place/x/y.txt", "extra/place/z.txt"})
        expected.insert(path);
    EXPECT_EQ(Listing(dir_.File("back")), expected);
    for (const std::string& path : Listing(dir_.File("show"))) {
        if (fs::is_directory(dir_.File("show/" + path)))
            continue;
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadBytes(dir_.File("back/" + path)), ReadBytes(dir_.File("show/" + path)));
        // Times must survive to the tick, including b.dat's kTime + 1.
        EXPECT_EQ(ReadLastWriteTime(dir_.File("back/" + path)), ReadLastWriteTime(dir_.File("show/" + path)));
    }
    EXPECT_EQ(ReadBytes(dir_.File("back/extra/place/x/y.txt")), Bytes{'y'});
}

TEST_F(PackTool, InitWritesACleanTemplateThatPacks) {
    const Result init = Run({"init", dir_.File("new")});
    ExpectSuccess(init);
    const std::string settings = dir_.File("new/show.ini");
    ASSERT_TRUE(fs::exists(settings));
    // The template must pass the settings check with no warnings, showing the password off.
    const Result checked = Run({"check", settings});
    EXPECT_EQ(checked.code, 0) << checked.out;
    EXPECT_THAT(checked.out, HasSubstr("nothing to warn about"));
    EXPECT_THAT(checked.out, ::testing::ContainsRegex("\\[Settings\\] Password +0 \\(off\\) +file, line"));

    const Result twice = Run({"init", dir_.File("new")});
    EXPECT_EQ(twice.code, 1);
    EXPECT_THAT(twice.err, HasSubstr("already exists: give --force"));
    // With --force, init overwrites its own earlier template.
    ExpectSuccess(Run({"init", dir_.File("new"), "--force"}));

    const std::vector<std::string> show = ShowFiles();
    // The template stands in as the settings file and is packed under its own name, show.ini.
    const Result built = Run({"build", "-o", dir_.File("packed.exe"), "--stub", Stub(), show[0], show[1], settings});
    ExpectSuccess(built);
}

TEST_F(PackTool, CheckPrintsTheSettingsAndExitsByWhatItFound) {
    // No carriage returns and no final newline: the check accepts bare line feeds and a last line
    // without an end.
    const Result clean = Run({"check", Put("clean.ini", Bytes{'[', 'S', 'e', 't', 't', 'i', 'n', 'g', 's', ']', '\n',
                                                              'P', 'a', 's', 's', 'w', 'o', 'r', 'd', '=', '0'})});
    EXPECT_EQ(clean.code, 0);
    EXPECT_THAT(clean.out, ::testing::ContainsRegex("\\[Settings\\] Width +640 +default +outer width"));
    const std::string warned = "[Settings]\r\nPassword=0\r\nAllwaysOnTop=1\r\n";
    const Result warning = Run({"check", Put("warn.ini", Bytes(warned.begin(), warned.end()))});
    EXPECT_EQ(warning.code, 1);
    EXPECT_THAT(warning.out, HasSubstr("warn.ini:3: warning: key \"AllwaysOnTop\" is never read (did you mean "
                                       "AlwaysOnTop?)"));
    EXPECT_THAT(warning.out, HasSubstr("0 errors, 1 warning\n"));
    // A file holding only "[" gives errors and status 2. The error reported is that the password
    // is on.
    const Result error = Run({"check", Put("error.ini", Bytes{'['})});
    EXPECT_EQ(error.code, 2);
    EXPECT_THAT(error.out, HasSubstr("error.ini: error: the password is on"));
    // A file that cannot be read also means status 2, with a single error line on standard error.
    const Result missing = Run({"check", dir_.File("missing.ini")});
    EXPECT_EQ(missing.code, 2);
    EXPECT_TRUE(IsOneErrorLine(missing.err)) << missing.err;
}

TEST_F(PackTool, ListSaysWhetherTheFileIsSigned) {
    const std::string packed = dir_.File("packed.exe");
    Bytes image = SignedImage();
    // The signed image's first 3072 bytes: headers with a security directory, without the table it
    // names.
    const Bytes unsignedPart(image.begin(), image.begin() + 3072);
    WriteBytes(packed, unsignedPart);
    {
        std::FILE* file = std::fopen(packed.c_str(), "r+b");
        ASSERT_TRUE(file);
        SessionWriter writer(file);
        writer.AddEntry("a.txt", "", kTime, std::string("a"));
        writer.Finish("Session1");
        std::fclose(file);
    }
    Bytes bytes = ReadBytes(packed);
    // The table goes right after the session's trailer, so its offset is the file size before the
    // table is appended.
    const size_t table = bytes.size();
    bytes.insert(bytes.end(), 1024, 0x5A);
    // The security directory names the table behind the session.
    const size_t security = 0x40 + 24 + 96 + 4 * 8;
    // Both directory fields are rewritten least significant byte first: the table's new offset,
    // and 1024 as its size.
    for (int i = 0; i < 4; ++i) {
        bytes[security + static_cast<size_t>(i)] = static_cast<uint8_t>(table >> (8 * i));
        bytes[security + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(1024 >> (8 * i));
    }
    WriteBytes(packed, bytes);
    const Result listed = Run({"list", packed});
    ExpectSuccess(listed);
    EXPECT_THAT(listed.out, StartsWith(packed + ": 1 session, signed"));
}

class ScriptedTerminal : public IPasswordTerminal {
public:
    explicit ScriptedTerminal(std::deque<std::string> lines) : lines_(std::move(lines)) {}
    bool IsTerminal() override { return true; }
    // Records every prompt, then hands out the scripted lines in order. Once they run out it
    // returns nullopt.
    std::optional<std::string> ReadHidden(const std::string& prompt) override {
        prompts.push_back(prompt);
        if (lines_.empty())
            return std::nullopt;
        std::string line = lines_.front();
        lines_.pop_front();
        return line;
    }
    std::vector<std::string> prompts;

private:
    std::deque<std::string> lines_;
};

TEST_F(PackTool, HashPasswordAsksTwiceOnATerminalAndRefusesAnEmptyPassword) {
    ScriptedTerminal same({"secret", "secret"});
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // Passing a terminal makes the command ask twice, with two different prompts, and hash only
    // when both answers match.
    EXPECT_EQ(RunPack({"hash-password"}, in, out, err, &same), 0) << err.str();
    EXPECT_EQ(out.str(), "408382745\n");
    EXPECT_EQ(same.prompts, (std::vector<std::string>{"Password: ", "Password again: "}));

    ScriptedTerminal differ({"secret", "secrat"});
    std::ostringstream out2;
    std::ostringstream err2;
    EXPECT_EQ(RunPack({"hash-password"}, in, out2, err2, &differ), 1);
    EXPECT_EQ(out2.str(), "");
    EXPECT_EQ(err2.str(), "halvane-pack: The two passwords differ; nothing printed\n");

    // With no terminal, empty input, a bare line end, or only blanks and controls is refused.
    // Trimming leaves nothing, and nothing is printed.
    for (const char* empty : {"", "\n", "   \t\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(empty)));
        const Result result = Run({"hash-password"}, empty);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(IsOneErrorLine(result.err)) << result.err;
        EXPECT_THAT(result.err, HasSubstr("An empty password is refused"));
    }
    // On a terminal, blanks trim to an empty password, which is refused after the first prompt.
    ScriptedTerminal blank({"  ", "  "});
    std::ostringstream out3;
    std::ostringstream err3;
    EXPECT_EQ(RunPack({"hash-password"}, in, out3, err3, &blank), 1);
    EXPECT_EQ(blank.prompts.size(), 1u) << "refused before asking again";
}

// Standard error on a terminal, standard input not.
class ProgressTerminal : public IPasswordTerminal {
public:
    // Standard input is not a terminal, so any password would come from the stream. ReadHidden
    // never returns a line.
    bool IsTerminal() override { return false; }
    std::optional<std::string> ReadHidden(const std::string&) override { return std::nullopt; }
    bool ErrorIsTerminal() override { return true; }
};

TEST_F(PackTool, BuildAndExtractShowProgressOnATerminalOnlyAndNotWithQuiet) {
    // 3 << 20 is 3145728 bytes, large enough for progress to step through several values.
    const std::string big = Put("show/movie.dat", NoiseBytes(3 << 20, 7));
    std::vector<std::string> files = ShowFiles();
    files.push_back(big);
    const std::string packed = dir_.File("packed.exe");
    const std::string stub = Stub();
    // --force lets each call replace the previous output. A null terminal means no console at all,
    // as in Run.
    auto build = [&](std::vector<std::string> extra, bool terminal) {
        std::vector<std::string> args = {"build", "-o", packed, "--stub", stub, "--force"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), files.begin(), files.end());
        ProgressTerminal console;
        std::istringstream in;
        std::ostringstream out, err;
        const int code = RunPack(args, in, out, err, terminal ? &console : nullptr);
        return Result{code, out.str(), err.str()};
    };
    auto extract = [&](std::vector<std::string> extra, bool terminal) {
        std::vector<std::string> args = {"extract", packed, "-d", dir_.File("out")};
        args.insert(args.end(), extra.begin(), extra.end());
        ProgressTerminal console;
        std::istringstream in;
        std::ostringstream out, err;
        const int code = RunPack(args, in, out, err, terminal ? &console : nullptr);
        return Result{code, out.str(), err.str()};
    };
    // 3000 + 2000 + 24 + 3 MiB bytes in all.

    const Result shown = build({}, true);
    EXPECT_EQ(shown.code, 0) << shown.err;
    // 3000 + 2000 + 24 + 3145728 = 3150752 bytes in all, shown as 3.2, so a megabyte here is 10^6
    // bytes. 24 is the length of the default settings text.
    EXPECT_THAT(shown.err, StartsWith("\rpacking: 0.0 / 3.2 MB (0 %)"));
    EXPECT_THAT(shown.err, HasSubstr("\rpacking: 3.2 / 3.2 MB (100 %)"));
    // Progress rewrites one line with carriage returns, so the whole of standard error holds
    // exactly one newline.
    EXPECT_EQ(std::count(shown.err.begin(), shown.err.end(), '\n'), 1) << "one line: " << shown.err;
    EXPECT_THAT(shown.out, StartsWith("Wrote session"));
    const Result extracted = extract({}, true);
    EXPECT_EQ(extracted.code, 0) << extracted.err;
    EXPECT_THAT(extracted.err, HasSubstr("\rextracting: 3.2 / 3.2 MB (100 %)"));
    EXPECT_EQ(ReadBytes(dir_.File("out/movie.dat")), ReadBytes(big));

    // With no terminal, progress is off but the summary still prints. With a terminal and -q,
    // nothing is printed at all.
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "quiet on a terminal" : "not a terminal");
        const std::vector<std::string> quiet = terminal ? std::vector<std::string>{"-q"} : std::vector<std::string>{};
        const Result built = build(quiet, terminal);
        EXPECT_EQ(built.code, 0) << built.err;
        EXPECT_EQ(built.err, "");
        EXPECT_EQ(built.out.empty(), terminal) << "-q prints no summary";
        const Result again = extract(quiet, terminal);
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(again.out.empty(), terminal);
    }
}

TEST_F(PackTool, LevelAndThreadsChangeTheStreamAsAskedAndBadValuesAreUsageErrors) {
    const Bytes content = NoiseBytes(300000, 8);
    const std::string input = Put("in/data.bin", content);
    const std::string stub = Stub();
    // Builds data.bin with the given options and returns its stored stream, after checking that it
    // inflates back to the content.
    auto streamOf = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"build", "-o", dir_.File("packed.exe"), "--stub", stub, "--raw", "--force"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(input);
        const Result result = Run(args);
        EXPECT_EQ(result.code, 0) << result.err;
        const Bytes packed = ReadBytes(dir_.File("packed.exe"));
        const std::vector<StoredSession> sessions = ParseSessions(packed, packed.size());
        EXPECT_EQ(sessions.size(), 1u);
        // An empty result makes the ASSERT_GE below fail instead of indexing a missing entry.
        if (sessions.size() != 1 || sessions[0].entries.size() != 1)
            return Bytes();
        EXPECT_EQ(EntryContent(sessions[0].entries[0]), content);
        return sessions[0].entries[0].stored;
    };
    const Bytes best = streamOf({});
    ASSERT_GE(best.size(), 2u);
    EXPECT_EQ(best[1], 0xDA) << "level 9 is the default";
    // 300000 bytes span five 64 KiB chunks. The stream must be byte-identical whatever the thread
    // count.
    EXPECT_EQ(streamOf({"--threads", "1"}), best);
    EXPECT_EQ(streamOf({"--threads", "3", "--level", "9"}), best);
    const Bytes fastest = streamOf({"--level", "1"});
    ASSERT_GE(fastest.size(), 2u);
    // 0x01 is the zlib flag byte for the fastest level, against 0xDA for the best.
    EXPECT_EQ(fastest[1], 0x01);

    // Each bad value is a usage error with status 2. That covers levels outside 1 to 9, a level
    // that is not a number or has no value, thread counts of zero or below, and counts as high as
    // 65 or 99999.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{{"--level", "0"},
                                                                                       {"--level", "10"},
                                                                                       {"--level", "x"},
                                                                                       {"--level"},
                                                                                       {"--threads", "0"},
                                                                                       {"--threads", "-2"},
                                                                                       {"--threads", "99999"},
                                                                                       {"--threads", "65"}}) {
        SCOPED_TRACE(::testing::PrintToString(wrong));
        std::vector<std::string> args = {"build", "-o", dir_.File("bad.exe"), "--stub", stub, "--raw", input};
        args.insert(args.end(), wrong.begin(), wrong.end());
        const Result result = Run(args);
        EXPECT_EQ(result.code, 2);
        EXPECT_TRUE(IsOneErrorLine(result.err)) << result.err;
    }
    EXPECT_FALSE(fs::exists(dir_.File("bad.exe")));
}

TEST_F(PackTool, IconAndVersionDetailsGoIntoTheStubCopyAndMistakesLeaveNoOutput) {
    const std::string stub = Put("small.exe", pebytes::SmallProgram());
    const std::string icon = Put("show.ico", pebytes::ThreeImageIcon());
    const std::string data = Put("in/data.bin", NoiseBytes(5000, 3));
    const std::string packed = dir_.File("packed.exe");
    // The key is given in lower case once and in its usual case later. Keys match without regard
    // to case, and the later value replaces the earlier one.
    const Result built = Run({"build", "-o", packed, "--stub", stub, "--raw", "--icon", icon, "--version-info",
                              "filedescription=Moonlight tour", "--version-info", "ProductVersion=4.3",
                              "--version-info", "FileDescription=Sunlight tour", data});
    ExpectSuccess(built);

    const Bytes file = ReadBytes(packed);
    const std::vector<StoredSession> sessions = ParseSessions(file, file.size());
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].entries.size(), 1u);
    EXPECT_EQ(EntryContent(sessions[0].entries[0]), NoiseBytes(5000, 3));
    // The program part is everything before the session's data, that is the modified stub copy.
    const Bytes program(file.begin(), file.begin() + sessions[0].trailer.DataOffset);
    const PeImage image(program);
    const ResourceTree tree = image.Resources();
    EXPECT_EQ(tree.at(ResourceName::Id(ResourceType::Icon)).size(), 3u);
    const VersionResourceView version =
        ReadVersionResource(tree.at(ResourceName::Id(ResourceType::Version)).begin()->second.begin()->second.bytes);
    // "4.3" is padded with zeros to the four parts of a version number.
    EXPECT_EQ(version.productVersion, (std::array<uint16_t, 4>{4, 3, 0, 0}));
    EXPECT_EQ(std::count(version.strings.begin(), version.strings.end(),
                         std::pair<std::u16string, std::u16string>{u"FileDescription", u"Sunlight tour"}),
              1)
        << "the last value given for a key counts, once";
    // The checksum covers the whole packaged file, session included.
    PeChecksum checksum(image.ChecksumOffset());
    checksum.Add(file.data(), file.size());
    EXPECT_EQ(pebytes::Get32(file, image.ChecksumOffset()), checksum.Final());
    const Result extracted = Run({"extract", packed, "-d", dir_.File("out")});
    ExpectSuccess(extracted);

    Bytes truncated = pebytes::ThreeImageIcon();
    truncated.resize(truncated.size() - 10);
    const std::string bad = dir_.File("bad.exe");
    struct Case {
        std::vector<std::string> options;
        int code;
        const char* message;
    };
    // Unreadable or unsuitable icon files give status 1, even with --dry-run. Malformed
    // --version-info values are usage errors with status 2. "\xC3(" is not UTF-8 because a
    // two-byte lead byte is followed by a byte that cannot continue it.
    const std::vector<Case> cases = {
        {{"--icon", data}, 1, "is not an icon file"},
        {{"--dry-run", "--icon", data}, 1, "is not an icon file"},
        {{"--icon", Put("cut.ico", truncated)}, 1, "is cut short"},
        {{"--icon", dir_.File("missing.ico")}, 1, "Cannot open file"},
        {{"--version-info", "Author=me"}, 2, "unknown version key \"Author\""},
        {{"--version-info", "FileDescription"}, 2, "KEY=VALUE"},
        {{"--version-info", "FileVersion=beta"}, 2, "FileVersion must begin with a version number"},
        {{"--version-info", "ProductName=\xC3("}, 2, "not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = {"build", "-o", bad, "--stub", stub, "--raw"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(data);
        const Result result = Run(args);
        EXPECT_EQ(result.code, c.code);
        EXPECT_TRUE(IsOneErrorLine(result.err)) << result.err;
        EXPECT_THAT(result.err, HasSubstr(c.message));
    }
    // Changing the stub cannot combine with --append, and the refusal must leave the packed file
    // exactly as it was.
    const Result append = Run({"build", "-o", packed, "--append", "--session", "More", "--icon", icon, data});
    EXPECT_EQ(append.code, 2);
    EXPECT_THAT(append.err, HasSubstr("--icon and --version-info change the stub"));
    EXPECT_EQ(ReadBytes(packed), file) << "a refused --append changed the file";
    EXPECT_EQ(Listing().count("bad.exe"), 0u);
    // No failed case left a temporary file anywhere in the directory.
    for (const std::string& name : Listing())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(PackTool, EveryCommandHasHelpAndTheToolHasAVersion) {
    for (const char* command : {"build", "check", "init", "list", "extract", "hash-password"}) {
        SCOPED_TRACE(command);
        const Result help = Run({command, "--help"});
        ExpectSuccess(help);
        EXPECT_THAT(help.out, StartsWith(std::string("usage: halvane-pack ") + command));
        // "help COMMAND" must print exactly the same text as "COMMAND --help".
        EXPECT_EQ(Run({"help", command}).out, help.out);
    }
    const Result version = Run({"--version"});
    ExpectSuccess(version);
    // "halvane-pack 1.2.3": GoogleTest's regular expressions differ between the builds, so by hand.
    ASSERT_THAT(version.out, StartsWith("halvane-pack "));
    // 13 is the length of the "halvane-pack " prefix, space included.
    const std::string number = version.out.substr(13);
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << number;
    // The only character that is neither a digit nor a dot must be the final newline.
    EXPECT_EQ(number.find_first_not_of("0123456789."), number.size() - 1) << number;
    EXPECT_EQ(number.back(), '\n');
    const Result wrong = Run({"check"});
    EXPECT_EQ(wrong.code, 2);
    EXPECT_THAT(wrong.err, HasSubstr("(see halvane-pack check --help)"));
}

} // namespace
