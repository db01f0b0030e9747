#pragma once

// Who owns a file and who else may read or change it, in the words the layers above need: the
// key file's warning, and the checks of a configuration (may the service's account write its log
// folder?). Accounts are numbers (POSIX user and group ids); a system with other identities maps
// them to stable numbers of its own and words them through AccountName.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velto::platform {

// The owner of a file with the groups it belongs to.
struct TAccount {
    std::uint32_t user = 0;
    std::uint32_t group = 0;           // its own (primary) group
    std::vector<std::uint32_t> groups; // every group it belongs to, its own included
};

// A file's owner, group and permission bits (POSIX meaning, 07777), links followed.
struct TAccessFacts {
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;
};

// The account that owns the file at `path` (links followed), with its groups; nothing when there is
// no such file. Groups are empty when the system knows no such user.
std::optional<TAccount> OwnerOf(const std::filesystem::path& path);

// The name of a user account, or nothing when the system knows none (getpwuid_r).
std::optional<std::string> AccountName(std::uint32_t user);

// Whether the account may add files to a folder of these facts: the superuser may; otherwise the
// write and search bits of the class it falls in (owner; group, when it belongs to the folder's
// group; others) decide. A pure function of its arguments, the same on every system: a Windows
// implementation of the facts describes the folder's ACL in these bits.
bool MayAddFilesTo(const TAccessFacts& folder, const TAccount& account);

// How a file that holds keys is exposed: who besides its owner may read or change it, and whether
// its owner is someone other than the administrator and the current user (who could then change
// the keys). Each finding comes with the command that would end it.
struct TExposure {
    bool othersMayRead = false;
    bool othersMayWrite = false;
    std::string permissions;     // as the user knows them: "0644"
    std::string restrictCommand; // "chmod 600 FILE"
    bool foreignOwner = false;   // owned by neither the administrator (root) nor the current user
    std::string owner;           // "name (uid N)", or "uid N" without a name
    std::string giveCommand;     // "chown root FILE"
    bool operator==(const TExposure&) const = default;
};

// Nothing when the file can't be looked at. On Windows "others" are the groups that take in every
// user (Everyone, Authenticated Users, Users, Guests, anonymous logons) in the file's ACL; the
// permissions name them ("Users: read") and the command is an icacls that takes them away.
std::optional<TExposure> ExposureOf(const std::filesystem::path& file);

// What the permission bits alone tell of the file at `file` (othersMayRead, othersMayWrite,
// permissions, restrictCommand), from bits already looked up: the checks of a configuration
// learn them through their own environment. The owner's fields stay empty. On Windows, where the
// bits are made up, the file's ACL answers instead (as ExposureOf).
TExposure ExposureOfMode(std::uint32_t mode, const std::filesystem::path& file);

} // namespace velto::platform
