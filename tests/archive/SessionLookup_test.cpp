// How the reader finds a named session: the trailer at the end, the backwards scan and its floor, the chain of
// sessions, and where the chain is cut.
#include "ReaderFixture.h"

#include "archive/SessionChain.h"

#include <functional>
#include <string>

namespace {

// Each session holds one entry, marker.txt, whose text says which session was extracted.
std::vector<TestEntry> Marker(const std::string& text) {
    // The marker text is the entry's whole content, so reading marker.txt back identifies which
    // session was extracted.
    return {{"marker.txt", BytesOf(text)}};
}

const std::string kNotFound = std::string("Session not found on extract from ") + "C:\\show\\show.exe";

class SessionLookup : public ReaderTest {
protected:
    // The marker text of the session extracted, "not found", or the error text.
    std::string Lookup(ArchiveBuilder& archive, const std::string& name, bool scan) {
        // Install replaces the archive in place, so one fixture can be looked up repeatedly.
        Install(archive);
        reader.ScanForTrailer = scan;
        const std::string error = ExtractError(name);
        // This check also runs when Extract failed, so every error path must release its read
        // streams.
        EXPECT_EQ(fs.OpenReadStreams(), 0);
        if (error == kNotFound)
            return "not found";
        if (error != "(no error)")
            return error;
        if (!fs.Has(Out("marker.txt")))
            return "nothing extracted";
        const Bytes& content = fs.Content(Out("marker.txt"));
        const std::string text(content.begin(), content.end());
        // The marker is deleted so that the next Lookup in the same test cannot see the previous
        // result. "nothing extracted" depends on this.
        fs.Delete(Out("marker.txt"));
        return text;
    }
};

TEST_F(SessionLookup, NameOfSixtyFourCharactersFailsBeforeAnythingIsOpened) {
    // The source does not exist, and OpenReadCalls stays 0, so the 64-character limit is checked
    // before any file is touched, in both modes.
    reader.SourceFile = "C:\\does\\not\\exist.exe";
    EXPECT_EQ(ExtractError(std::string(64, 'S')), "Session name too long");
    reader.UseOwnExecutable = true;
    EXPECT_EQ(ExtractError(std::string(64, 'S')), "Session name too long");
    EXPECT_EQ(fs.OpenReadCalls(), 0);
}

TEST_F(SessionLookup, NameOfSixtyThreeCharactersIsFound) {
    const std::string name(63, 'S');
    ArchiveBuilder archive;
    archive.AddSession(name, Marker("long"));
    // Together with the test above, this puts the longest accepted name at 63 characters.
    EXPECT_EQ(Lookup(archive, name, false), "long");
}

TEST_F(SessionLookup, NotFoundNamesThePath) {
    ArchiveBuilder archive;
    archive.AddSession("Session1", Marker("one"));
    Install(archive);
    EXPECT_EQ(ExtractError("Session2"), "Session not found on extract from C:\\show\\show.exe");
}

TEST_F(SessionLookup, OwnExecutableIsReadUnlessTurnedOff) {
    ArchiveBuilder own;
    own.AddSession("Session1", Marker("own"));
    fs.SetOwnExecutablePath("C:\\Program Files\\Show\\show.exe");
    fs.Put("C:\\Program Files\\Show\\show.exe", own.Data());
    ArchiveBuilder other;
    other.AddSession("Session1", Marker("source"));
    reader.UseOwnExecutable = true;
    // With UseOwnExecutable set, SourceFile is ignored, and the archive at the own-executable path
    // is read instead.
    EXPECT_EQ(Lookup(other, "Session1", true), "own");
    reader.UseOwnExecutable = false;
    EXPECT_EQ(Lookup(other, "Session1", true), "source");

    reader.UseOwnExecutable = true;
    // The not-found message names the file actually searched, which here is the own executable.
    EXPECT_EQ(ExtractError("Nope"), "Session not found on extract from C:\\Program Files\\Show\\show.exe");
}

// A file built by Build, asked for Request with the scan on and off.
struct LookupCase {
    const char* Title;
    std::function<void(ArchiveBuilder&)> Build;
    const char* Request;
    const char* WithScan;
    const char* WithoutScan;
};

std::ostream& operator<<(std::ostream& out, const LookupCase& c) {
    return out << c.Title;
}

class SessionLookupCases : public SessionLookup, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(SessionLookupCases, FindsTheRightSession) {
    const LookupCase& c = GetParam();
    ArchiveBuilder archive(0);
    c.Build(archive);
    // Both lookups run on one fixture. Lookup removes the marker between them.
    EXPECT_EQ(Lookup(archive, c.Request, true), c.WithScan);
    EXPECT_EQ(Lookup(archive, c.Request, false), c.WithoutScan);
}

// Filler that holds no trailer.
Bytes Garbage(size_t size) {
    return SampleContent(size, 99);
}

// A stub sized so that the session with marker "one" ends exactly at end.
void SessionEndingAt(ArchiveBuilder& a, size_t end) {
    // This is one entry header, the 3 bytes of "one", and a trailer. With the 796-byte header and
    // 220-byte trailer the signed-file tests assume, that is 1019 bytes, so an end of 1500 takes
    // 481 filler bytes.
    const size_t sessionSize = EntryHeaderSize + 3 + TrailerSize;
    a.Append(Bytes(end - sessionSize, 0x5A));
    a.AddSession("Session1", Marker("one"));
}

void Stub(ArchiveBuilder& a) {
    a.Append(Bytes(4096, 0x5A));
}

void TwoSessions(ArchiveBuilder& a) {
    Stub(a);
    a.AddSession("Session1", Marker("one"));
    a.AddSession("Session2", Marker("two"));
}

// The expected results fix the rules. Without the scan, only a trailer ending exactly at the
// file's end is seen. The scan looks back from there, but only at trailer ends of 2048 or beyond.
// Once a trailer is found, the chain reaches earlier sessions until it is cut.
const LookupCase kLookupCases[] = {
    {"last trailer at the end",
     [](ArchiveBuilder& a) {
         Stub(a);
         a.AddSession("Session1", Marker("one"));
     },
     "Session1", "one", "one"},
    {"extra bytes after the last trailer",
     [](ArchiveBuilder& a) {
         Stub(a);
         a.AddSession("Session1", Marker("one"));
         a.Append(Garbage(300));
     },
     "Session1", "one", "not found"},
    {"a trailer ending at 2048 is the last one tested",
     [](ArchiveBuilder& a) {
         // The file ends at 2348. Only the scan reaches back to the trailer ending at 2048.
         SessionEndingAt(a, 2048);
         a.Append(Garbage(300));
     },
     "Session1", "one", "not found"},
    {"one byte after a trailer ending at 2048",
     [](ArchiveBuilder& a) {
         SessionEndingAt(a, 2048);
         a.Append(Garbage(1));
     },
     "Session1", "one", "not found"},
    {"a trailer ending at 2047 is not tested",
     [](ArchiveBuilder& a) {
         // Ending one byte below 2048, the trailer lies under the scan's floor.
         SessionEndingAt(a, 2047);
         a.Append(Garbage(300));
     },
     "Session1", "not found", "not found"},
    {"a small file is tested at its end", [](ArchiveBuilder& a) { SessionEndingAt(a, 1500); }, "Session1", "one",
     "one"},
    {"a small file is not scanned",
     [](ArchiveBuilder& a) {
         // The file is 1501 bytes long, so no trailer end at 2048 or beyond exists and nothing is
         // tested.
         SessionEndingAt(a, 1500);
         a.Append(Garbage(1));
     },
     "Session1", "not found", "not found"},
    {"the last of two sessions", TwoSessions, "Session2", "two", "two"},
    {"the first of two sessions through the chain", TwoSessions, "Session1", "one", "one"},
    {"a name in neither session", TwoSessions, "Session3", "not found", "not found"},
    {"names compare case-sensitively", TwoSessions, "session1", "not found", "not found"},
    {"names compare whole: a prefix", TwoSessions, "Session", "not found", "not found"},
    {"names compare whole: a longer name", TwoSessions, "Session1 ", "not found", "not found"},
    {"an empty session in the chain is followed",
     [](ArchiveBuilder& a) {
         Stub(a);
         a.AddSession("Session1", Marker("one"));
         a.AddSession("Empty", {});
         a.AddSession("Session3", Marker("three"));
     },
     "Session1", "one", "one"},
    {"bytes between sessions are scanned over",
     [](ArchiveBuilder& a) {
         // The trailer at the end belongs to Session2. The 40 bytes cut the chain behind it, and
         // only the scan gets past them to Session1.
         Stub(a);
         a.AddSession("Session1", Marker("one"));
         a.Append(Garbage(40));
         a.AddSession("Session2", Marker("two"));
     },
     "Session1", "one", "not found"},
    {"a session right at the start of the file",
     [](ArchiveBuilder& a) {
         a.AddSession("Session1", Marker("one"));
         a.AddSession("Session2", Marker("two"));
     },
     "Session1", "one", "one"},
    {"a DataOffset below 220 ends the walk",
     [](ArchiveBuilder& a) {
         // Session1's data starts at 100, below the 220 floor, so the walk stops after this
         // session.
         a.Append(Bytes(100, 0x5A));
         a.AddSession("Session1", Marker("one"));
     },
     "Nope", "not found", "not found"},
    {"a session with a DataOffset below 220 is still found",
     [](ArchiveBuilder& a) {
         // Session1 is reached through Session2's chain before its own low DataOffset stops
         // anything further.
         a.Append(Bytes(100, 0x5A));
         a.AddSession("Session1", Marker("one"));
         a.AddSession("Session2", Marker("two"));
     },
     "Session1", "one", "one"},
    {"a DataOffset above its trailer ends the walk",
     [](ArchiveBuilder& a) {
         Stub(a);
         a.AddSession("Session1", Marker("one"));
         a.BeginSession();
         a.AddEntry({"marker.txt", BytesOf("two")});
         // Session1 is intact, yet both modes report not found, so this bad trailer at the end
         // stops the search instead of being skipped.
         a.EndSession("Session2", [&](SessionTrailer& t) { t.DataOffset = static_cast<uint32_t>(a.Size() + 10); });
     },
     "Session1", "not found", "not found"},
    {"a DataOffset naming its own trailer's end ends the walk",
     [](ArchiveBuilder& a) {
         Stub(a);
         a.AddSession("Session1", Marker("one"));
         a.BeginSession();
         a.EndSession("Session2",
                      [&](SessionTrailer& t) { t.DataOffset = static_cast<uint32_t>(a.Size() + TrailerSize); });
     },
     "Session1", "not found", "not found"},
    {"a session holding only its trailer",
     [](ArchiveBuilder& a) {
         // A session with no entries is found, and extracting it raises no error and writes
         // nothing.
         a.BeginSession();
         a.EndSession("Session1");
     },
     "Session1", "nothing extracted", "nothing extracted"},
    {"a file shorter than a trailer", [](ArchiveBuilder& a) { a.Append(Garbage(219)); }, "Session1",
     "Stream read error", "Stream read error"},
    {"an empty file", [](ArchiveBuilder&) {}, "Session1", "Stream read error", "Stream read error"},
};

INSTANTIATE_TEST_SUITE_P(Files, SessionLookupCases, ::testing::ValuesIn(kLookupCases));

TEST_F(SessionLookup, ScanFindsATrailerFarBehindTheEnd) {
    // Distances around 64 KiB, where a scan that reads ahead in blocks changes block.
    for (size_t extra : {size_t{1}, size_t{219}, size_t{220}, size_t{65535}, size_t{65536}, size_t{65537},
                         size_t{65538}, size_t{65756}, size_t{65757}, size_t{131300}}) {
        ArchiveBuilder archive;
        archive.AddSession("Session1", Marker("one"));
        archive.Append(Garbage(extra));
        EXPECT_EQ(Lookup(archive, "Session1", true), "one") << extra << " bytes after the trailer";
    }
}

TEST(SessionChain, VisitsSessionsFromLastToFirst) {
    ArchiveBuilder archive;
    const size_t first = archive.AddSession("Session1", Marker("one"));
    const size_t second = archive.AddSession("Session2", Marker("two"));
    MemoryFileSystem fs;
    fs.Put("a.exe", archive.Data());
    auto file = fs.OpenRead("a.exe");
    std::vector<std::pair<std::string, uint64_t>> seen;
    // The callback gets trailers newest first, with each Offset equal to what AddSession returned
    // for that session.
    ForEachSession(*file, false, [&](const LocatedTrailer& located) {
        seen.emplace_back(located.Trailer.SessionName, located.Offset);
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint64_t>>{{"Session2", second}, {"Session1", first}}));

    seen.clear();
    ForEachSession(*file, false, [&](const LocatedTrailer& located) {
        seen.emplace_back(located.Trailer.SessionName, located.Offset);
        // Returning false stops the walk after the first trailer visited.
        return false;
    });
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
