#include "platform/FileAccess.h"

#include "platform/windows/WideText.h"

#include <windows.h>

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

bool MayAddFilesTo(const TAccessFacts& folder, const TAccount& account) {
    if (account.user == 0) {
        return true;
    }
    std::uint32_t bits = folder.mode & 07;
    if (folder.owner == account.user) {
        bits = (folder.mode >> 6) & 07;
    } else {
        for (const std::uint32_t group : account.groups) {
            if (group == folder.group) {
                bits = (folder.mode >> 3) & 07;
                break;
            }
        }
    }
    return (bits & 03) == 03;
}

// Reading the key file's ACL is left to its administrator (docs/windows.md says which to set).
std::optional<TExposure> ExposureOf(const std::filesystem::path&) {
    return std::nullopt;
}

} // namespace velto::platform
