// The checks of a server's certificate, its key file and the paths the service opens, through the
// library with the files held in memory: each case changes one thing of a sound setup and expects
// exactly its findings.
#include "config/checks/ConfigChecks.h"
#include "config/model/ConfigurationData.h"
#include "support/TestCertificates.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

namespace velto {
namespace {

using Finding = std::tuple<std::string, std::string, std::string>; // where, severity, code
using K = TCheckEnvironment::TKind;

// The fixed clock that MemoryEnvironment hands to the checks and that dates each certificate made
// here. Validity is therefore judged against this value and not the day of the run: the leaf below
// holds from one day before it to 365 days after, whenever the tests are run.
constexpr std::time_t kNow = 1'800'000'000;
constexpr std::time_t kDay = 24 * 3600;

// Files and folders by path; anything else is missing. The owner of the configuration is root.
class MemoryEnvironment final : public TCheckEnvironment {
public:
    // The kind is held apart from the mode, so the file type bits in a mode such as 0100600 are
    // only there to look like what a system reports. A folder must set its kind as well as 040755.
    struct File {
        std::string bytes;
        std::uint32_t mode = 0600;
        K kind = K::Regular;
    };
    std::map<std::string, File> files;

    // One trailing slash is dropped before the lookup, so "/logs/old/" finds the entry
    // "/logs/old". The length test keeps "/" from becoming an empty path.
    TPathFacts Inspect(const std::string& path) const override {
        // As the system does, a trailing slash names the folder itself.
        const auto found =
            files.find(path.size() > 1 && path.ends_with('/') ? path.substr(0, path.size() - 1) : path);
        if (found == files.end()) {
            return {};
        }
        // Every entry belongs to user 0 and group 0, the same ids that OwnerUid and OwnerGid
        // return, so ownership adds no finding to a case and only the mode varies.
        return {found->second.kind, found->second.bytes.size(), 0, 0, found->second.mode};
    }
    // Unlike Inspect, this looks the path up exactly as written and ignores the second parameter:
    // the bytes come back whole, whatever their length.
    TRead Read(const std::string& path, std::size_t) const override {
        const auto found = files.find(path);
        if (found == files.end() || found->second.kind != K::Regular) {
            // A missing path and a folder fail alike, with no bytes and a reason in words.
            return {std::nullopt, "not a regular file"};
        }
        return {found->second.bytes, {}};
    }
    std::time_t Now() const override { return kNow; }
    std::uint32_t OwnerUid() const override { return 0; }
    std::uint32_t OwnerGid() const override { return 0; }
    bool OwnerInGroup(std::uint32_t) const override { return false; }
};

// What a case may change of the sound setup: a server certificate for srv01 with a SAN and
// serverAuth, of a P-256 key, issued by a test CA; its key unencrypted and readable by root alone.
struct ServerFiles {
    // In order: common name, start and end of validity, whether it is a CA, digest, extended key
    // usage and alternative names. Cases change single fields through s.leaf; the key type is
    // separate, because the key is made by keyOf and not described by the certificate.
    test::CertificateSpec leaf{"srv01.example.com",           kNow - kDay,  kNow + 365 * kDay,      false,
                               test::SignatureDigest::Sha256, "serverAuth", "DNS:srv01.example.com"};
    test::KeyType keyType = test::KeyType::EcP256;
    std::uint32_t keyMode = 0100600;
    // These paths must match entries that checksOf puts into the environment. A case that names
    // another path needs an entry there too, or it may gain findings about a missing file.
    std::string rootCertFile = "/ssl/root.pem";
    std::string certFile = "/ssl/cert.pem";
    std::string keyFile = "/ssl/key.pem";
    std::string sysLogFile = "/logs/rest.log";
    std::int32_t version = 3;
};

// The change is applied to a fresh ServerFiles, so cases can't affect each other. An empty set of
// findings means that the changed setup must still pass without any.
struct SslCase {
    const char* label;
    std::function<void(ServerFiles&)> change;
    std::set<Finding> findings;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter, which
// it would otherwise dump as raw bytes.
void PrintTo(const SslCase& c, std::ostream* os) {
    *os << c.label;
}

struct Ca {
    test::KeyPtr key;
    test::CertificatePtr certificate;
};

// MD5 signatures exist for RSA alone: the CA that signs with it has an RSA key.
const Ca& ca(bool rsa) {
    // At most two CAs are made per run, one for each key type. References into a std::map stay
    // valid when another entry is added, so the reference returned for one CA survives the making
    // of the other.
    static std::map<bool, Ca> made;
    Ca& ca = made[rsa];
    // The lookup above creates an empty entry on first use; a null key is the sign that it still
    // has to be filled.
    if (!ca.key) {
        ca.key = test::MakeKey(rsa ? test::KeyType::Rsa2048 : test::KeyType::EcP256);
        ca.certificate =
            test::MakeCertificate({"Test Root CA", kNow - kDay, kNow + 3650 * kDay, true}, ca.key.get());
    }
    return ca;
}

// Keys take time to make (an RSA key most): one of each type.
EVP_PKEY* keyOf(test::KeyType type) {
    static std::map<test::KeyType, test::KeyPtr> keys;
    test::KeyPtr& key = keys[type];
    if (!key) {
        key = test::MakeKey(type);
    }
    return key.get();
}

// Turns a setup into files and a configuration, then runs the real checks over both. Everything
// not taken from the setup is kept valid, which is why the case "sound" can expect no findings at
// all and any extra finding in another case points to its change.
std::vector<TFinding> checksOf(const ServerFiles& setup) {
    EVP_PKEY* key = keyOf(setup.keyType);
    // Only the leaf's digest decides the issuer: MD5 picks the RSA CA, while SHA-1 and SHA-256 use
    // the P-256 one. The same CA is written to root.pem and signs the leaf, so the two files
    // belong together in every case.
    const Ca& issuer = ca(setup.leaf.digest == test::SignatureDigest::Md5);
    MemoryEnvironment environment;
    environment.files["/ssl/root.pem"] = {test::CertificatePem(issuer.certificate.get())};
    // The certificate is a temporary that lives until the end of this statement, long enough for
    // its PEM text to be copied into the entry.
    environment.files["/ssl/cert.pem"] = {test::CertificatePem(
        test::MakeCertificate(setup.leaf, key, issuer.certificate.get(), issuer.key.get()).get())};
    environment.files["/ssl/key.pem"] = {test::KeyText(key, test::KeyForm::Pkcs8), setup.keyMode};
    environment.files["/logs"] = {{}, 040755, K::Folder};
    environment.files["/logs/rest.log"] = {"earlier lines\n", 0100644};
    environment.files["/logs/old"] = {{}, 040755, K::Folder};
    // The relative names, as the checking process sees them.
    environment.files["ssl/cert.pem"] = environment.files["/ssl/cert.pem"];
    environment.files["ssl/key.pem"] = environment.files["/ssl/key.pem"];
    // The folder of a bare name such as "rest.log" is the current one. With "." present, the case
    // "relative log file" gets its path-relative warning and none about the folder.
    environment.files["."] = environment.files["/logs"];

    TRestServerConfiguration configuration;
    configuration.SetVersion(setup.version);
    auto& s = configuration.ServerConnectionSettings();
    s.SetHost("app-server.example.com");
    s.SetPort(8443);
    s.SetCommandPort(5100);
    s.SetFilePort(5101);
    s.SetUseSSL(true);
    s.SetRootCertFile(setup.rootCertFile);
    s.SetCertFile(setup.certFile);
    s.SetKeyFile(setup.keyFile);
    s.SetSysLogFile(setup.sysLogFile);
    // One complete database connection, so that the rest of the configuration gives no findings of
    // its own. It is filled in before the move below, after which the pointer is null.
    auto entry = std::make_unique<TDbConnectionSettings>(1, "Main");
    entry->SetDatabaseID(1);
    entry->SetUserName("rest_user");
    entry->SetPassword("pw");
    configuration.ConfigList().Add(1, std::move(entry));
    return CheckConfiguration(configuration, {}, environment);
}

class SslChecks : public ::testing::TestWithParam<SslCase> {};

// Sets are compared, so a missing finding fails as surely as an extra one, while order and repeats
// don't count. Message texts are left out of the comparison and only listed on failure;
// MessagesNameWhatToChange checks their wording.
TEST_P(SslChecks, FindExactlyWhatIsWrong) {
    ServerFiles setup;
    GetParam().change(setup);
    std::set<Finding> found;
    std::string listed;
    for (const TFinding& f : checksOf(setup)) {
        found.emplace(f.where, SeverityName(f.severity), f.code);
        listed += f.where + ": " + f.code + ": " + f.message + "\n";
    }
    EXPECT_EQ(found, GetParam().findings) << listed;
}

const std::string kCert = "connectionSettings.certFile";
const std::string kKey = "connectionSettings.keyFile";
const std::string kLog = "connectionSettings.sysLogFile";

// Several cases mark the passing side of a rule: RSA 2048 passes where 1024 warns, and P-256
// passes where P-224 warns. A certificate without extended key usage passes, but one that lists
// usages must include serverAuth. An IP address alone is enough as an alternative name.
INSTANTIATE_TEST_SUITE_P(
    Certificate, SslChecks,
    ::testing::Values(
        SslCase{"sound", [](ServerFiles&) {}, {}},
        SslCase{"signed with SHA-1",
                [](ServerFiles& s) { s.leaf.digest = test::SignatureDigest::Sha1; },
                {{kCert, "error", "certificate-signature-weak"}}},
        SslCase{"signed with MD5",
                [](ServerFiles& s) { s.leaf.digest = test::SignatureDigest::Md5; },
                {{kCert, "error", "certificate-signature-weak"}}},
        SslCase{"RSA key of 2048 bits", [](ServerFiles& s) { s.keyType = test::KeyType::Rsa2048; }, {}},
        SslCase{"RSA key of 1024 bits",
                [](ServerFiles& s) { s.keyType = test::KeyType::Rsa1024; },
                {{kCert, "warning", "certificate-key-too-small"}}},
        SslCase{"EC key of 224 bits",
                [](ServerFiles& s) { s.keyType = test::KeyType::EcP224; },
                {{kCert, "warning", "certificate-key-too-small"}}},
        SslCase{"a CA certificate",
                [](ServerFiles& s) { s.leaf.ca = true; },
                {{kCert, "error", "certificate-is-ca"}}},
        SslCase{"for clients only",
                [](ServerFiles& s) { s.leaf.extendedKeyUsage = "clientAuth"; },
                {{kCert, "error", "certificate-not-for-servers"}}},
        SslCase{"for code signing and e-mail",
                [](ServerFiles& s) { s.leaf.extendedKeyUsage = "codeSigning,emailProtection"; },
                {{kCert, "error", "certificate-not-for-servers"}}},
        SslCase{"for servers and clients",
                [](ServerFiles& s) { s.leaf.extendedKeyUsage = "clientAuth,serverAuth"; },
                {}},
        SslCase{"no extended key usage", [](ServerFiles& s) { s.leaf.extendedKeyUsage.clear(); }, {}},
        SslCase{"no subject alternative name",
                [](ServerFiles& s) { s.leaf.subjectAltNames.clear(); },
                {{kCert, "warning", "certificate-without-san"}}},
        SslCase{"an address as the alternative name",
                [](ServerFiles& s) { s.leaf.subjectAltNames = "IP:10.0.0.7"; },
                {}},
        SslCase{"everything wrong at once",
                [](ServerFiles& s) {
                    s.keyType = test::KeyType::Rsa1024;
                    // Replaces the whole specification, so each field has to be given again; the
                    // last empty string leaves out the alternative names. All five findings are
                    // expected together, which shows that one problem doesn't stop the later
                    // checks.
                    s.leaf = {"srv01",      kNow - kDay, kNow + 365 * kDay, true, test::SignatureDigest::Md5,
                              "clientAuth", ""};
                },
                {{kCert, "error", "certificate-signature-weak"},
                 {kCert, "warning", "certificate-key-too-small"},
                 {kCert, "error", "certificate-is-ca"},
                 {kCert, "error", "certificate-not-for-servers"},
                 {kCert, "warning", "certificate-without-san"}}}),
    test::NameFromLabel());

// The key modes differ by single bits: 0640 adds reading by the group, 0604 reading by others and
// 0602 writing by others, and each warns. 0711 adds only execute bits and passes. Versions 4 and 7
// give the same warning, so the distance from 3 makes no difference.
INSTANTIATE_TEST_SUITE_P(
    FilesAndVersion, SslChecks,
    ::testing::Values(
        SslCase{"key owner only, read only", [](ServerFiles& s) { s.keyMode = 0100400; }, {}},
        SslCase{"key its group reads",
                [](ServerFiles& s) { s.keyMode = 0100640; },
                {{kKey, "warning", "key-file-permissions"}}},
        SslCase{"key others read",
                [](ServerFiles& s) { s.keyMode = 0100604; },
                {{kKey, "warning", "key-file-permissions"}}},
        SslCase{"key others write",
                [](ServerFiles& s) { s.keyMode = 0100602; },
                {{kKey, "warning", "key-file-permissions"}}},
        SslCase{"key executable by others, no more", [](ServerFiles& s) { s.keyMode = 0100711; }, {}},
        SslCase{"log file that is a folder",
                [](ServerFiles& s) { s.sysLogFile = "/logs/old"; },
                {{kLog, "error", "log-file-is-folder"}}},
        SslCase{"log file ending in a slash",
                [](ServerFiles& s) { s.sysLogFile = "/logs/old/"; },
                {{kLog, "error", "log-file-is-folder"}}},
        SslCase{"log file that exists", [](ServerFiles& s) { s.sysLogFile = "/logs/rest.log"; }, {}},
        SslCase{"relative SSL paths",
                [](ServerFiles& s) {
                    // checksOf stores the same bytes and modes under these relative names, so both
                    // files are found and sound, and only the form of the paths is left to report.
                    s.certFile = "ssl/cert.pem";
                    s.keyFile = "ssl/key.pem";
                },
                {{kCert, "warning", "path-relative"}, {kKey, "warning", "path-relative"}}},
        SslCase{"relative log file",
                [](ServerFiles& s) { s.sysLogFile = "rest.log"; },
                {{kLog, "warning", "path-relative"}}},
        SslCase{
            "version 7", [](ServerFiles& s) { s.version = 7; }, {{"version", "warning", "version-newer"}}},
        SslCase{
            "version 4", [](ServerFiles& s) { s.version = 4; }, {{"version", "warning", "version-newer"}}}),
    test::NameFromLabel());

struct PathCase {
    const char* path;
    bool relative;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.path;
}

class LogPaths : public ::testing::TestWithParam<PathCase> {};

// The file is shared with services on Windows: their absolute paths are no relative ones here.
TEST_P(LogPaths, RelativeOnWhateverSystemTheServiceRuns) {
    TRestServerConfiguration configuration;
    configuration.SetVersion(3);
    configuration.ServerConnectionSettings().SetSysLogFile(GetParam().path);
    // No files at all: every path in the table is missing, so the verdict can only come from its
    // spelling.
    const MemoryEnvironment environment;
    bool relative = false;
    for (const TFinding& f : CheckConfiguration(configuration, {}, environment)) {
        // Both code and place are compared, as the bare configuration may bring other findings,
        // which don't matter here.
        relative = relative || (f.code == "path-relative" && f.where == kLog);
    }
    EXPECT_EQ(relative, GetParam().relative);
}

// A drive letter makes a path absolute only when a slash or backslash follows: "C:\Logs\rest.log"
// is absolute, but "C:rest.log" starts from the current folder of that drive and counts as
// relative. A leading double backslash names a server and is absolute.
INSTANTIATE_TEST_SUITE_P(Table, LogPaths,
                         ::testing::Values(PathCase{"/var/log/rest.log", false}, PathCase{"rest.log", true},
                                           PathCase{"logs/rest.log", true}, PathCase{"./rest.log", true},
                                           PathCase{"../logs/rest.log", true},
                                           PathCase{"C:\\Logs\\rest.log", false},
                                           PathCase{"d:/logs/rest.log", false},
                                           PathCase{"\\\\srv\\logs\\rest.log", false},
                                           PathCase{"C:rest.log", true}, PathCase{"Logs\\rest.log", true}),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                             // PathCase has no label, so the name is made from the path, whose
                             // slashes, dots and colons GoogleTest doesn't allow in test names.
                             // The std::string is needed because two C strings can't be joined
                             // with a plus.
                             return test::TestNameFromLabel("_" + std::string(info.param.path));
                         });

// With SSL off the service opens none of the SSL files: where they are is no concern.
TEST(SslChecks, RelativePathsOfUnusedFilesAreNoConcern) {
    TRestServerConfiguration configuration;
    configuration.SetVersion(3);
    auto& s = configuration.ServerConnectionSettings();
    // The case "relative SSL paths" shows that such certificate and key names do warn with SSL on,
    // so this switch is what silences them. Findings with other codes are allowed.
    s.SetUseSSL(false);
    s.SetCertFile("cert.pem");
    s.SetKeyFile("key.pem");
    s.SetRootCertFile("root.pem");
    const MemoryEnvironment environment;
    for (const TFinding& f : CheckConfiguration(configuration, {}, environment)) {
        EXPECT_NE(f.code, "path-relative") << f.where;
    }
}

// The words a user acts on: the subject, the digest, the sizes, the usages and the command to run.
TEST(SslChecks, MessagesNameWhatToChange) {
    ServerFiles setup;
    setup.keyType = test::KeyType::Rsa1024;
    setup.leaf.digest = test::SignatureDigest::Sha1;
    setup.leaf.extendedKeyUsage = "clientAuth,codeSigning";
    // The file type bits are dropped in the message, which shows 0664. Group write together with
    // read by others gives the wording "read and changed".
    setup.keyMode = 0100664;
    setup.sysLogFile = "/logs/old";
    setup.version = 5;
    // Keyed by code, as each flaw set above yields a different one. A code that wasn't reported
    // reads as an empty string below, so its comparison fails and the remaining ones still run.
    std::map<std::string, std::string> messages;
    for (const TFinding& f : checksOf(setup)) {
        messages[f.code] = f.message;
    }
    const std::string subject = "the certificate \"CN=srv01.example.com\"";
    EXPECT_EQ(messages["certificate-signature-weak"],
              subject + " is signed with SHA-1, which clients no longer accept");
    EXPECT_EQ(messages["certificate-key-too-small"],
              subject + " has an RSA key of 1024 bits, fewer than 2048");
    EXPECT_EQ(messages["certificate-not-for-servers"],
              subject + " is for clientAuth, codeSigning only (extended key usage), "
                        "without serverAuth: clients refuse it for a server");
    EXPECT_EQ(messages["key-file-permissions"],
              "\"/ssl/key.pem\" (mode 0664) can be read and changed by its group or others; run: chmod 600 "
              "/ssl/key.pem");
    EXPECT_EQ(messages["log-file-is-folder"],
              "\"/logs/old\" is a folder; the service needs the name of a file to write");
    EXPECT_EQ(messages["version-newer"],
              "version 5 is newer than 3, the newest this tool knows: the file was probably written by a "
              "newer tool, whose additions this tool does not check; the next save writes version 5 back");
}

} // namespace
} // namespace velto
