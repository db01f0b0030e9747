#include "platform/FileAccess.h"

#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::platform {

namespace {

// The account entry of a user through the reentrant lookup; the buffer holds its strings.
const passwd* findUser(std::uint32_t user, passwd& entry, std::vector<char>& buffer) {
    buffer.resize(16 * 1024);
    passwd* found = nullptr;
    if (::getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) != 0) {
        return nullptr;
    }
    return found;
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
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
            groups.resize(static_cast<std::size_t>(count));
            ::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
        }
        groups.resize(static_cast<std::size_t>(std::max(count, 0)));
        account.groups.assign(groups.begin(), groups.end());
    }
    return account;
}

std::optional<TExposure> ExposureOf(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    TExposure exposure;
    exposure.othersMayRead = (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
    // Whoever can change the keys can make every value written with them theirs to read.
    exposure.othersMayWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    exposure.permissions = mode;
    exposure.restrictCommand = "chmod 600 " + file.string();
    exposure.foreignOwner = status.st_uid != 0 && status.st_uid != ::geteuid();
    exposure.owner = "uid " + std::to_string(status.st_uid);
    if (const std::optional<std::string> name = AccountName(status.st_uid)) {
        exposure.owner = *name + " (" + exposure.owner + ")";
    }
    exposure.giveCommand = "chown root " + file.string();
    return exposure;
}

} // namespace velto::platform
