#include "platform/FileAccess.h"

#include <algorithm>

namespace velto::platform {

// The mode bits' meaning is POSIX's on every system (a Windows folder's ACL is described in them).
bool MayAddFilesTo(const TAccessFacts& folder, const TAccount& account) {
    if (account.user == 0) {
        return true;
    }
    // Write and search: 03 of the class the account falls in.
    unsigned shift = 0;
    if (folder.owner == account.user) {
        shift = 6;
    } else if (folder.group == account.group || std::find(account.groups.begin(), account.groups.end(),
                                                          folder.group) != account.groups.end()) {
        shift = 3;
    }
    return ((folder.mode >> shift) & 03) == 03;
}

} // namespace velto::platform
