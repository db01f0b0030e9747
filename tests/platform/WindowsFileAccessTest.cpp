// Who else may read the key file on Windows: the broad groups in its ACL.
#include "platform/FileAccess.h"
#include "support/TestFiles.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <ostream>
#include <string>
#include <vector>

namespace velto {
namespace {

// One grant and what ExposureOf must make of it. The name and the SID are compared only in rows
// where the group may read or write.
struct GrantCase {
    const char* label;
    WELL_KNOWN_SID_TYPE group;
    DWORD rights;
    bool reads;
    bool writes;
    const char* named; // in the permissions and, as a SID, in the command
    const char* sid;
};

// GoogleTest finds this by the type's namespace and prints the label for a case; without it a
// failure would show the struct as raw bytes.
void PrintTo(const GrantCase& c, std::ostream* os) {
    *os << c.label;
}

// Replaces the file's ACL with full control for Administrators plus the case's grant. False when
// the system does not keep it.
bool setAcl(const std::filesystem::path& file, const GrantCase* grant) {
    // The SIDs stand in the order of the grants, Administrators first, and the comparison at the
    // end relies on that. The buffers have to last until then.
    BYTE sids[2][SECURITY_MAX_SID_SIZE];
    std::vector<test::TAclGrant> grants;
    const auto add = [&](WELL_KNOWN_SID_TYPE type, DWORD rights, BYTE* sid) {
        DWORD size = SECURITY_MAX_SID_SIZE;
        grants.push_back({sid, rights});
        return ::CreateWellKnownSid(type, nullptr, sid, &size) != FALSE;
    };
    if (!add(WinBuiltinAdministratorsSid, GENERIC_ALL, sids[0]) ||
        (grant != nullptr && !add(grant->group, grant->rights, sids[1])) ||
        test::ReplaceAcl(file, grants) != ERROR_SUCCESS) {
        return false;
    }
    // Wine answers success and keeps the ACL it derives from the Unix mode: read it back.
    PACL kept = nullptr;
    // The ACL returned in `kept` lies inside this descriptor, which the system allocates. It is
    // therefore freed once, through the descriptor, and only after the entries have been compared.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring name = file.wstring();
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &kept, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // A file without a DACL gives null and counts as not kept. Equal counts also keep
    // `sids[index]` within its two elements. Only the number and order of the SIDs are compared,
    // not the rights.
    bool same = kept != nullptr && kept->AceCount == grants.size();
    for (DWORD index = 0; same && index < kept->AceCount; ++index) {
        void* entry = nullptr;
        // SidStart is the first part of a SID stored in place at the end of the entry, so its
        // address is the address of the whole SID.
        same = ::GetAce(kept, index, &entry) &&
               ::EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, sids[index]);
    }
    ::LocalFree(descriptor);
    return same;
}

class WindowsKeyFileAccess : public testing::TestWithParam<GrantCase> {};

TEST_P(WindowsKeyFileAccess, BroadGroupsInTheAclAreOthers) {
    const GrantCase& c = GetParam();
    test::TempFolder folder;
    const auto file = folder.write("velto-keys.conf", "keys");
    if (!setAcl(file, &c)) {
        GTEST_SKIP() << "this system does not keep the ACL a program sets on a file (Wine derives it "
                        "from the Unix mode)";
    }
    const std::optional<platform::TExposure> exposure = platform::ExposureOf(file);
    ASSERT_TRUE(exposure.has_value());
    EXPECT_EQ(exposure->othersMayRead, c.reads);
    EXPECT_EQ(exposure->othersMayWrite, c.writes);
    // The test created the file itself, so whatever the ACL grants, the owner must not be reported
    // as foreign.
    EXPECT_FALSE(exposure->foreignOwner);
    // The other rows have an empty name, which find() would report at position 0 of any text, so
    // comparing it would prove nothing.
    if (c.reads || c.writes) {
        EXPECT_NE(exposure->permissions.find(c.named), std::string::npos) << exposure->permissions;
        // icacls takes a SID in place of a name when it follows an asterisk, as in
        // "*S-1-5-32-545". Unlike a group's name, the SID is the same in every language of
        // Windows.
        EXPECT_NE(exposure->restrictCommand.find(std::string("/remove:g *") + c.sid), std::string::npos)
            << exposure->restrictCommand;
    }
}

// Reading and writing are told apart: FILE_WRITE_DATA alone gives write without read. Seeing only
// the attributes exposes no content, and Administrators don't count as others even with full
// control.
INSTANTIATE_TEST_SUITE_P(Grants, WindowsKeyFileAccess,
                         testing::Values(GrantCase{"users read", WinBuiltinUsersSid, GENERIC_READ, true,
                                                   false, "Users: read", "S-1-5-32-545"},
                                         GrantCase{"everyone writes", WinWorldSid, FILE_WRITE_DATA, false,
                                                   true, "Everyone: write", "S-1-1-0"},
                                         GrantCase{"authenticated full", WinAuthenticatedUserSid, GENERIC_ALL,
                                                   true, true, "Authenticated Users: read and write",
                                                   "S-1-5-11"},
                                         GrantCase{"users only see attributes", WinBuiltinUsersSid,
                                                   FILE_READ_ATTRIBUTES, false, false, "", "S-1-5-32-545"},
                                         GrantCase{"administrators alone", WinBuiltinAdministratorsSid,
                                                   GENERIC_ALL, false, false, "", "S-1-5-32-544"}),
                         test::NameFromLabel());

} // namespace
} // namespace velto
