// The run's directories as another local user would meet them: the access list read back from the file system.
#include "TempDir.h"
#include "base/Error.h"
#include "run/Run.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::string SidText(PSID sid) {
    // The SID's bytes, compared as a whole: no string form is needed to tell three SIDs apart.
    const auto* bytes = static_cast<const BYTE*>(sid);
    return std::string(bytes, bytes + GetLengthSid(sid));
}

std::string CurrentUser() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<BYTE> buffer(512);
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size));
    CloseHandle(token);
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

std::string WellKnown(WELL_KNOWN_SID_TYPE type) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid, &size));
    return SidText(sid);
}

// What the file system answers when asked for a directory's access list.
struct Dacl {
    bool Read = false;
    std::set<std::string> Allowed; // SIDs with an allowing entry
    std::set<std::string> Full;    // SIDs allowed everything
};

Dacl ReadDacl(const std::string& path) {
    Dacl result;
    DWORD size = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> descriptor(size);
    if (!size || !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size))
        return result;
    BOOL present = FALSE, defaulted = FALSE;
    ACL* acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted) || !present || !acl)
        return result;
    result.Read = true;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(acl, i, &entry))
            continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const std::string sid = SidText(const_cast<DWORD*>(&allowed->SidStart));
        result.Allowed.insert(sid);
        // The file system may answer GENERIC_ALL as the directory's full set of rights.
        if (allowed->Mask == GENERIC_ALL || (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS)
            result.Full.insert(sid);
    }
    return result;
}

std::set<std::string> Outsiders(const Dacl& dacl) {
    const std::set<std::string> insiders = {CurrentUser(), WellKnown(WinLocalSystemSid),
                                            WellKnown(WinBuiltinAdministratorsSid)};
    std::set<std::string> outsiders;
    for (const std::string& sid : dacl.Allowed)
        if (!insiders.count(sid))
            outsiders.insert(sid);
    return outsiders;
}

// Windows keeps the descriptor as it was given; Wine keeps what the Unix permissions can hold (no access for
// others) and answers with that. Either way nobody but the user, SYSTEM and the administrators is let in, where a
// plain directory beside it lets everyone read.
TEST(PrivateDirectory, OnlyTheUserSystemAndAdministratorsAreLetIn) {
    TempDir dir;
    const std::string plain = dir.File("plain");
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    const Dacl open = ReadDacl(plain);
    if (!open.Read || Outsiders(open).empty())
        GTEST_SKIP() << "this file system answers no access list that tells the two apart";

    const std::string path = dir.File("private");
    ASSERT_TRUE(CreatePrivateDirectory(path));
    const Dacl dacl = ReadDacl(path);
    ASSERT_TRUE(dacl.Read);
    EXPECT_TRUE(Outsiders(dacl).empty()) << Outsiders(dacl).size() << " other SID(s) let in";
    EXPECT_TRUE(dacl.Full.count(CurrentUser())) << "the user keeps full access";
    EXPECT_FALSE(CreatePrivateDirectory(path)) << "an existing directory is not taken over";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

// The settings pass's directory is named after the process and never reuses a leftover of an earlier process.
TEST(PrivateDirectory, SettingsDirectoryIsNewAndPrivateEachTime) {
    TempDir dir;
    const std::string base = dir.Path() + "\\";
    const std::string first = CreateSettingsDirectory(base);
    EXPECT_EQ(first, base + "Bnd_Ini" + std::to_string(GetCurrentProcessId()) + "\\");
    const std::string second = CreateSettingsDirectory(base);
    EXPECT_EQ(second, base + "Bnd_Ini" + std::to_string(GetCurrentProcessId()) + "_1\\");
    EXPECT_TRUE(Outsiders(ReadDacl(second)).empty());
    try {
        CreateSettingsDirectory(dir.File("missing") + "\\deeper\\");
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Can't create dir " + dir.File("missing") + "\\deeper\\Bnd_Ini", 0),
                  0u)
            << error.what();
    }
}

} // namespace
