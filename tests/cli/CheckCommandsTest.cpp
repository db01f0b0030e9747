// `velto-config check` through the built program. A CA, certificates and keys are made with
// OpenSSL when the tests start, in a temporary folder; each case changes a sound configuration
// that points at them and expects the exact set of (where, severity, code) findings.
#include "config/checks/LegacyValues.h"
#include "config/model/ConfigurationData.h"
#include "protection/KeyStore.h"
#include "support/RunProcess.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <tuple>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace velto {
namespace {

namespace fs = std::filesystem;
using Finding = std::tuple<std::string, std::string, std::string>; // where, severity, code

// In seconds, as time_t counts on the platforms in use: 86,400.
constexpr std::time_t kDay = 24 * 3600;
// The blank and the Cyrillic letters are deliberate test input: the key opens only if each byte
// comes through saving, protecting and reading back unchanged. The first word alone serves as the
// wrong password in a case below.
const std::string kKeyPassword = "key-pass Ключ";

// Every file the cases point at, made once a process; each case runs in a process of its own, so
// the costly files are made when a case first asks for them.
class Pki {
public:
    // The CA's key and then its certificate have to exist before the first call of issue(), which
    // signs with both. Validity starts a day back, so that the certificates meant to be valid
    // already are.
    Pki() : FCa(test::MakeKey()) {
        const std::time_t now = std::time(nullptr);
        FCaCert = test::MakeCertificate({"Test Root CA", now - kDay, now + 3650 * kDay, true}, FCa.get());
        auto leafKey = test::MakeKey();
        // One leaf key serves most certificates here. They can therefore replace cert.pem while
        // the key setting stays as it is, and a case about dates or digests gets no key mismatch
        // on top.
        auto leaf = issue("srv01.example.com", leafKey.get(), now - kDay, now + 365 * kDay);
        write("root.pem", test::CertificatePem(FCaCert.get()));
        write("cert.pem", test::CertificatePem(leaf.get()));
        write("cert.der", test::CertificateDer(leaf.get()));
        // The same key in several encodings and forms, so a case that changes only the form
        // changes nothing else about the pair.
        write("key.p8enc.pem", test::KeyText(leafKey.get(), test::KeyForm::Pkcs8Encrypted, kKeyPassword));
        write("key.p8enc.der", test::KeyText(leafKey.get(), test::KeyForm::Pkcs8EncryptedDer, kKeyPassword));
        write("key.plain.pem", test::KeyText(leafKey.get(), test::KeyForm::Pkcs8));
        // Opening these would cost a minute each: the check must not try.
        write("key.rounds.pem", test::KeyAskingForRounds(leafKey.get(), kKeyPassword, 100'000'000, false));
        // The DER key asks for just one round over 10,000,000, to test the edge of the limit,
        // while the PEM key above goes far beyond it. The last argument chooses between the two
        // encodings.
        write("key.rounds.der", test::KeyAskingForRounds(leafKey.get(), kKeyPassword, 10'000'001, true));
        auto otherKey = test::MakeKey();
        // Locked with the configured password, so that it opens and the mismatch with the
        // certificate is all there is to find.
        write("other-key.p8enc.pem",
              test::KeyText(otherKey.get(), test::KeyForm::Pkcs8Encrypted, kKeyPassword));
        // A certificate of another CA, with its own key.
        auto strangerCa = test::MakeKey();
        // This CA's certificate is never written to the folder. The configuration keeps naming the
        // test CA as its root, so no chain can be built to the stranger.
        auto strangerCaCert =
            test::MakeCertificate({"Other Root CA", now - kDay, now + 3650 * kDay, true}, strangerCa.get());
        auto strangerKey = test::MakeKey();
        test::CertificateSpec stranger{"stranger.example.com", now - kDay, now + 365 * kDay};
        // With an alternative name, valid dates and a key that fits, the unknown issuer is the
        // only thing wrong with this certificate.
        stranger.subjectAltNames = "DNS:stranger.example.com";
        write("stranger.pem", pem(test::MakeCertificate(stranger, strangerKey.get(), strangerCaCert.get(),
                                                        strangerCa.get())));
        write("stranger-key.p8enc.pem",
              test::KeyText(strangerKey.get(), test::KeyForm::Pkcs8Encrypted, kKeyPassword));
        // The leaf key in certificates with other dates.
        expiresSoonAt = now + 10 * kDay;
        // The dates of the expired and the future certificate lie at least a day away from now, so
        // a slow test run can't move either across its limit.
        write("expired.pem", pem(issue("srv01.example.com", leafKey.get(), now - 400 * kDay, now - kDay)));
        write("future.pem",
              pem(issue("srv01.example.com", leafKey.get(), now + 10 * kDay, now + 400 * kDay)));
        write("soon.pem", pem(issue("srv01.example.com", leafKey.get(), now - kDay, expiresSoonAt)));
        // A certificate signed with a digest clients refuse; the sound key as its group may read it.
        write("sha1.pem", pem(issue("srv01.example.com", leafKey.get(), now - kDay, now + 365 * kDay,
                                    test::SignatureDigest::Sha1)));
        // Written for its owner alone like the rest, then opened up below, so that only this one
        // key has wider permissions. It is unencrypted, which is why the cases that use it also
        // clear the key password.
        const fs::path groupReads =
            write("key.group-reads.pem", test::KeyText(leafKey.get(), test::KeyForm::Pkcs8));
#ifdef _WIN32 // no groups of the file's own there: Everyone may read it
        test::LetOthersRead(groupReads);
#else
        // Gives mode 0640, which the test of the text form expects to see quoted.
        fs::permissions(groupReads, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
        // What a wrong path or a damaged file gives.
        write("garbage.pem", std::string(1024, 'x'));
        write("empty.pem", "");
        // A folder with the name of a certificate file, and next to it the folder that the sound
        // configuration keeps its log in.
        fs::create_directory(FFolder.path() / "dir.pem");
        fs::create_directory(FFolder.path() / "logs");
    }

    // Gives the full path for a name, and makes the RSA pair or the large file if this is the
    // first request for it. Any other name is joined to the folder without a look at the disk; the
    // cases of missing files rely on that.
    std::string path(const std::string& name) {
        // Asking for either RSA file makes both, so that they belong together whichever comes
        // first. The flag keeps a later request from replacing them with a new pair: a certificate
        // from one call and a key from the next would no longer match.
        if (name.starts_with("rsa-") && !FRsaMade) {
            // The traditional encrypted form, as an RSA key with its own certificate.
            const std::time_t now = std::time(nullptr);
            auto rsaKey = test::MakeKey(test::KeyType::Rsa2048);
            write("rsa-cert.pem", pem(issue("rsa.example.com", rsaKey.get(), now - kDay, now + 365 * kDay)));
            write("rsa-key.trad-enc.pem",
                  test::KeyText(rsaKey.get(), test::KeyForm::TraditionalEncrypted, kKeyPassword));
            FRsaMade = true;
        }
        // Its presence on disk is enough to go by here, as it is a single file with no partner to
        // match.
        if (name == "huge-random-cert.pem" && !fs::exists(FFolder.path() / name)) {
            // A fixed seed gives the same noise in each run, so a failure can be repeated.
            std::mt19937_64 random(42);
            std::string noise(50 * 1024 * 1024, '\0');
            // Filled eight bytes at a time. The size, 52,428,800, divides by eight, so the last
            // word ends exactly at the end of the buffer; another size would need its remainder
            // handled.
            for (std::size_t at = 0; at < noise.size(); at += sizeof(std::uint64_t)) {
                const std::uint64_t word = random();
                std::memcpy(noise.data() + at, &word, sizeof word);
            }
            write(name, noise);
        }
        return (FFolder.path() / name).string();
    }
    // Kept at hand because the test of the text form has to print the very date this certificate
    // was made with. Ten days ahead is well inside the 30 days of the warning.
    std::time_t expiresSoonAt = 0;

private:
    // A server's certificate of the test CA, with its name as the alternative name.
    test::CertificatePtr issue(const std::string& name, EVP_PKEY* key, std::time_t from, std::time_t until,
                               test::SignatureDigest digest = test::SignatureDigest::Sha256) {
        // The `false` makes it a certificate that is no CA's. Usage, alternative name and issuer
        // are filled in here, so callers choose just what their case is about: the name, the key,
        // the dates or the digest.
        return test::MakeCertificate({name, from, until, false, digest, "serverAuth", "DNS:" + name}, key,
                                     FCaCert.get(), FCa.get());
    }
    static std::string pem(const test::CertificatePtr& certificate) {
        return test::CertificatePem(certificate.get());
    }
    // Readable by their owner alone, as keys should be.
    fs::path write(const std::string& name, const std::string& bytes) {
        // Returns the path, which the constructor uses to change the permissions of one key
        // afterwards.
        return FFolder.writePrivate(name, bytes);
    }

    test::TempFolder FFolder;
    test::KeyPtr FCa;
    test::CertificatePtr FCaCert;
    bool FRsaMade = false;
};

Pki& pki() {
    // Built at the first call, not at program start. The case tables only hold functions that call
    // pki() later, so registering or listing the tests makes no keys.
    static Pki instance;
    return instance;
}

std::unique_ptr<TDbConnectionSettings> entry(std::int32_t id, const std::string& name, std::int32_t database,
                                             const std::string& user, const std::string& password) {
    // Callers pass the same ID here and to Add(), so that the entry and its place in the list
    // agree.
    auto e = std::make_unique<TDbConnectionSettings>(id, name);
    e->SetDatabaseID(database);
    e->SetUserName(user);
    e->SetPassword(password);
    return e;
}

// A configuration the checks find nothing in.
void sound(TRestServerConfiguration& c) {
    // Each case starts from these values and expects exactly the findings of its own edit. A value
    // here that gave a finding would therefore fail nearly every case at once.
    auto& s = c.ServerConnectionSettings();
    s.SetHost("app-server.example.com");
    // Three different ports within range. The case of ports alike uses the command port's 5100 for
    // the other two.
    s.SetPort(8443);
    s.SetCommandPort(5100);
    s.SetFilePort(5101);
    s.SetUseSSL(true);
    s.SetRootCertFile(pki().path("root.pem"));
    s.SetCertFile(pki().path("cert.pem"));
    s.SetKeyFile(pki().path("key.p8enc.pem"));
    // The key file above is encrypted with this password; a case that moves to an unencrypted key
    // clears it, or expects the warning about it.
    s.SetSSLKeyPassword(kKeyPassword);
    // Only the folder exists. That the log file itself is not there yet must give no finding.
    s.SetSysLogFile(pki().path("logs/rest.log"));
    s.SetEventLogLevel(1);
    s.SetAuthMode(2);
    s.SetPortalUrl("https://portal.example.com:8080/app?x=1");
    c.SetVersion(3);
    // The two entries differ in name, database and user, so that neither duplicate check fires.
    // The second one's database 7 and user are what the duplicate login case repeats.
    c.ConfigList().Add(1, entry(1, "Main", 1, "rest_user", "pw-1"));
    c.ConfigList().Add(2, entry(2, "Archive", 7, "archive", "pw-2"));
}

// A case changes the configuration in two possible places: `edit` works on the object before it is
// saved, `patch` on the text of the saved file.
struct CheckCase {
    const char* label;
    std::function<void(TRestServerConfiguration&)> edit;
    // The complete set: a finding too many fails the case just as a missing one does.
    std::set<Finding> findings;
    // Throughout the tables it is 1 as soon as one finding is an error, and 0 when there are only
    // warnings or nothing.
    int exitCode;
    // For content that is put into the file past the object, such as a client mode of 5. The empty
    // default means that the file is checked as it was saved.
    std::function<std::string(std::string)> patch = {}; // applied to the saved file's text
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.label;
}

// Keeps the parsed output beside the reduced findings, so that a failure can show the messages and
// a test can count the items.
struct CheckRun {
    int exitCode;
    std::set<Finding> findings;
    nlohmann::json json;
    std::string err;
};

// Runs the built program on the file and reduces its JSON to (where, severity, code). Without keys
// the option is left out and the variable emptied, so no key file is named in any way.
CheckRun runCheck(const fs::path& file, bool withKeys = true) {
    std::vector<std::string> args = {"check", file.string(), "--json"};
    if (withKeys) {
        args.insert(args.end(), {"--keys", test::TestKeyFile().string()});
    }
    const test::ProcessResult r = test::RunProcess(VELTO_CONFIG_EXE, args, {}, {{"VELTO_KEYS_FILE", ""}});
    // Parsing is told not to throw. Output that isn't JSON gives a discarded value, which is no
    // array, so the findings stay empty and the caller can still show the error text.
    CheckRun run{r.exitCode, {}, nlohmann::json::parse(r.out, nullptr, false), r.err};
    if (run.json.is_array()) {
        // The set makes the order of the output irrelevant and folds equal findings into one; a
        // test that cares about their number has to look at `json`.
        for (const auto& f : run.json) {
            run.findings.emplace(f["where"], f["severity"], f["code"]);
        }
    }
    return run;
}

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, FindsExactlyWhatIsWrong) {
    const CheckCase& c = GetParam();
    // The keys are needed in this process too: saving protects the passwords with them, and the
    // program then opens the file with the same test key file.
    test::InstallTestKeys();
    test::TempFolder folder;
    const fs::path file = folder.path() / "RestServerConfig.xml";
    {
        TRestServerConfiguration configuration;
        // The edit has to come second: it overwrites values set here and reaches for entries by
        // their ID, which have to be in the list by then.
        sound(configuration);
        c.edit(configuration);
        configuration.SaveConfig(file.string());
    }
    if (c.patch) {
        // The text is changed after the save and before the check, so the program is the first to
        // load the result.
        const std::string text = c.patch(test::ReadFile(file));
        test::WriteFile(file, text);
    }
    const CheckRun run = runCheck(file);
    // Has to be fatal and come first. Output that could not be parsed leaves the findings empty,
    // which would look right for the cases that expect none.
    ASSERT_TRUE(run.json.is_array()) << run.err;
    EXPECT_EQ(run.findings, c.findings) << run.json.dump(2);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, "");
    // Never a secret in what it prints.
    for (const std::string& secret : {kKeyPassword, std::string("pw-1"), std::string("rest_user")}) {
        EXPECT_EQ(run.json.dump().find(secret), std::string::npos) << secret;
    }
}

using C = TRestServerConfiguration;
auto& server(C& c) {
    return c.ServerConnectionSettings();
}
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Changes the first occurrence only. If the text isn't there, replace() throws for a position
    // past the end, so a change in how the file is written fails the case and does not leave it
    // checking an unpatched file.
    text.replace(text.find(from), from.size(), to);
    return text;
}

const Finding kExpiresSoon{"connectionSettings.certFile", "warning", "certificate-expires-soon"};

// The main port and the two others are treated differently when they are 0: an error for the
// first, a warning for the command and file ports. A number that can't be a port is an error in
// either case tried here, 70000 and -1.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Check,
    ::testing::Values(CheckCase{"sound", [](C&) {}, {}, 0},
                      CheckCase{"port 0",
                                [](C& c) { server(c).SetPort(0); },
                                {{"connectionSettings.port", "error", "port-not-set"}},
                                1},
                      CheckCase{"port 70000",
                                [](C& c) { server(c).SetPort(70000); },
                                {{"connectionSettings.port", "error", "port-out-of-range"}},
                                1},
                      CheckCase{"command and file ports 0",
                                [](C& c) {
                                    // Both ports end up 0 and so are equal, yet no clash is
                                    // expected: ports that aren't set are left out of that
                                    // comparison.
                                    server(c).SetCommandPort(0);
                                    server(c).SetFilePort(0);
                                },
                                {{"connectionSettings.commandPort", "warning", "port-not-set"},
                                 {"connectionSettings.filePort", "warning", "port-not-set"}},
                                0},
                      CheckCase{"negative file port",
                                [](C& c) { server(c).SetFilePort(-1); },
                                {{"connectionSettings.filePort", "error", "port-out-of-range"}},
                                1},
                      CheckCase{"ports alike",
                                [](C& c) {
                                    // With the command port at 5100 from sound(), all three are
                                    // now equal. The findings name the second and third port, not
                                    // the first.
                                    server(c).SetFilePort(5100);
                                    server(c).SetPort(5100);
                                },
                                {{"connectionSettings.commandPort", "error", "ports-not-distinct"},
                                 {"connectionSettings.filePort", "error", "ports-not-distinct"}},
                                1},
                      CheckCase{"level and mode outside their tables",
                                [](C& c) {
                                    // The levels run from 0 to 2, so 3 is the first value above
                                    // the table; the -1 for the mode tries the other side.
                                    server(c).SetEventLogLevel(3);
                                    server(c).SetAuthMode(-1);
                                },
                                {{"connectionSettings.eventLogLevel", "error", "value-not-in-table"},
                                 {"connectionSettings.authMode", "error", "value-not-in-table"}},
                                1},
                      CheckCase{"client mode the load corrects",
                                [](C&) {},
                                {{"dbConnections[2].clientMode", "warning", "client-mode-corrected"}},
                                0,
                                [](std::string text) {
                                    // The last entry's mode.
                                    const std::string mode = "<clientMode>0</clientMode>";
                                    // Searching from the end reaches the entry with ID 2, as the
                                    // expected finding says. Should the mode be written
                                    // differently one day, the search fails and replace() throws.
                                    return text.replace(text.rfind(mode), mode.size(),
                                                        "<clientMode>5</clientMode>");
                                }},
                      CheckCase{
                          "legacy version without protected values",
                          [](C& c) { server(c).SetUseSSL(false); },
                          {{"version", "warning", "legacy-version"},
                           {"dbConnections[1].userName", "warning", "empty-user-name"},
                           {"dbConnections[1].password", "warning", "empty-password"},
                           {"dbConnections[2].userName", "warning", "empty-user-name"},
                           {"dbConnections[2].password", "warning", "empty-password"}},
                          0,
                          [](std::string text) {
                              // Version 2 and empty legacy values, which decode to empty texts.
                              text = replaced(text, "Version=\"3\"", "Version=\"2\"");
                              // SSL is off in this case, so that emptying the key password doesn't
                              // bring in a finding about the key file. What remains is the version
                              // and the two empty fields of each entry.
                              for (const std::string element : {"SSLKeyPassword", "username", "password"}) {
                                  for (std::size_t at = text.find("<" + element + ">");
                                       at != std::string::npos; at = text.find("<" + element + ">", at + 1)) {
                                      // Removes what is between the tags and keeps the tags. The 2
                                      // stands for the angle brackets: in
                                      // "<password>AB</password>" with `at` 0, the content starts
                                      // at 8 + 2 = 10, `end` is 12, and 12 - 0 - 8 - 2 = 2
                                      // characters go. The next search starts one character
                                      // further on, so it can't find the same tag again.
                                      const std::size_t end = text.find("</" + element + ">", at);
                                      text.erase(at + element.size() + 2, end - at - element.size() - 2);
                                  }
                              }
                              return text;
                          }}),
    test::NameFromLabel());

// A login here means the database ID together with the user name. The entry "Copy" repeats 7 and
// "archive" but has another password, and is still reported. Of two entries that are alike, the
// one with the higher ID gets the finding.
INSTANTIATE_TEST_SUITE_P(
    Entries, Check,
    ::testing::Values(CheckCase{"no entries",
                                [](C& c) { c.ConfigList().Clear(); },
                                {{"dbConnections", "error", "no-entries"}},
                                1},
                      CheckCase{"names empty and alike",
                                [](C& c) {
                                    // Takes a name already in use, but a database and user of its
                                    // own, so that only the name is reported.
                                    c.ConfigList().Add(3, entry(3, "Main", 8, "u3", "p3"));
                                    // A name of one blank counts as empty.
                                    c.ConfigList().Add(4, entry(4, " ", 9, "u4", "p4"));
                                },
                                {{"dbConnections[3].name", "error", "duplicate-name"},
                                 {"dbConnections[4].name", "error", "empty-name"}},
                                1},
                      CheckCase{"database ID not set",
                                [](C& c) { c.GetDbSettings(2).SetDatabaseID(0); },
                                {{"dbConnections[2].databaseId", "error", "database-id-not-set"}},
                                1},
                      CheckCase{"the same login twice",
                                [](C& c) { c.ConfigList().Add(3, entry(3, "Copy", 7, "archive", "x")); },
                                {{"dbConnections[3].userName", "warning", "duplicate-login"}},
                                0},
                      CheckCase{"empty user name and password",
                                [](C& c) {
                                    // One field is cleared in each entry, which also shows that a
                                    // finding names the right entry.
                                    c.GetDbSettings(1).SetUserName("");
                                    c.GetDbSettings(2).SetPassword("");
                                },
                                {{"dbConnections[1].userName", "warning", "empty-user-name"},
                                 {"dbConnections[2].password", "warning", "empty-password"}},
                                0}),
    test::NameFromLabel());

// The name is copied into the function, since the parameter is gone when the case runs. The path
// is asked for inside it, so that no file is made while the tables are being built.
const std::function<void(C&)> certFile(const std::string& name) {
    return [name](C& c) { server(c).SetCertFile(pki().path(name)); };
}

// A case that brings in a certificate with another key changes the key file as well, or a mismatch
// would join the finding it is after. The root file as the certificate leaves the key alone, so
// there the mismatch is among the expected findings.
INSTANTIATE_TEST_SUITE_P(
    Ssl, Check,
    ::testing::Values(CheckCase{"SSL off leaves the files alone",
                                [](C& c) {
                                    // Each of these two settings gives an error in a case below
                                    // where SSL is on, so an empty result here shows that they
                                    // were not looked at.
                                    server(c).SetUseSSL(false);
                                    server(c).SetCertFile(pki().path("garbage.pem"));
                                    server(c).SetKeyFile("");
                                },
                                {},
                                0},
                      CheckCase{"certificate in DER", certFile("cert.der"), {}, 0},
                      CheckCase{"encrypted PKCS#8 key in DER",
                                [](C& c) { server(c).SetKeyFile(pki().path("key.p8enc.der")); },
                                {},
                                0},
                      CheckCase{"key asking for 100 million rounds",
                                [](C& c) { server(c).SetKeyFile(pki().path("key.rounds.pem")); },
                                {{"connectionSettings.keyFile", "warning", "ssl-key-iterations-too-many"}},
                                0},
                      CheckCase{"key in DER asking for one round too many",
                                [](C& c) { server(c).SetKeyFile(pki().path("key.rounds.der")); },
                                {{"connectionSettings.keyFile", "warning", "ssl-key-iterations-too-many"}},
                                0},
                      CheckCase{"traditional encrypted RSA key",
                                [](C& c) {
                                    // Both settings change together: the RSA key does not fit
                                    // cert.pem. The certificate comes from the same CA, so the
                                    // chain still holds.
                                    server(c).SetCertFile(pki().path("rsa-cert.pem"));
                                    server(c).SetKeyFile(pki().path("rsa-key.trad-enc.pem"));
                                },
                                {},
                                0},
                      CheckCase{"wrong key password",
                                [](C& c) { server(c).SetSSLKeyPassword("key-pass"); },
                                {{"connectionSettings.sslKeyPassword", "error", "key-password-wrong"}},
                                1},
                      CheckCase{"wrong password for the traditional form",
                                [](C& c) {
                                    server(c).SetCertFile(pki().path("rsa-cert.pem"));
                                    server(c).SetKeyFile(pki().path("rsa-key.trad-enc.pem"));
                                    // An empty password for an encrypted key is reported as a
                                    // wrong one, at the password and not at the key file.
                                    server(c).SetSSLKeyPassword("");
                                },
                                {{"connectionSettings.sslKeyPassword", "error", "key-password-wrong"}},
                                1},
                      CheckCase{"unencrypted key with a password",
                                [](C& c) { server(c).SetKeyFile(pki().path("key.plain.pem")); },
                                {{"connectionSettings.sslKeyPassword", "warning", "key-not-encrypted"}},
                                0},
                      CheckCase{"unencrypted key without a password",
                                [](C& c) {
                                    // The same key as in the case above, without the password. No
                                    // finding is left, so that warning is about a password that
                                    // has nothing to open, not about the key being unencrypted.
                                    server(c).SetKeyFile(pki().path("key.plain.pem"));
                                    server(c).SetSSLKeyPassword("");
                                },
                                {},
                                0},
                      CheckCase{"key of another certificate",
                                [](C& c) { server(c).SetKeyFile(pki().path("other-key.p8enc.pem")); },
                                {{"connectionSettings.keyFile", "error", "key-mismatch"}},
                                1},
                      CheckCase{"certificate of another CA",
                                [](C& c) {
                                    // The stranger's own key goes with its certificate, which
                                    // leaves the chain as the only fault.
                                    server(c).SetCertFile(pki().path("stranger.pem"));
                                    server(c).SetKeyFile(pki().path("stranger-key.p8enc.pem"));
                                },
                                {{"connectionSettings.certFile", "error", "chain-broken"}},
                                1},
                      CheckCase{"expired certificate",
                                certFile("expired.pem"),
                                {{"connectionSettings.certFile", "error", "certificate-expired"}},
                                1},
                      CheckCase{"certificate not yet valid",
                                certFile("future.pem"),
                                {{"connectionSettings.certFile", "error", "certificate-not-yet-valid"}},
                                1},
                      CheckCase{
                          "certificate expiring within 30 days", certFile("soon.pem"), {kExpiresSoon}, 0},
                      CheckCase{"the root file as the certificate",
                                certFile("root.pem"),
                                {{"connectionSettings.keyFile", "error", "key-mismatch"},
                                 {"connectionSettings.certFile", "error", "certificate-is-ca"},
                                 {"connectionSettings.certFile", "warning", "certificate-without-san"}},
                                1},
                      CheckCase{"certificate signed with SHA-1",
                                certFile("sha1.pem"),
                                {{"connectionSettings.certFile", "error", "certificate-signature-weak"}},
                                1},
                      CheckCase{"key file its group may read",
                                [](C& c) {
                                    // The key is unencrypted, so the password is cleared to keep
                                    // the warning about an unneeded one out of the result.
                                    server(c).SetKeyFile(pki().path("key.group-reads.pem"));
                                    server(c).SetSSLKeyPassword("");
                                },
                                {{"connectionSettings.keyFile", "warning", "key-file-permissions"}},
                                0},
                      CheckCase{"files missing or not given",
                                [](C& c) {
                                    // Two kinds of absence with a code each: a path that leads
                                    // nowhere and a setting left empty. A file that can't be had
                                    // brings no further finding about the chain or the key's
                                    // match.
                                    server(c).SetRootCertFile(pki().path("nowhere.pem"));
                                    server(c).SetKeyFile("");
                                },
                                {{"connectionSettings.rootCertFile", "error", "ssl-file-missing"},
                                 {"connectionSettings.keyFile", "error", "ssl-file-not-set"}},
                                1},
                      CheckCase{"certificate file that is a folder",
                                certFile("dir.pem"),
                                {{"connectionSettings.certFile", "error", "ssl-file-not-regular"}},
                                1},
                      CheckCase{"certificate file of 0 bytes",
                                certFile("empty.pem"),
                                {{"connectionSettings.certFile", "error", "ssl-file-empty"}},
                                1},
                      CheckCase{"certificate file of 50 MiB of noise",
                                certFile("huge-random-cert.pem"),
                                {{"connectionSettings.certFile", "error", "ssl-file-too-large"}},
                                1},
                      CheckCase{"certificate file of text",
                                certFile("garbage.pem"),
                                {{"connectionSettings.certFile", "error", "certificate-unreadable"}},
                                1},
                      CheckCase{"key file of text",
                                [](C& c) { server(c).SetKeyFile(pki().path("garbage.pem")); },
                                {{"connectionSettings.keyFile", "error", "key-unreadable"}},
                                1},
                      CheckCase{"key password of 1 MiB",
                                [](C& c) { server(c).SetSSLKeyPassword(std::string(1 << 20, 'p')); },
                                {{"connectionSettings.sslKeyPassword", "error", "key-password-wrong"}},
                                1}),
    test::NameFromLabel());

// The portal URL cases each break another part, and share one code: an address without scheme and
// host, a scheme that isn't http or https, and a port above 65535. A host of blanks only counts as
// not set, while a blank inside a name makes it invalid.
INSTANTIATE_TEST_SUITE_P(
    FilesHostsUrls, Check,
    ::testing::Values(CheckCase{"log folder missing",
                                [](C& c) { server(c).SetSysLogFile(pki().path("no-logs/rest.log")); },
                                {{"connectionSettings.sysLogFile", "warning", "log-folder-missing"}},
                                0},
                      CheckCase{"no log file", [](C& c) { server(c).SetSysLogFile(""); }, {}, 0},
                      CheckCase{"log file that is a folder",
                                [](C& c) { server(c).SetSysLogFile(pki().path("logs")); },
                                {{"connectionSettings.sysLogFile", "error", "log-file-is-folder"}},
                                1},
                      CheckCase{"relative log file",
                                [](C& c) { server(c).SetSysLogFile("rest.log"); },
                                {{"connectionSettings.sysLogFile", "warning", "path-relative"}},
                                0},
                      CheckCase{"version newer than the tool's",
                                [](C& c) { c.SetVersion(7); },
                                {{"version", "warning", "version-newer"}},
                                0},
                      CheckCase{"host blank",
                                [](C& c) { server(c).SetHost("  "); },
                                {{"connectionSettings.host", "error", "host-not-set"}},
                                1},
                      CheckCase{"host with a blank",
                                [](C& c) { server(c).SetHost("app server"); },
                                {{"connectionSettings.host", "error", "host-invalid"}},
                                1},
                      CheckCase{"host as addresses",
                                [](C& c) {
                                    // Numeric addresses are accepted in both places: IPv4 as the
                                    // host, and IPv6 in brackets in the URL, here with plain http.
                                    server(c).SetHost("10.0.0.7");
                                    server(c).SetPortalUrl("http://[::1]:8080/");
                                },
                                {},
                                0},
                      CheckCase{"portal URL relative",
                                [](C& c) { server(c).SetPortalUrl("portal/app"); },
                                {{"connectionSettings.portalUrl", "error", "portal-url-invalid"}},
                                1},
                      CheckCase{"portal URL of another scheme",
                                [](C& c) { server(c).SetPortalUrl("ftp://portal.example.com/"); },
                                {{"connectionSettings.portalUrl", "error", "portal-url-invalid"}},
                                1},
                      CheckCase{"portal URL with a bad port",
                                [](C& c) { server(c).SetPortalUrl("https://portal:99999/"); },
                                {{"connectionSettings.portalUrl", "error", "portal-url-invalid"}},
                                1}),
    test::NameFromLabel());

// The log folder must take the service's files: it is checked against the configuration file's
// owner, who is the service as a rule.
TEST(CheckCommand, LogFolderNotWritableByTheFilesOwner) {
#ifdef _WIN32
    GTEST_SKIP() << "files have no POSIX owners on Windows";
#else
    // The program then runs as root too, and root may write to any folder here. A finding can
    // therefore come only from looking at the rights of the file's owner, not from trying to
    // write.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving the file to another user needs root";
    }
    test::InstallTestKeys();
    test::TempFolder folder;
    const fs::path file = folder.path() / "c.xml";
    fs::create_directory(folder.path() / "logs");
    // Set by chmod, because the umask can take bits away when a folder is created. The owner may
    // write, everyone else may only list and enter.
    ASSERT_EQ(::chmod((folder.path() / "logs").c_str(), 0755), 0);
    TRestServerConfiguration configuration;
    sound(configuration);
    server(configuration).SetSysLogFile((folder.path() / "logs" / "rest.log").string());
    configuration.SaveConfig(file.string());
    // Comes after the save, as the file has to exist. Its new owner is not the folder's, so for
    // the folder this user is one of the others, without the right to write.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(runCheck(file).findings,
              (std::set<Finding>{{"connectionSettings.sysLogFile", "warning", "log-folder-not-writable"}}));
    // Now the folder belongs to the same user, and the owner's write bit of 0755 applies. The
    // configuration hasn't changed, so the finding goes away because of the ownership alone.
    ASSERT_EQ(::chown((folder.path() / "logs").c_str(), 65534, 0), 0);
    EXPECT_EQ(runCheck(file).findings, std::set<Finding>{});
#endif
}

// Each sample has a file of the same name with the ending .err next to it, which holds the message
// that the load gives.
struct LoadCase {
    const char* label;
    std::string file; // a shared sample
    std::set<Finding> findings;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

class CheckLoad : public ::testing::TestWithParam<LoadCase> {};

// A file that doesn't load is one error with the load's message, where the load says it is.
TEST_P(CheckLoad, IsOneErrorWithTheLoadsMessage) {
    const CheckRun run = runCheck(test::SharedTestData() / "config" / GetParam().file);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.findings, GetParam().findings);
    // Counts the items of the output itself, since the set above would hide a repeated one. Fatal
    // because the first item is read below.
    ASSERT_EQ(run.json.size(), 1u) << run.err;
    // For duplicate_id.xml this is duplicate_id.err in the same folder.
    const std::string err = test::ReadFile(test::SharedTestData() / "config" /
                                           (fs::path(GetParam().file).stem().string() + ".err"));
    // The line break at the end of the .err file is cut off before the search. The text only has
    // to be contained in the finding's message, which may say more around it.
    EXPECT_NE(run.json[0]["message"].get<std::string>().find(err.substr(0, err.find_last_not_of("\r\n") + 1)),
              std::string::npos)
        << run.json[0]["message"];
}

// An error that belongs to one value is reported at that value's path, as for the user name; the
// duplicate ID is reported at the file as a whole.
INSTANTIATE_TEST_SUITE_P(
    Samples, CheckLoad,
    ::testing::Values(LoadCase{"duplicate ID", "duplicate_id.xml", {{"file", "error", "load-failed"}}},
                      LoadCase{"undecryptable user name",
                               "empty_username_v3.xml",
                               {{"dbConnections[1].userName", "error", "load-failed"}}}),
    test::NameFromLabel());

TEST(CheckCommand, WithoutKeysChecksWhatItCanAndSaysSo) {
    test::InstallTestKeys();
    test::TempFolder folder;
    const fs::path file = folder.path() / "c.xml";
    TRestServerConfiguration configuration;
    sound(configuration);
    // An error that can be seen without any keys, to show that the other checks still run when the
    // protected values can't be opened.
    server(configuration).SetPort(0);
    configuration.SaveConfig(file.string());
    const CheckRun run = runCheck(file, false);
    EXPECT_EQ(run.exitCode, 1);
    // The configured SSL key is encrypted, yet nothing is said about its password: it can't be
    // read without keys, and the one warning stands for what was left out.
    EXPECT_EQ(run.findings, (std::set<Finding>{{"file", "warning", "protected-values-not-checked"},
                                               {"connectionSettings.port", "error", "port-not-set"}}));
}

// The text form: one finding a line, "FILE: where: severity: message", with the date of expiry.
TEST(CheckCommand, TextLinesNameFileWhereSeverityAndDate) {
    test::InstallTestKeys();
    test::TempFolder folder;
    const fs::path file = folder.path() / "c.xml";
    TRestServerConfiguration configuration;
    sound(configuration);
    // One warning and one error. The expected output has the level first although the certificate
    // is set first here, so the order of lines follows the checks.
    server(configuration).SetCertFile(pki().path("soon.pem"));
    server(configuration).SetEventLogLevel(9);
    configuration.SaveConfig(file.string());
    const test::ProcessResult r =
        test::RunProcess(VELTO_CONFIG_EXE, {"check", file.string(), "--keys", test::TestKeyFile().string()},
                         {}, {{"VELTO_KEYS_FILE", ""}});
    // The text takes 20 characters and the closing zero, as in "2030-01-31 12:00 UTC", so 32 is
    // enough.
    char date[32];
    // Taken from the time the certificate was made with, in UTC, so that the tester's time zone
    // doesn't matter.
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&pki().expiresSoonAt));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, file.string() +
                         ": connectionSettings.eventLogLevel: error: 9 is not one of 0 (Информация), 1 "
                         "(Предупреждения), 2 (Грешки)\n" +
                         file.string() +
                         ": connectionSettings.certFile: warning: the certificate "
                         "\"CN=srv01.example.com\" expires on " +
                         date + "\n");
}

// An edit that makes a CA's certificate the server's brings in errors the file did not have: it
// is refused with them, and the file stays as it was.
TEST(CheckCommand, EditsRefuseACertificateClientsRefuse) {
    test::InstallTestKeys();
    test::TempFolder folder;
    const fs::path file = folder.path() / "c.xml";
    TRestServerConfiguration configuration;
    sound(configuration);
    configuration.SaveConfig(file.string());
    // Read after the save and before the command, so that it is exactly what the refused edit has
    // to leave in place.
    const std::string before = test::ReadFile(file);
    const std::string root = pki().path("root.pem");
    // A real `set` without a dry run: the refusal has to come from the check that the edit itself
    // makes.
    const test::ProcessResult r = test::RunProcess(
        VELTO_CONFIG_EXE,
        {"set", file.string(), "connectionSettings.certFile", root, "--keys", test::TestKeyFile().string()},
        {}, {{"VELTO_KEYS_FILE", ""}});
    EXPECT_EQ(r.exitCode, 1);
    // Looks for this one line and not for the whole output, because the root file as the
    // certificate has more errors, such as the key that doesn't fit.
    EXPECT_NE(r.err.find(file.string() +
                         ": connectionSettings.certFile: error: the certificate \"CN=Test Root "
                         "CA\" is a CA certificate (basicConstraints CA:TRUE), not a server's: "
                         "clients refuse it\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFile(file), before);
}

// The text form of warnings that say what to run or what a save does: exit 0, one line each.
TEST(CheckCommand, TextLinesSayWhatToRunAndWhatTheSaveWrites) {
#ifdef _WIN32
    // The skip returns from the test, so the rest is compiled on Windows but not run.
    GTEST_SKIP() << "runs the chmod it names through /bin/sh";
#endif
    test::InstallTestKeys();
    test::TempFolder folder;
    const fs::path file = folder.path() / "c.xml";
    TRestServerConfiguration configuration;
    sound(configuration);
    // Saved as 5 and not brought down to 3, which the expected text confirms by promising the same
    // for the next save.
    configuration.SetVersion(5);
    const std::string key = pki().path("key.group-reads.pem");
    server(configuration).SetKeyFile(key);
    // This key is not encrypted; with a password left in place a third line would appear.
    server(configuration).SetSSLKeyPassword("");
    configuration.SaveConfig(file.string());
    const test::ProcessResult r =
        test::RunProcess(VELTO_CONFIG_EXE, {"check", file.string(), "--keys", test::TestKeyFile().string()},
                         {}, {{"VELTO_KEYS_FILE", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Compared as a whole, so a further line would fail it. The version comes before the key file,
    // and the mode is the 0640 that the key was given when it was made.
    EXPECT_EQ(r.out,
              file.string() +
                  ": version: warning: version 5 is newer than 3, the newest this tool knows: the file "
                  "was probably written by a newer tool, whose additions this tool does not check; "
                  "the next save writes version 5 back\n" +
                  file.string() + ": connectionSettings.keyFile: warning: \"" + key +
                  "\" (mode 0640) can be read by its group or others; run: chmod 600 " + key + "\n");
    // The command it names, run by a shell, ends the finding.
    const std::string command = r.out.substr(r.out.rfind("run: ") + 5, std::string::npos);
    // The key warning is the last line, so what follows its last "run: " is the complete command,
    // which a user could paste as it is.
    EXPECT_EQ(test::RunProcess("/bin/sh", {"-c", command}).exitCode, 0);
    // The second check sees the changed mode: the key warning is gone, and the one about the
    // version is still there.
    EXPECT_EQ(runCheck(file).findings, (std::set<Finding>{{"version", "warning", "version-newer"}}));
    // The key file is shared by the tests of this process, and the case of a key its group may
    // read needs the bit again. It is only added, so the other bits stay, and no fatal assertion
    // comes before it that could skip it.
    fs::permissions(key, fs::perms::group_read, fs::perm_options::add);
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// A legacy file read with a key file whose pass phrase is another: each value that came out as
// control characters is an error where it is, and nothing is written.
TEST(CheckCommand, LegacyValuesOfAWrongPassPhraseAreErrors) {
    test::TempFolder folder;
    const fs::path file = test::SharedTestData() / "config" / "v1_legacy.xml";
    // The right keys with only the legacy pass phrase exchanged, so that the file loads but its
    // legacy values decode to noise.
    KeyMaterial wrong = LoadKeyFile(test::TestKeyFile());
    wrong.legacyPassPhrase.assign(55, 'x');
    std::string keyText = test::ReadFile(test::TestKeyFile());
    const std::size_t line = keyText.find("legacy_pass_phrase");
    // Replaces the line up to its line break, so the other settings stay as they are. The phrase
    // has to equal the one set in `wrong` above, because the program must arrive at the same noise
    // as this process.
    keyText.replace(line, keyText.find('\n', line) - line, "legacy_pass_phrase = " + std::string(55, 'x'));
    const fs::path wrongKeys = folder.write("wrong-keys.conf", keyText);

    // Installed keys hold for the whole process. The load that should go wrong has to stand
    // between this call and the next InstallTestKeys(), which puts the right keys back for the
    // tests that follow.
    InstallKeys(std::move(wrong));
    TRestServerConfiguration noise;
    noise.LoadConfiguration(file.string());
    test::InstallTestKeys();
    std::set<Finding> expected = {{"version", "warning", "legacy-version"}};
    // The places are computed and not listed, since it depends on the decoded bytes which values
    // show control characters. The test thus holds the command to what the library finds in the
    // same file with the same phrase.
    for (const TValueLocation& place : UnreadableLegacyValues(noise)) {
        expected.emplace(place.FieldPath(), "error", "legacy-value-unreadable");
    }
    // The version warning is always in the set, so more than one means that at least one value
    // came out unreadable. Without that the comparison would prove nothing about such values.
    ASSERT_GT(expected.size(), 1u);

    const test::ProcessResult r =
        test::RunProcess(VELTO_CONFIG_EXE, {"check", file.string(), "--json", "--keys", wrongKeys.string()},
                         {}, {{"VELTO_KEYS_FILE", ""}});
    EXPECT_EQ(r.exitCode, 1);
    std::set<Finding> found;
    for (const auto& f : nlohmann::json::parse(r.out)) {
        // Left out are findings beside the point here: fields that are empty, and the log folder,
        // whose result depends on the machine the test runs on.
        if (f["code"] != "empty-password" && f["code"] != "empty-user-name" &&
            f["code"] != "log-folder-missing" && f["code"] != "log-folder-not-writable") {
            found.emplace(f["where"], f["severity"], f["code"]);
        }
    }
    EXPECT_EQ(found, expected);
}

} // namespace
} // namespace velto
