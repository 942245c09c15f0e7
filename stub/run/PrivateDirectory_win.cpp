// Directories that only this user (with SYSTEM and the administrators) may open: the temporary base may be shared
// with other local users, who must not replace the projector or the hook library between extraction and launch.
#include "base/Handle_win.h"

#include "app/Main.h"
#include "base/Error.h"
#include "base/Path.h"
#include "run/Run.h"

#include <string>
#include <vector>

namespace {

// The current user's SID, copied out of the process token; empty when the system has no tokens.
std::vector<BYTE> CurrentUserSid() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return {};
    const UniqueKernelHandle token(opened);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::vector<BYTE> sid;
    if (size && GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        sid.resize(GetLengthSid(user));
        if (!CopySid(static_cast<DWORD>(sid.size()), sid.data(), user))
            sid.clear();
    }
    return sid;
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

// A protected DACL (nothing inherited from the temporary base) with full access for each SID, passed on to
// everything created inside. Empty when any piece is missing.
std::vector<BYTE> PrivateAcl(const std::vector<std::vector<BYTE>>& sids) {
    DWORD size = sizeof(ACL);
    for (const std::vector<BYTE>& sid : sids) {
        if (sid.empty())
            return {};
        size += static_cast<DWORD>(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sid.size());
    }
    std::vector<BYTE> acl((size + 3) & ~DWORD{3});
    auto* header = reinterpret_cast<ACL*>(acl.data());
    if (!InitializeAcl(header, static_cast<DWORD>(acl.size()), ACL_REVISION))
        return {};
    for (const std::vector<BYTE>& sid : sids) {
        if (!AddAccessAllowedAceEx(header, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL,
                                   const_cast<BYTE*>(sid.data())))
            return {};
    }
    return acl;
}

} // namespace

bool CreatePrivateDirectory(const std::string& path) {
    std::vector<BYTE> acl =
        PrivateAcl({CurrentUserSid(), WellKnownSid(WinLocalSystemSid), WellKnownSid(WinBuiltinAdministratorsSid)});
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const bool secured = !acl.empty() && InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                         SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(acl.data()), FALSE) &&
                         SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    // Systems without access control (the 95 family) have no tokens: the directory is as private as they allow.
    return CreateDirectoryA(path.c_str(), secured ? &attributes : nullptr) != FALSE;
}

std::string CreateSettingsDirectory(const std::string& base) {
    const std::string stem = AppendBackslash(base) + "Bnd_Ini" + std::to_string(GetCurrentProcessId());
    for (int attempt = 0;; ++attempt) {
        // A leftover of an earlier process with the same id is never reused: its contents are not ours.
        const std::string path = attempt == 0 ? stem : stem + "_" + std::to_string(attempt);
        if (CreatePrivateDirectory(path))
            return AppendBackslash(path);
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 999)
            throw Exception("Can't create dir " + path);
    }
}
