#include "platform/FileAccess.h"

#include "platform/Files.h"
#include "platform/windows/WideText.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace velto::platform {

// Windows has no user numbers: every file that exists counts as the current user's (number 0,
// see SavePrimitives), and its ACL decides the rest when the file is opened.
std::optional<TAccount> OwnerOf(const std::filesystem::path& path) {
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    TAccount account;
    account.groups = {0};
    return account;
}

std::optional<std::string> AccountName(std::uint32_t user) {
    wchar_t name[256];
    DWORD size = static_cast<DWORD>(std::size(name));
    if (user != 0 || !::GetUserNameW(name, &size) || size == 0) {
        return std::nullopt;
    }
    return windows::Narrow(std::wstring_view(name, size - 1));
}

namespace {

// The groups that take in every user of the machine or more. SIDs, not names: the names are
// translated on a Bulgarian Windows ("Потребители") and icacls takes "*SID" on any.
struct TBroadGroup {
    WELL_KNOWN_SID_TYPE type;
    const char* name;
    const char* sid;
};
constexpr TBroadGroup kBroadGroups[] = {
    {WinWorldSid, "Everyone", "S-1-1-0"},
    {WinAuthenticatedUserSid, "Authenticated Users", "S-1-5-11"},
    {WinBuiltinUsersSid, "Users", "S-1-5-32-545"},
    {WinBuiltinGuestsSid, "Guests", "S-1-5-32-546"},
    {WinAnonymousSid, "ANONYMOUS LOGON", "S-1-5-7"},
};

constexpr ACCESS_MASK kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
// Whoever can change the keys, or the ACL or owner that guard them, can make new values theirs.
constexpr ACCESS_MASK kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;

struct TLocalFree {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

} // namespace

// The file's ACL as the broad groups see it: an allowing entry for one of them that reads or
// writes the data counts. Denying entries are left out, so a grant they take back still warns:
// the warning errs on the side of telling.
std::optional<TExposure> ExposureOf(const std::filesystem::path& file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::unique_ptr<void, TLocalFree> owned(descriptor);
    TExposure exposure;
    std::vector<const TBroadGroup*> found;
    std::string described;
    if (dacl == nullptr) { // no ACL at all: everyone may do anything
        exposure.othersMayRead = exposure.othersMayWrite = true;
        found.push_back(&kBroadGroups[0]);
        described = "Everyone: full control (the file has no ACL)";
    } else {
        for (DWORD index = 0; index < dacl->AceCount; ++index) {
            void* entry = nullptr;
            if (!::GetAce(dacl, index, &entry)) {
                continue;
            }
            const auto* header = static_cast<const ACE_HEADER*>(entry);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
                continue;
            }
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            PSID sid = const_cast<DWORD*>(&allowed->SidStart);
            for (const TBroadGroup& group : kBroadGroups) {
                if (!::IsWellKnownSid(sid, group.type)) {
                    continue;
                }
                const bool reads = (allowed->Mask & kReadRights) != 0;
                const bool writes = (allowed->Mask & kWriteRights) != 0;
                if (!reads && !writes) {
                    break;
                }
                exposure.othersMayRead = exposure.othersMayRead || reads;
                exposure.othersMayWrite = exposure.othersMayWrite || writes;
                described += std::string(described.empty() ? "" : ", ") + group.name + ": " +
                             (reads && writes ? "read and write"
                              : reads         ? "read"
                                              : "write");
                if (std::find(found.begin(), found.end(), &group) == found.end()) {
                    found.push_back(&group);
                }
                break;
            }
        }
    }
    exposure.permissions = described;
    // Inherited entries are copied first so that taking the broad ones away leaves the others.
    exposure.restrictCommand = "icacls \"" + Utf8FromPath(file) + "\" /inheritance:d /remove:g";
    for (const TBroadGroup* group : found) {
        exposure.restrictCommand += std::string(" *") + group->sid;
    }
    return exposure;
}

// The bits a Windows file is given here are made up from its attributes: its ACL says who else may
// read it.
TExposure ExposureOfMode(std::uint32_t, const std::filesystem::path& file) {
    return ExposureOf(file).value_or(TExposure{});
}

} // namespace velto::platform
