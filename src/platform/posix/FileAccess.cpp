/*
 * Finds out who owns a file and how far its permission bits open it to others, and builds the
 * shell commands that would narrow them. ExposureOf makes one stat call, has ExposureOfMode judge
 * the mode, then adds what depends on the owner. OwnerOf and AccountName both look accounts up
 * through findUser. A failed stat gives nullopt.
 */
#include "platform/FileAccess.h"

#include <algorithm>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::platform {

namespace {

// The account entry of a user through the reentrant lookup; the buffer holds its strings.
const passwd* findUser(std::uint32_t user, passwd& entry, std::vector<char>& buffer) {
    // The returned pointer is to entry, whose strings lie in buffer, so the caller keeps both
    // alive while using it.
    buffer.resize(16 * 1024);
    passwd* found = nullptr;
    if (::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) != 0) {
        return nullptr;
    }
    // Still null when no account has this number: getpwuid_r returns 0 for that too.
    return found;
}

// The path as one word of a shell command line: as it is when nothing in it is special to the
// shell, in single quotes otherwise.
std::string shellWord(const std::string& path) {
    // An empty path is not plain, since it would vanish from the command; it comes out as a pair
    // of quotes.
    const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._-+,:=@%").find(c) != std::string_view::npos;
    });
    if (plain) {
        return path;
    }
    std::string word = "'";
    for (const char c : path) {
        // A single quote cannot stand inside single quotes, so it closes the word, adds an escaped
        // quote and opens it again: a'b becomes 'a'\''b'.
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

} // namespace

std::optional<std::string> AccountName(std::uint32_t user) {
    passwd entry{};
    std::vector<char> buffer;
    if (const passwd* found = findUser(user, entry, buffer)) {
        return std::string(found->pw_name);
    }
    return std::nullopt;
}

std::optional<TAccount> OwnerOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    TAccount account;
    account.user = info.st_uid;
    account.group = info.st_gid;
    passwd entry{};
    std::vector<char> buffer;
    if (const passwd* found = findUser(account.user, entry, buffer)) {
        int count = 64;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        // With 70 groups the first call returns -1 and sets count to 70, so the second has room
        // for them.
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
            groups.resize(static_cast<std::size_t>(count));
            ::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
        }
        groups.resize(static_cast<std::size_t>(std::max(count, 0)));
        account.groups.assign(groups.begin(), groups.end());
    }
    // A user number without an account still gives a result, with no groups.
    return account;
}

TExposure ExposureOfMode(std::uint32_t mode, const std::filesystem::path& file) {
    TExposure exposure;
    // The group counts as others: 0640 is readable by them, 0600 is not.
    exposure.othersMayRead = (mode & (S_IRGRP | S_IROTH)) != 0;
    // Whoever can change the keys can make every value written with them theirs to read.
    exposure.othersMayWrite = (mode & (S_IWGRP | S_IWOTH)) != 0;
    char text[8];
    // The mask drops the file type that st_mode carries: 0100640 is shown as 0640.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    exposure.permissions = text;
    exposure.restrictCommand = "chmod 600 " + shellWord(file.string());
    return exposure;
}

std::optional<TExposure> ExposureOf(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    TExposure exposure = ExposureOfMode(status.st_mode, file);
    exposure.foreignOwner = status.st_uid != 0 && status.st_uid != ::geteuid();
    exposure.owner = "uid " + std::to_string(status.st_uid);
    if (const std::optional<std::string> name = AccountName(status.st_uid)) {
        exposure.owner = *name + " (" + exposure.owner + ")";
    }
    exposure.giveCommand = "chown root " + shellWord(file.string());
    return exposure;
}

} // namespace velto::platform
