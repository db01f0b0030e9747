/*
 * Gives tests temporary folders, whole-file reading and writing, environment variables and control
 * over who may read a file. TempFolder makes its folder on construction, writes through WriteFile,
 * narrows rights through KeepPrivate and deletes the tree on destruction. Access rights have two
 * implementations: ACLs on Windows, mode bits elsewhere. File and rights helpers report failure by
 * throwing, except ReplaceAcl, which returns the Windows error, while cleanup and the environment
 * setters stay silent.
 */
#include "support/TestFiles.h"

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace velto::test {

// Like mkdtemp, on every system: a random name, taken only when creating it succeeds (creating a
// folder fails when the name exists), readable by its owner alone.
TempFolder::TempFolder() {
    // One generator for the process, seeded once, so later folders continue its sequence.
    static std::mt19937_64 random{std::random_device{}()};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The remainder keeps the number to at most 12 digits.
        const auto candidate = base / ("velto-test-" + std::to_string(random() % 1000000000000));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            // Replaces whatever mode the umask left, so group and others lose all access.
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            FPath = candidate;
            return;
        }
        // A taken name leads to the next attempt, whether reported as file_exists or, for an
        // existing folder, as false without an error. Anything else, such as a missing base
        // folder, would fail each time and is thrown at once.
        if (ec && ec != std::errc::file_exists) {
            throw std::runtime_error("can't make a folder in " + base.string() + ": " + ec.message());
        }
    }
    throw std::runtime_error("no free name for a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
    // The error_code form keeps a failed removal from throwing out of the destructor, which would
    // end the test process.
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
}

// Subfolders in the name must exist already, and an absolute name would replace the folder's path
// altogether.
std::filesystem::path TempFolder::write(const std::string& name, const std::string& content) const {
    const auto file = FPath / name;
    WriteFile(file, content);
    return file;
}

// The file has to exist before its rights can be set, hence writing first.
std::filesystem::path TempFolder::writePrivate(const std::string& name, const std::string& content) const {
    const auto file = write(name, content);
    KeepPrivate(file);
    return file;
}

std::string ReadFile(const std::filesystem::path& file) {
    // Binary mode keeps line ends and other bytes unchanged on Windows.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("can't open " + file.string());
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("can't read " + file.string());
    }
    return bytes;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushing here brings out errors that buffering would hide until the destructor, such as a
    // full disk. A failed open ends here too, as the stream is already in a failed state.
    if (!out.flush()) {
        throw std::runtime_error("can't write " + file.string());
    }
}

// Lists direct entries only, without descending; a folder that can't be opened throws
// std::filesystem::filesystem_error.
std::set<std::string> FileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    // The 1 overwrites an existing value. An empty value stays set as empty here, whereas
    // _putenv_s removes the variable.
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void ClearEnvironment(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), ""); // an empty value removes it there
#else
    unsetenv(name.c_str());
#endif
}

#ifdef _WIN32
// The SIDs are borrowed and must stay valid until the call returns.
unsigned long ReplaceAcl(const std::filesystem::path& file, const std::vector<TAclGrant>& grants) {
    std::vector<EXPLICIT_ACCESSW> entries;
    for (const TAclGrant& grant : grants) {
        EXPLICIT_ACCESSW entry{};
        entry.grfAccessPermissions = grant.rights;
        entry.grfAccessMode = SET_ACCESS;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        // With TRUSTEE_IS_SID this string-typed field carries the SID pointer itself.
        entry.Trustee.ptstrName = static_cast<LPWSTR>(grant.sid);
        entries.push_back(entry);
    }
    PACL acl = nullptr;
    // No old ACL is passed in, so the new one holds just these entries.
    if (const DWORD made =
            ::SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &acl)) {
        return made;
    }
    std::wstring name = file.wstring();
    // The PROTECTED flag stops entries from being inherited from the parent folder. Owner, group
    // and SACL are passed as null and stay as they are.
    const DWORD set = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, acl, nullptr);
    ::LocalFree(acl);
    return set;
}

namespace {

// Replaces the file's ACL with full control for the current user, and reading for Everyone when
// asked, inheriting nothing.
void setOwnerAcl(const std::filesystem::path& file, bool everyoneReads) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        throw std::runtime_error("OpenProcessToken failed");
    }
    // The SID has variable length and lies behind the structure in the same buffer, so there is
    // room for the longest. User.Sid points into this buffer, which therefore has to live until
    // ReplaceAcl is done.
    alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    // The result is kept so that the token is closed before a failure throws.
    const BOOL got = ::GetTokenInformation(token, TokenUser, user, sizeof user, &size);
    ::CloseHandle(token);
    if (!got) {
        throw std::runtime_error("GetTokenInformation failed");
    }
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD everyoneSize = sizeof everyone;
    ::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &everyoneSize);
    std::vector<TAclGrant> grants{{reinterpret_cast<TOKEN_USER*>(user)->User.Sid, GENERIC_ALL}};
    if (everyoneReads) {
        grants.push_back({everyone, GENERIC_READ});
    }
    if (ReplaceAcl(file, grants) != ERROR_SUCCESS) {
        throw std::runtime_error("Cannot set the ACL of " + file.string());
    }
}

} // namespace

void KeepPrivate(const std::filesystem::path& file) {
    setOwnerAcl(file, false);
}

void LetOthersRead(const std::filesystem::path& file) {
    setOwnerAcl(file, true);
}
#else
void KeepPrivate(const std::filesystem::path& file) {
    // Sets the whole mode rather than removing bits: a file at 0755 ends at 0600.
    std::filesystem::permissions(file, std::filesystem::perms(0600));
}

void LetOthersRead(const std::filesystem::path& file) {
    std::filesystem::permissions(file, std::filesystem::perms(0644));
}
#endif

} // namespace velto::test
