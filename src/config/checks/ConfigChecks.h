#pragma once

// What a configuration means, checked before the service finds out at start-up: numbers, entries,
// legacy values, the SSL files, the log folder, host and URL. Findings name the field as the other
// commands do (ConfigFields.h) and never hold a protected value.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace velto {

class TRestServerConfiguration;
struct TLoadReport;

enum class TSeverity { Error, Warning };

struct TFinding {
    std::string where; // "connectionSettings.port", "dbConnections[2].password", "version", "file"
    TSeverity severity;
    std::string code; // stable, for scripts: "port-out-of-range"
    std::string message;

    bool operator==(const TFinding&) const = default;
};

const char* SeverityName(TSeverity severity); // "error", "warning"

// What the checks learn from outside the model. The system one looks at the real files; tests and
// the fuzz target give their own.
class TCheckEnvironment {
public:
    enum class TKind { Missing, Regular, Folder, Other };
    struct TPathFacts {
        TKind kind = TKind::Missing;
        std::uint64_t size = 0;
        std::uint32_t uid = 0;
        std::uint32_t gid = 0;
        std::uint32_t mode = 0; // permission bits (07777)
    };
    // The bytes of a file, or why they can't be had.
    struct TRead {
        std::optional<std::string> bytes;
        std::string failure;
    };

    virtual ~TCheckEnvironment() = default;
    // Facts of the path, symbolic links followed.
    virtual TPathFacts Inspect(const std::string& path) const = 0;
    // At most `limit` bytes; a longer file is not read (its size is in Inspect).
    virtual TRead Read(const std::string& path, std::size_t limit) const = 0;
    virtual std::time_t Now() const = 0;
    // The user and group that own the configuration file: the service's, as a rule.
    virtual std::uint32_t OwnerUid() const = 0;
    virtual std::uint32_t OwnerGid() const = 0;
    // Whether the owner of the configuration file belongs to the group (besides its own).
    virtual bool OwnerInGroup(std::uint32_t gid) const = 0;
};

// The real file system, the clock and the owner of the file at `configPath`.
class TSystemCheckEnvironment final : public TCheckEnvironment {
public:
    explicit TSystemCheckEnvironment(const std::string& configPath);
    TPathFacts Inspect(const std::string& path) const override;
    TRead Read(const std::string& path, std::size_t limit) const override;
    std::time_t Now() const override;
    std::uint32_t OwnerUid() const override { return FUid; }
    std::uint32_t OwnerGid() const override { return FGid; }
    bool OwnerInGroup(std::uint32_t gid) const override;

private:
    std::uint32_t FUid = 0;
    std::uint32_t FGid = 0;
    std::vector<std::uint32_t> FGroups;
};

// Certificate and key files larger than this are no certificate or key: they are not read.
inline constexpr std::size_t kMaxSslFileSize = 4 * 1024 * 1024;

// Whether CheckConfiguration looks at the SSL files. They are the costly part (files read, a key
// decrypted); a caller that knows their findings already, or that they can't differ, skips them.
enum class TSslFileChecks { Run, Skip };

// Every check of a loaded configuration, in a fixed order: version, numbers, entries (by ID),
// legacy values, SSL files, the log file and its folder, relative paths, host and URL. `report` is what the
// load said (corrected client modes). Protected values are checked only when the load read them.
std::vector<TFinding> CheckConfiguration(const TRestServerConfiguration& configuration,
                                         const TLoadReport& report, const TCheckEnvironment& environment,
                                         TSslFileChecks sslFiles = TSslFileChecks::Run);

// The SSL part alone (certificates, key, key password, chain), with OpenSSL.
void CheckSslFiles(const TRestServerConfiguration& configuration, const TCheckEnvironment& environment,
                   std::vector<TFinding>& findings);

// Whether the text is a host name (letters, digits and hyphens in dot-separated labels) or an
// IPv4 or IPv6 address.
bool IsValidHost(const std::string& host);
// Whether the text is an absolute http or https URL with a host.
bool IsAbsoluteHttpUrl(const std::string& url);

} // namespace velto
