/*
 * Runs a series of checks over a loaded configuration and gathers what they find into one list,
 * which CheckConfiguration returns in the order the checks ran. A check reads the configuration
 * and appends findings; an early return ends that check alone, and the next one still runs. What
 * the machine says about a path, its mode and the owner's ids reaches the checks through
 * TCheckEnvironment, and the class at the end answers from the real file system. The validation of
 * hosts and URLs works on the text alone and resolves or contacts nothing.
 */
#include "config/checks/ConfigChecks.h"

#include "config/checks/LegacyValues.h"
#include "config/model/ChoiceTables.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"

#include "platform/Addresses.h"
#include "platform/FileAccess.h"
#include "platform/Files.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace velto {

namespace {

// The texts are taken by value and moved into the finding, so a message built in the call is not
// copied again.
void add(std::vector<TFinding>& findings, std::string where, TSeverity severity, std::string code,
         std::string message) {
    findings.push_back({std::move(where), severity, std::move(code), std::move(message)});
}

// The newest format version this tool knows: the one it writes a file of an older version as.
constexpr std::int32_t kNewestVersion = 3;

// Both directions are warnings, since the file could still be loaded: version 2 gives
// "legacy-version", version 3 gives nothing and version 4 gives "version-newer".
void checkVersion(const TRestServerConfiguration& c, std::vector<TFinding>& findings) {
    if (c.Version() < kNewestVersion) {
        // The message spells out "version 3" instead of using kNewestVersion, so the text and the
        // constant have to change together.
        add(findings, "version", TSeverity::Warning, "legacy-version",
            "version " + std::to_string(c.Version()) +
                " will be converted on the next save (to version 3, with every protected value encrypted)");
    } else if (c.Version() > kNewestVersion) {
        add(findings, "version", TSeverity::Warning, "version-newer",
            "version " + std::to_string(c.Version()) + " is newer than " + std::to_string(kNewestVersion) +
                ", the newest this tool knows: the file was probably written by a newer tool, whose "
                "additions this tool does not check; the next save writes version " +
                std::to_string(c.Version()) + " back");
    }
}

void checkNumbers(const TRestServerConnectionSettings& s, std::vector<TFinding>& findings) {
    struct Port {
        const char* name;
        std::int32_t value;
        const char* unset; // what 0 means
        // Applies only to a port of 0. A number outside the range is an error for all three ports.
        TSeverity severity;
    };
    const Port ports[] = {
        {"port", s.Port(), "the service has no port to listen on", TSeverity::Error},
        {"commandPort", s.CommandPort(), "the application server's command port is not set",
         TSeverity::Warning},
        {"filePort", s.FilePort(), "the application server's file port is not set", TSeverity::Warning},
    };
    // A port of 70000 or -1 is out of range, whichever port it is. A 0 means "not set": an error
    // for "port", without which the service can't listen, but a warning for the other two.
    for (const Port& p : ports) {
        if (p.value < 0 || p.value > 65535) {
            add(findings, ServerFieldPath(p.name), TSeverity::Error, "port-out-of-range",
                std::to_string(p.value) + " is not a port number (1 to 65535)");
        } else if (p.value == 0) {
            add(findings, ServerFieldPath(p.name), p.severity, "port-not-set", std::string("0: ") + p.unset);
        }
    }
    // Compares each port with those listed before it, so a clash is reported once, at the later
    // port. With 8080 in all three, "commandPort" and "filePort" are each reported against "port",
    // and the break keeps "filePort" from being reported against "commandPort" as well. Only
    // usable numbers are compared; otherwise two unset ports would count as a clash.
    for (std::size_t i = 0; i < std::size(ports); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (ports[i].value > 0 && ports[i].value <= 65535 && ports[i].value == ports[j].value) {
                add(findings, ServerFieldPath(ports[i].name), TSeverity::Error, "ports-not-distinct",
                    std::to_string(ports[i].value) + " is also " + ServerFieldPath(ports[j].name));
                break;
            }
        }
    }
    const std::pair<const char*, std::int32_t> tabled[] = {{"eventLogLevel", s.EventLogLevel()},
                                                           {"authMode", s.AuthMode()}};
    for (const auto& [name, value] : tabled) {
        // The result of FindServerField is used without a test, so the names in the list above
        // must be known server fields. The field's kind selects the table, which gives both the
        // permitted numbers and the text of the message.
        const auto choices = ChoicesOf(FindServerField(name)->kind);
        if (!FindChoice(choices, value)) {
            add(findings, ServerFieldPath(name), TSeverity::Error, "value-not-in-table",
                std::to_string(value) + " is not one of " + ChoiceListText(choices));
        }
    }
}

// These findings come from the load report because the stored number is no longer in the
// configuration, which already reads as 0. The message uses the first row of ClientModeChoices as
// the name of mode 0, so that row must stay first.
void checkClientModes(const TLoadReport& report, std::vector<TFinding>& findings) {
    for (const TClientModeCorrection& c : report.clientModeCorrections) {
        add(findings, EntryFieldPath(c.id, "clientMode"), TSeverity::Warning, "client-mode-corrected",
            "the file holds " + std::to_string(c.stored) + ", which is no client mode; it is read as 0 (" +
                std::string(ClientModeChoices[0].name) + ") and the next save writes 0");
    }
}

// A text and a number that two entries should not share (a name; a user name and database ID).
using EntryKey = std::pair<std::string_view, std::int32_t>;
// The largest std::size_t, which can't be the position of an element in a vector.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// For each position, the first earlier position with the same key (kNone for none or no key).
// The keys are hashed and sorted, with the texts compared only where hashes meet: every edit runs
// these checks twice on files of tens of thousands of entries, and a tree of the texts cost more
// than the rest of the checks together. Equal hashes are sorted by key, so that even keys made to
// collide cost n log n.
template <class KeyOf> std::vector<std::size_t> firstWithSameKey(std::size_t count, KeyOf keyOf) {
    // keyOf is called again for the same positions while sorting and comparing, so it must return
    // the same key each time, and the texts its views point to must stay alive and unchanged
    // throughout.
    std::vector<std::pair<std::uint64_t, std::size_t>> hashed; // hash, position
    hashed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A position without a key is left out here and so keeps kNone in the result. This also
        // makes it valid to dereference keyOf's result further down without a test.
        if (const std::optional<EntryKey> key = keyOf(i)) {
            // The number is multiplied to spread it over the 64 bits before it is mixed with the
            // text's hash; a number of 0 leaves that hash as it is. Equal keys always get equal
            // hashes. Different keys may share one too, which the comparison of the keys
            // themselves sorts out.
            const std::uint64_t hash = std::hash<std::string_view>()(key->first) ^
                                       (static_cast<std::uint64_t>(key->second) * 0x9E3779B97F4A7C15ull);
            hashed.emplace_back(hash, i);
        }
    }
    std::sort(hashed.begin(), hashed.end());
    std::vector<std::size_t> first(count, kNone);
    // Each pass handles one group, the stretch from group up to but not including end in which the
    // hashes are equal.
    for (std::size_t group = 0; group < hashed.size();) {
        std::size_t end = group + 1;
        while (end < hashed.size() && hashed[end].first == hashed[group].first) {
            ++end;
        }
        // A hash that occurs once can't have a duplicate, so its text is never compared.
        if (end - group > 1) {
            // Sorting by key and then by position brings equal keys together with the earliest
            // position in front, which is the one the result has to name.
            std::sort(hashed.begin() + static_cast<std::ptrdiff_t>(group),
                      hashed.begin() + static_cast<std::ptrdiff_t>(end), [&](const auto& a, const auto& b) {
                          return std::pair(*keyOf(a.second), a.second) <
                                 std::pair(*keyOf(b.second), b.second);
                      });
            // Here run is the first element of the current stretch of equal keys. For the names A,
            // B, A, A, the group of A holds the positions 0, 2 and 3, so first[2] and first[3]
            // both become 0 while positions 0 and 1 keep kNone. Later duplicates thus point to the
            // first entry, not to the one just before them.
            for (std::size_t i = group + 1, run = group; i < end; ++i) {
                if (*keyOf(hashed[i].second) == *keyOf(hashed[run].second)) {
                    first[hashed[i].second] = hashed[run].second;
                } else {
                    run = i;
                }
            }
        }
        group = end;
    }
    return first;
}

void checkEntries(const TRestServerConfiguration& c, std::vector<TFinding>& findings) {
    // The positions returned by both searches for duplicates are indexes into this vector, so it
    // must not be reordered between the searches and the loop that uses them.
    const auto entries = c.ConfigList().ValuesById();
    if (entries.empty()) {
        add(findings, "dbConnections", TSeverity::Error, "no-entries",
            "there is no database connection entry");
        return;
    }
    // While this is false, nothing is reported about user names and passwords; names and database
    // IDs are still checked.
    const bool secretsRead = c.ProtectedValuesRead();
    // An empty text counts as blank too, because the search finds no other character in it.
    auto blank = [](const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; };
    const std::vector<std::size_t> sameName =
        firstWithSameKey(entries.size(), [&](std::size_t i) -> std::optional<EntryKey> {
            // A blank name gets no key, so two nameless entries are each reported as "empty-name"
            // and not as duplicates of each other.
            if (blank(entries[i]->Name())) {
                return std::nullopt;
            }
            // The number is the same for every name, so only the text decides. The comparison is
            // exact: "Sales" and "sales" are different names.
            return EntryKey(entries[i]->Name(), 0);
        });
    // With a count of 0 the result is an empty vector, which the loop below must not index.
    const std::vector<std::size_t> sameLogin =
        firstWithSameKey(secretsRead ? entries.size() : 0, [&](std::size_t i) -> std::optional<EntryKey> {
            if (entries[i]->UserName().empty()) {
                return std::nullopt;
            }
            // The same user name is accepted on different databases: "app" with IDs 1 and 2 is
            // fine, "app" twice with ID 1 is reported.
            return EntryKey(entries[i]->UserName(), entries[i]->DatabaseID());
        });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TDbConnectionSettings* e = entries[i];
        const std::int32_t id = e->Id();
        if (blank(e->Name())) {
            add(findings, EntryFieldPath(id, "name"), TSeverity::Error, "empty-name",
                "the entry has no name");
        } else if (sameName[i] != kNone) {
            add(findings, EntryFieldPath(id, "name"), TSeverity::Error, "duplicate-name",
                "the same name as " + EntryPath(entries[sameName[i]]->Id()));
        }
        if (e->DatabaseID() <= 0) {
            add(findings, EntryFieldPath(id, "databaseId"), TSeverity::Error, "database-id-not-set",
                std::to_string(e->DatabaseID()) + ": the entry names no database");
        }
        // Has to stay ahead of the use of sameLogin, which is empty when the protected values were
        // not read.
        if (!secretsRead) {
            continue;
        }
        if (e->UserName().empty()) {
            add(findings, EntryFieldPath(id, "userName"), TSeverity::Warning, "empty-user-name",
                "the user name is empty");
        } else if (sameLogin[i] != kNone) {
            add(findings, EntryFieldPath(id, "userName"), TSeverity::Warning, "duplicate-login",
                "the same user name and database ID as " + EntryPath(entries[sameLogin[i]]->Id()));
        }
        if (e->Password().empty()) {
            add(findings, EntryFieldPath(id, "password"), TSeverity::Warning, "empty-password",
                "the password is empty");
        }
    }
}

void checkLegacyValues(const TRestServerConfiguration& c, std::vector<TFinding>& findings) {
    // Every unreadable value becomes a finding of its own, so one wrong pass phrase can show up
    // several times.
    for (const TValueLocation& place : UnreadableLegacyValues(c)) {
        add(findings, place.FieldPath(), TSeverity::Error, "legacy-value-unreadable",
            "the legacy value decodes to unreadable text (control characters); the legacy pass phrase of the "
            "key "
            "file probably doesn't match this file");
    }
}

// Judges by the ids and mode bits on behalf of the configuration file's owner, not of the user
// running the tool. Of the owner's further groups only the folder's own can matter here, so that
// is the only one asked about.
bool writableByOwner(const TCheckEnvironment::TPathFacts& folder, const TCheckEnvironment& environment) {
    platform::TAccount owner;
    owner.user = environment.OwnerUid();
    owner.group = environment.OwnerGid();
    if (environment.OwnerInGroup(folder.gid)) {
        owner.groups.push_back(folder.gid);
    }
    return platform::MayAddFilesTo({folder.uid, folder.gid, folder.mode}, owner);
}

// An empty log file name means there is nothing to check. The log file itself need not exist: for
// "/var/log/app/rest.log" it is enough that "/var/log/app" is a folder the owner can add files to.
void checkLogFolder(const TRestServerConnectionSettings& s, const TCheckEnvironment& environment,
                    std::vector<TFinding>& findings) {
    if (s.SysLogFile().empty()) {
        return;
    }
    const std::filesystem::path file = platform::PathFromUtf8(s.SysLogFile());
    const std::string where = ServerFieldPath("sysLogFile");
    // Tested before the parent folder, since a path that names a folder can't be used however good
    // its parent is.
    if (environment.Inspect(s.SysLogFile()).kind == TCheckEnvironment::TKind::Folder) {
        add(findings, where, TSeverity::Error, "log-file-is-folder",
            "\"" + s.SysLogFile() + "\" is a folder; the service needs the name of a file to write");
        return;
    }
    // A bare name such as "rest.log" has no parent path, so "." is inspected in its place.
    const std::string folder = file.has_parent_path() ? platform::Utf8FromPath(file.parent_path()) : ".";
    const TCheckEnvironment::TPathFacts facts = environment.Inspect(folder);
    if (facts.kind == TCheckEnvironment::TKind::Missing) {
        add(findings, where, TSeverity::Warning, "log-folder-missing",
            "the folder \"" + folder + "\" does not exist");
    } else if (facts.kind != TCheckEnvironment::TKind::Folder) {
        add(findings, where, TSeverity::Warning, "log-folder-missing", "\"" + folder + "\" is not a folder");
    } else if (!writableByOwner(facts, environment)) {
        add(findings, where, TSeverity::Warning, "log-folder-not-writable",
            "the folder \"" + folder + "\" is not writable by the owner of the configuration file (user " +
                std::to_string(environment.OwnerUid()) + ")");
    }
}

// Whether the service finds the file without its working folder, on any system: the file is
// shared with services on Windows too. Rooted (/etc/ssl/key.pem, \\srv\share\key.pem) or with a
// drive (C:\Certs\key.pem, C:/Certs/key.pem); C:key.pem is relative to the drive's working folder.
bool isRooted(std::string_view path) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (!path.empty() && separator(path.front())) {
        return true;
    }
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The length is tested first, so that the three characters exist; a drive alone, "C:", is not
    // rooted.
    return path.size() >= 3 && letter(path[0]) && path[1] == ':' && separator(path[2]);
}

// The service opens its files from its own working folder, which is seldom the configuration's.
void checkRelativePaths(const TRestServerConnectionSettings& s, std::vector<TFinding>& findings) {
    // Holds pointers into the settings to avoid copying the texts, so the settings must outlive
    // the loop.
    const std::pair<const char*, const std::string*> paths[] = {{"rootCertFile", &s.RootCertFile()},
                                                                {"certFile", &s.CertFile()},
                                                                {"keyFile", &s.KeyFile()},
                                                                {"sysLogFile", &s.SysLogFile()}};
    for (const auto& [name, path] : paths) {
        // The three certificate and key paths matter only with SSL on, the log file in either
        // case. "certs/server.pem" is reported with SSL on and passed over with it off.
        const bool used = std::string_view(name) == "sysLogFile" || s.UseSSL();
        if (used && !path->empty() && !isRooted(*path)) {
            add(findings, ServerFieldPath(name), TSeverity::Warning, "path-relative",
                "\"" + *path +
                    "\" is relative: the service resolves it against its own working folder, not the "
                    "configuration file's");
        }
    }
}

// One part of a host name between dots: 1 to 63 ASCII letters, digits or hyphens, with no hyphen
// at either end. The test for empty comes first because front() and back() need a character. An
// underscore or a non-ASCII letter is refused.
bool isLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The host is required, the portal URL is optional. A host of blanks counts as not set, while one
// with a blank beside the name, such as " srv", is invalid.
void checkHostAndUrl(const TRestServerConnectionSettings& s, std::vector<TFinding>& findings) {
    if (s.Host().find_first_not_of(" \t") == std::string::npos) {
        add(findings, ServerFieldPath("host"), TSeverity::Error, "host-not-set",
            "no application server host is given");
    } else if (!IsValidHost(s.Host())) {
        add(findings, ServerFieldPath("host"), TSeverity::Error, "host-invalid",
            FieldValueText(s.Host()) + " is not a host name or an address");
    }
    if (!s.PortalUrl().empty() && !IsAbsoluteHttpUrl(s.PortalUrl())) {
        add(findings, ServerFieldPath("portalUrl"), TSeverity::Error, "portal-url-invalid",
            FieldValueText(s.PortalUrl()) + " is not an absolute http or https URL");
    }
}

} // namespace

const char* SeverityName(TSeverity severity) {
    return severity == TSeverity::Error ? "error" : "warning";
}

// Accepts an IPv4 or IPv6 address, or else a host name checked label by label.
bool IsValidHost(const std::string& host) {
    if (platform::IsIpv4Address(host) || platform::IsIpv6Address(host)) {
        return true;
    }
    std::string_view name = host;
    // One closing dot, as in "example.com.", is allowed and doesn't count towards the length
    // limit. A second one would leave an empty last label, which is refused.
    if (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    if (name.empty() || name.size() > 253) {
        return false;
    }
    // A name of digits and dots only would be an IPv4 address, and it isn't one.
    if (name.find_first_not_of("0123456789.") == std::string_view::npos) {
        return false;
    }
    // Cuts the name at each dot and tests the piece. In "a..b" the piece between the dots is
    // empty, so isLabel refuses the name.
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find('.', start);
        if (!isLabel(
                name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        start = dot + 1;
    }
}

bool IsAbsoluteHttpUrl(const std::string& url) {
    std::string_view rest = url;
    const auto schemeEnd = rest.find("://");
    if (schemeEnd == std::string_view::npos) {
        return false;
    }
    std::string scheme(rest.substr(0, schemeEnd));
    for (char& c : scheme) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    rest.remove_prefix(schemeEnd + 3);
    // Without the cast, bytes above 0x7F would be negative where char is signed and would be
    // refused as control characters.
    if (std::any_of(rest.begin(), rest.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
        return false;
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string host;
    std::string_view afterHost;
    // An IPv6 address contains colons itself, so it must stand in brackets and the port is looked
    // for after the closing one.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(1, close - 1);
        if (!platform::IsIpv6Address(host)) {
            return false;
        }
        afterHost = authority.substr(close + 1);
    } else {
        // The first colon ends the host. An IPv6 address without brackets fails for that reason:
        // "fe80::1" splits into the host "fe80" and the rest "::1", whose port text ":1" is not
        // all digits.
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (!IsValidHost(host)) {
            return false;
        }
        afterHost = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (afterHost.empty()) {
        return true;
    }
    // ":" and a port number
    const std::string_view port = afterHost.substr(1);
    // The order matters: std::stoi runs only on one to five digits, at most 99999, so it can
    // neither throw nor overflow. ":65536" and a lone ":" are refused, ":0" passes, and text after
    // a bracket that doesn't start with a colon, as in "[::1]x", is refused.
    return afterHost.front() == ':' && !port.empty() && port.size() <= 5 &&
           std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoi(std::string(port)) <= 65535;
}

std::vector<TFinding> CheckConfiguration(const TRestServerConfiguration& configuration,
                                         const TLoadReport& report, const TCheckEnvironment& environment,
                                         TSslFileChecks sslFiles) {
    std::vector<TFinding> findings;
    const TRestServerConnectionSettings& s = configuration.ServerConnectionSettings();
    checkVersion(configuration, findings);
    checkNumbers(s, findings);
    checkClientModes(report, findings);
    checkEntries(configuration, findings);
    checkLegacyValues(configuration, findings);
    // The SSL files are checked only when the configuration uses SSL and the caller asks for it.
    // The log folder below is inspected whatever the caller chose.
    if (s.UseSSL() && sslFiles == TSslFileChecks::Run) {
        CheckSslFiles(configuration, environment, findings);
    }
    checkLogFolder(s, environment, findings);
    checkRelativePaths(s, findings);
    checkHostAndUrl(s, findings);
    return findings;
}

// --- The real environment ------------------------------------------------------------------------

TSystemCheckEnvironment::TSystemCheckEnvironment(const std::string& configPath) {
    // The owner is looked up once, here, so a later change of ownership goes unnoticed by this
    // object. When no owner is found, the members keep their initial values.
    if (const std::optional<platform::TAccount> owner =
            platform::OwnerOf(platform::PathFromUtf8(configPath))) {
        FUid = owner->user;
        FGid = owner->group;
        FGroups = owner->groups;
    }
}

TCheckEnvironment::TPathFacts TSystemCheckEnvironment::Inspect(const std::string& path) const {
    TPathFacts facts;
    std::optional<platform::TFileInfo> info;
    // An empty path, a failed lookup and a path with nothing there all give the same default
    // facts, so a caller can't tell them apart. Links are followed: a link to a folder is reported
    // as a folder.
    if (path.empty() || platform::StatFollowingLinks(platform::PathFromUtf8(path), info) != 0 || !info) {
        return facts;
    }
    facts.kind = info->kind == platform::TFileKind::Regular  ? TKind::Regular
                 : info->kind == platform::TFileKind::Folder ? TKind::Folder
                                                             : TKind::Other;
    facts.size = info->size;
    facts.uid = info->owner;
    facts.gid = info->group;
    facts.mode = info->mode;
    return facts;
}

TCheckEnvironment::TRead TSystemCheckEnvironment::Read(const std::string& path, std::size_t limit) const {
    // A regular file only: a named pipe put in place of a certificate can't hang the check.
    platform::TWholeFile file =
        platform::ReadWholeFile(platform::PathFromUtf8(path), {platform::TReadableKinds::RegularOnly, limit});
    // The result holds either the bytes and an empty reason, or no bytes and a reason for the
    // message.
    switch (file.status) {
    case platform::TReadStatus::Read:
        return {std::move(file.bytes), {}};
    case platform::TReadStatus::Failed:
        return {std::nullopt, platform::ErrorText(file.error)};
    case platform::TReadStatus::TooLarge:
        return {std::nullopt, "larger than " + std::to_string(limit) + " bytes"};
    case platform::TReadStatus::Folder:
    case platform::TReadStatus::WrongKind:
        break;
    }
    return {std::nullopt, "not a regular file"};
}

std::time_t TSystemCheckEnvironment::Now() const {
    return std::time(nullptr);
}

bool TSystemCheckEnvironment::OwnerInGroup(std::uint32_t gid) const {
    // Looks only in the list read at construction. The owner's main group is not added to the
    // search; writableByOwner passes it on separately through OwnerGid.
    return std::find(FGroups.begin(), FGroups.end(), gid) != FGroups.end();
}

} // namespace velto
