// Signed packaged files: a certificate table at the end of a PE image marks where the archive area ends, so a
// session appended behind a signature is never found, while signing after packing keeps the sessions readable.
#include "ReaderFixture.h"

#include "archive/SessionChain.h"

#include <string>

namespace {

constexpr size_t kPeOffset = 0x80;
constexpr size_t kOptionalHeader = kPeOffset + 4 + 20;

// A minimal PE image header: DOS header with e_lfanew, "PE\0\0", COFF header and an optional header whose data
// directory 4 (security) is empty; the rest of the stub is filler.
Bytes PeStub(bool pe32Plus = false, size_t size = 4096) {
    Bytes stub(size, 0);
    for (size_t i = 0x200; i < size; ++i)
        stub[i] = static_cast<uint8_t>(i * 13 + 1);
    stub[0] = 'M';
    stub[1] = 'Z';
    PutU32(stub, 0x3C, kPeOffset);
    stub[kPeOffset] = 'P';
    stub[kPeOffset + 1] = 'E';
    PutU16(stub, kPeOffset + 4, pe32Plus ? 0x8664 : 0x014C);
    PutU16(stub, kPeOffset + 4 + 16, pe32Plus ? 0xF0 : 0xE0); // SizeOfOptionalHeader
    PutU16(stub, kPeOffset + 4 + 18, 0x0102);
    PutU16(stub, kOptionalHeader, pe32Plus ? 0x20B : 0x10B);
    PutU32(stub, kOptionalHeader + (pe32Plus ? 108 : 92), 16); // NumberOfRvaAndSizes
    return stub;
}

size_t SecurityDirectory(bool pe32Plus) {
    return kOptionalHeader + (pe32Plus ? 112 : 96) + 4 * 8;
}

// What a signing tool does: pad with zeros to a multiple of 8, append the certificate table and record its file
// offset and size in the security directory. Returns the table's offset.
size_t Sign(ArchiveBuilder& archive, bool pe32Plus = false) {
    while (archive.Size() % 8 != 0)
        archive.Append({0});
    const size_t offset = archive.Size();
    Bytes table = SampleContent(1024, 77);
    PutU32(table, 0, static_cast<uint32_t>(table.size())); // WIN_CERTIFICATE dwLength
    PutU16(table, 4, 0x0200);                              // revision
    PutU16(table, 6, 0x0002);                              // PKCS #7 signed data
    archive.Append(table);
    PutU32(archive.Data(), SecurityDirectory(pe32Plus), static_cast<uint32_t>(offset));
    PutU32(archive.Data(), SecurityDirectory(pe32Plus) + 4, static_cast<uint32_t>(table.size()));
    return offset;
}

// One entry of markerSize bytes: the session then ends at 4096 + 796 + markerSize + 220, which is markerSize
// modulo 8, so markerSize sets the padding that signing inserts.
void Session(ArchiveBuilder& archive, const std::string& name, const std::string& marker) {
    archive.AddSession(name, {{"marker.txt", BytesOf(marker)}});
}

class SignedFile : public ReaderTest {
protected:
    // The marker text of the session extracted, or the error text.
    std::string Lookup(ArchiveBuilder& archive, const std::string& name, bool scan) {
        Install(archive);
        reader.ScanForTrailer = scan;
        const std::string error = ExtractError(name);
        if (error != "(no error)")
            return error == "Session not found on extract from C:\\show\\show.exe" ? "not found" : error;
        const Bytes content = fs.Content(Out("marker.txt"));
        fs.Delete(Out("marker.txt"));
        return std::string(content.begin(), content.end());
    }
};

struct SignedCase {
    const char* Marker; // its length sets the padding before the table
    bool Scan;
};

std::ostream& operator<<(std::ostream& out, const SignedCase& c) {
    return out << (std::string(c.Marker).size() % 8 == 0 ? "no padding" : "padding") << (c.Scan ? ", scan" : "");
}

class SignedFileCases : public SignedFile, public ::testing::WithParamInterface<SignedCase> {};

TEST_P(SignedFileCases, SessionBehindTheCertificateTableIsNeverFound) {
    ArchiveBuilder archive(PeStub());
    Session(archive, "Session1", GetParam().Marker);
    Sign(archive);
    Session(archive, "Session2", "appended");
    EXPECT_EQ(Lookup(archive, "Session2", GetParam().Scan), "not found");
    EXPECT_EQ(Lookup(archive, "Session1", GetParam().Scan), GetParam().Marker);
}

TEST_P(SignedFileCases, SessionOfTheSameNameBehindTheTableIsIgnored) {
    ArchiveBuilder archive(PeStub());
    Session(archive, "Session1", GetParam().Marker);
    Sign(archive);
    Session(archive, "Session1", "appended");
    EXPECT_EQ(Lookup(archive, "Session1", GetParam().Scan), GetParam().Marker);
}

TEST_P(SignedFileCases, SigningAfterPackingKeepsBothSessionsReadable) {
    ArchiveBuilder archive(PeStub());
    Session(archive, "Session1", "first");
    Session(archive, "Session2", GetParam().Marker);
    Sign(archive);
    EXPECT_EQ(Lookup(archive, "Session2", GetParam().Scan), GetParam().Marker);
    EXPECT_EQ(Lookup(archive, "Session1", GetParam().Scan), "first");
}

INSTANTIATE_TEST_SUITE_P(Padding, SignedFileCases,
                         ::testing::Values(SignedCase{"12345678", false}, SignedCase{"12345678", true},
                                           SignedCase{"123", false}, SignedCase{"123", true}));

TEST_F(SignedFile, UnsignedImageIsSearchedToItsEnd) {
    ArchiveBuilder archive(PeStub());
    Session(archive, "Session1", "first");
    Session(archive, "Session2", "second");
    archive.Append(SampleContent(100, 5));
    EXPECT_EQ(Lookup(archive, "Session2", true), "second");
    EXPECT_EQ(Lookup(archive, "Session1", true), "first");
    EXPECT_EQ(Lookup(archive, "Session2", false), "not found");
}

TEST_F(SignedFile, TableNotInsideTheFileIsNoSignature) {
    ArchiveBuilder archive(PeStub());
    Session(archive, "Session1", "first");
    const size_t table = Sign(archive);
    Session(archive, "Session2", "second");
    // The directory claims a table that runs past the end of the file.
    PutU32(archive.Data(), SecurityDirectory(false) + 4, static_cast<uint32_t>(archive.Size() - table + 1));
    EXPECT_EQ(Lookup(archive, "Session2", false), "second");
}

// ArchiveAreaEnd on images built by hand.
struct AreaCase {
    const char* Title;
    std::function<Bytes()> Build;
    std::function<uint64_t(const Bytes&)> Expected;
};

std::ostream& operator<<(std::ostream& out, const AreaCase& c) {
    return out << c.Title;
}

class AreaEnd : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaEnd, IsWhereTheArchiveStops) {
    const Bytes file = GetParam().Build();
    MemoryFileSystem fs;
    fs.Put("f.exe", file);
    auto stream = fs.OpenRead("f.exe");
    EXPECT_EQ(ArchiveAreaEnd(*stream), GetParam().Expected(file));
}

uint64_t WholeFile(const Bytes& file) {
    return file.size();
}

// A signed image whose table starts at 4096 + 796 + 3 + 220 + 5 padding bytes.
constexpr uint64_t kSessionEnd = 4096 + EntryHeaderSize + 3 + TrailerSize;

Bytes SignedImage(bool pe32Plus) {
    ArchiveBuilder archive(PeStub(pe32Plus));
    Session(archive, "Session1", "abc");
    Sign(archive, pe32Plus);
    return archive.Data();
}

const AreaCase kAreaCases[] = {
    {"not a PE image", [] { return SampleContent(5000); }, WholeFile},
    {"a file too short for a DOS header", [] { return BytesOf("MZ"); }, WholeFile},
    {"unsigned PE image",
     [] {
         ArchiveBuilder archive(PeStub());
         Session(archive, "Session1", "abc");
         return archive.Data();
     },
     WholeFile},
    {"signed PE32 image: the table's start less the zero padding", [] { return SignedImage(false); },
     [](const Bytes&) { return kSessionEnd; }},
    {"signed PE32+ image", [] { return SignedImage(true); }, [](const Bytes&) { return kSessionEnd; }},
    {"e_lfanew beyond the file",
     [] {
         Bytes image = SignedImage(false);
         PutU32(image, 0x3C, 0x7FFFFFF0);
         return image;
     },
     WholeFile},
    {"no PE signature",
     [] {
         Bytes image = SignedImage(false);
         image[kPeOffset] = 'N';
         return image;
     },
     WholeFile},
    {"too few data directories for a security entry",
     [] {
         Bytes image = SignedImage(false);
         PutU32(image, kOptionalHeader + 92, 4);
         return image;
     },
     WholeFile},
    {"security directory of size 0",
     [] {
         Bytes image = SignedImage(false);
         PutU32(image, SecurityDirectory(false) + 4, 0);
         return image;
     },
     WholeFile},
    {"table offset and size overflowing 32 bits",
     [] {
         Bytes image = SignedImage(false);
         PutU32(image, SecurityDirectory(false) + 4, 0xFFFFFFF0u);
         return image;
     },
     WholeFile},
};

INSTANTIATE_TEST_SUITE_P(Images, AreaEnd, ::testing::ValuesIn(kAreaCases));

} // namespace
