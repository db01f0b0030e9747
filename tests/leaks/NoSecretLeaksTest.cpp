// Runs velto-config and the library with distinctive key material and secret values through
// loads, saves and failures, and looks for that material in everything they print or write.
#include "config/model/ConfigurationData.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"
#include "support/RunProcess.h"
#include "support/TestCertificates.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace velto {
namespace {

namespace fs = std::filesystem;

// Key material no real file uses, so that any trace of it in the output stands out.
struct Keys {
    // Text, not numbers, so that file() writes and texts() searches for the same characters. A
    // replacement value must be distinctive in its first 8 characters, and each word of the pass
    // phrase on its own, because texts() also looks for those pieces.
    std::string key1, key2, salt1, salt2, passPhrase;

    // Each line is "name = value" and the last one is ended too. keyFileWith finds a line by its
    // name and " = " and cuts it at the line break, and Files appends further lines straight after
    // this text, so both the separator and the final line break matter.
    std::string file() const {
        return "config_key_1 = " + key1 + "\nconfig_key_2 = " + key2 + "\nconfig_salt_1 = " + salt1 +
               "\nconfig_salt_2 = " + salt2 + "\nlegacy_pass_phrase = " + passPhrase + "\n";
    }
    // Every text that would give the keys away: each value, ConfigKey's "%d%d" text, and pieces
    // long enough to spot a faulty line's value (a cut salt, a pass phrase missing a letter).
    std::vector<std::string> texts() const {
        std::vector<std::string> result = {key1, key2, key1 + key2, salt1, salt2, passPhrase};
        // The short-salt file holds "Qz7#Salt!A", which a search for the whole "Qz7#Salt!Aa1"
        // misses; the first 8 characters, "Qz7#Salt", still find it.
        for (const std::string& s : {key1, key2, salt1, salt2}) {
            result.push_back(s.substr(0, 8));
        }
        // A pass phrase without its first letter starts "uokka-narwhal", so neither the whole
        // phrase nor "quokka" is found in it, but "narwhal" and the later words are. The phrase
        // must not start with a dash or hold two in a row: that would give an empty word, which
        // find() reports in every text.
        std::istringstream words(passPhrase);
        for (std::string word; std::getline(words, word, '-');) {
            result.push_back(word);
        }
        return result;
    }
};

// Both integers fit a signed 32-bit int, the salts have 12 characters and the pass phrase has 55.
// The cases below expect a salt of 10 and a pass phrase of 54 to be refused, so keep these lengths
// when changing a value.
const Keys kKeys{"1357924680", "-1122334455", "Qz7#Salt!Aa1", "Wv9@Mint%Bb2",
                 "quokka-narwhal-axolotl-pangolin-capybara-okapi-gharials"};
// Well formed and of the same lengths as kKeys, so its key file loads and the wrong-key cases get
// as far as the encrypted values.
const Keys kOtherKeys{"2147480001", "-2024681357", "Jk4$Plum^Cc3", "Rt8&Kiwi*Dd4",
                      "wombat-platypus-echidna-bilby-numbat-kookaburras-quolls"};

// Clear values stored protected in the file: SSL key password, user name, password.
const std::vector<std::string> kSecrets = {"SslKeyPass_Marmot77", "Потребител_Бизон41", "ZebraSecretPw_4417"};
// New values that the editing commands store: never asked for, so never printed.
const std::vector<std::string> kNewSecrets = {"RotatedPw_Wolverine93", "НовПотребител_Лос58",
                                              "NewEntryPw_Ibex27"};

// A key file that is kKeys with one line replaced; the faulty line carries a distinctive value.
std::string keyFileWith(const std::string& name, const std::string& line) {
    std::string text = kKeys.file();
    // The name must be one that Keys::file() writes. For another name both positions are npos, and
    // replace() throws std::out_of_range instead of giving back an unchanged, valid key file.
    const std::size_t start = text.find(name + " = ");
    const std::size_t end = text.find('\n', start);
    // The line break at `end` is kept, so the faulty line takes the old one's place and the lines
    // around it stay valid: the replaced line is the file's only fault.
    return text.replace(start, end - start, line);
}

// Files shared by every case, made once: key files, a configuration saved with kKeys, broken copies.
class Files {
public:
    // The order matters. The key file comes first because encrypt-value reads it, config.xml and
    // ssl-config.xml take the encrypted values while they are whole, and only then are those
    // values damaged for corrupt.xml. An exception here leaves the static in files() unbuilt, so
    // the next test that calls it tries again.
    Files() {
        FPaths["keys"] = FDir.write("keys.conf", kKeys.file());
        FPaths["otherKeys"] = FDir.write("other-keys.conf", kOtherKeys.file());
        // The value is the whole key with one letter added, so a message that quotes it holds key1
        // in full.
        FPaths["badInteger"] =
            FDir.write("bad-integer.conf", keyFileWith("config_key_1", "config_key_1 = 1357924680x"));
        FPaths["shortSalt"] =
            FDir.write("short-salt.conf", keyFileWith("config_salt_1", "config_salt_1 = Qz7#Salt!A"));
        // The file is complete before this line, so the unknown name is its only fault. The value
        // joins a salt and the pass phrase, and quoting either part is noticed.
        FPaths["unknownKey"] = FDir.write("unknown-key.conf", kKeys.file() + "config_key_3 = " + kKeys.salt2 +
                                                                  kKeys.passPhrase + "\n");
        // The line does have a "=", but the salt stands before it: a message that quotes only what
        // looks like the name would give the salt away.
        FPaths["notNameValue"] =
            FDir.write("not-name-value.conf", kKeys.file() + "config salt: " + kKeys.salt1 + "=x\n");
        FPaths["shortPassPhrase"] = FDir.write(
            "short-pass-phrase.conf",
            keyFileWith("legacy_pass_phrase", "legacy_pass_phrase = " + kKeys.passPhrase.substr(1)));

        // Same order as kSecrets, which is also the order configXml expects: SSL key password,
        // user name, password.
        std::vector<std::string> encrypted;
        for (const std::string& secret : kSecrets) {
            // The program itself encrypts, so the files hold values in the form it stores. The
            // secret goes in through standard input, here without a line break; the EncryptValue
            // case sends one with it.
            const auto r =
                test::RunProcess(VELTO_CONFIG_EXE, {"encrypt-value", "--keys", path("keys")}, secret);
            // Stops here with the program's own message; otherwise an empty or partial value would
            // go into config.xml and the cases would fail far from the cause.
            if (r.exitCode != 0) {
                throw std::runtime_error("encrypt-value failed: " + r.err);
            }
            // Keeps the first output line without its line break. Without a line break find()
            // gives npos and substr() keeps the whole text.
            encrypted.push_back(r.out.substr(0, r.out.find('\n')));
        }
        // Copied before the values are damaged below; the decrypt-value cases need the password's
        // encrypted text whole.
        FEncrypted = encrypted[2];
        FPaths["config"] = FDir.write("config.xml", configXml(encrypted));
        // SSL on, with a key that the stored key password doesn't open.
        const std::time_t now = std::time(nullptr);
        const test::KeyPtr key = test::MakeKey();
        // The period runs from an hour before now (3600 s) to a day after (86400 s), so the
        // certificate is current for the whole run and the key password remains the thing to
        // complain about.
        const test::CertificatePtr certificate =
            test::MakeCertificate({"leak.example.com", now - 3600, now + 86400, true}, key.get());
        // root.pem serves as root certificate and as the server's own. The key is encrypted with
        // "another", while the configuration stores kSecrets[0] as its password.
        const std::string sslFiles =
            "<UseSSL>1</UseSSL><RootCertFile>" +
            FDir.write("root.pem", test::CertificatePem(certificate.get())).string() +
            "</RootCertFile><CertFile>" + FDir.path().string() + "/root.pem</CertFile><KeyFile>" +
            FDir.write("key.pem", test::KeyText(key.get(), test::KeyForm::Pkcs8Encrypted, "another"))
                .string() +
            "</KeyFile>";
        FPaths["sslConfig"] = FDir.write("ssl-config.xml", configXml(encrypted, sslFiles));
        std::vector<std::string> rotated;
        for (const std::string& secret : kNewSecrets) {
            rotated.push_back(
                test::RunProcess(VELTO_CONFIG_EXE, {"encrypt-value", "--keys", path("keys")}, secret).out);
        }
        // Cuts each output at its first line break. Output without one stops the construction,
        // since resize() with npos throws std::length_error.
        for (std::string& text : rotated) {
            text.resize(text.find('\n'));
        }
        // Differs from config.xml in the three protected values alone and uses the same keys, so
        // the diff cases have nothing but changed secrets to report.
        FPaths["rotated"] = FDir.write("rotated.xml", configXml(rotated));
        // Corrupt values: a changed character inside, and a cut one.
        encrypted[1][10] = encrypted[1][10] == 'A' ? 'B' : 'A';
        // The value at index 0 stays whole, so corrupt.xml mixes one readable secret with two
        // damaged ones. config.xml and FEncrypted were made earlier and are not affected.
        encrypted[2].resize(encrypted[2].size() - 4);
        FPaths["corrupt"] = FDir.write("corrupt.xml", configXml(encrypted));
        FPaths["newPassword"] = FDir.write("new-password.txt", kNewSecrets[0] + "\n");
        // User name on the first line, password on the second, the order in which add-entry reads
        // them from standard input or from --credentials-file.
        FPaths["credentials"] = FDir.write("credentials.txt", kNewSecrets[1] + "\n" + kNewSecrets[2] + "\n");
        // Entry 1 gets a new user name and keeps its password, while entry 2 doesn't exist yet and
        // is given in full. Together with the SSL key password this sends all three new secrets
        // through apply.
        FPaths["desired"] = FDir.write(
            "desired.json", "{\"connectionSettings\": {\"sslKeyPassword\": \"" + kNewSecrets[0] +
                                "\", \"port\": 9443}, \"dbConnections\": [{\"id\": 1, \"userName\": \"" +
                                kNewSecrets[1] +
                                "\"}, {\"id\": 2, \"name\": \"New\", \"databaseId\": 2, "
                                "\"userName\": \"svc_new\", \"password\": \"" +
                                kNewSecrets[2] + "\"}]}");
    }

    // at() throws std::out_of_range for an unknown name, so a misspelt "@name" in the table fails
    // its test instead of passing an odd argument to the program.
    std::string path(const std::string& name) const { return FPaths.at(name).string(); }
    const fs::path& dir() const { return FDir.path(); }
    const std::string& encryptedPassword() const { return FEncrypted; }

private:
    // `v` must hold at least three values, in the order of kSecrets. Values and `more` go in
    // unescaped, so they have to be valid XML as they stand. The entry with ID 1 is the only one,
    // which AddEntryDuplicate and the remove-entry cases depend on.
    static std::string configXml(const std::vector<std::string>& v, const std::string& more = {}) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RestServerConfiguration Version=\"3\">\n"
               "<ConnectionSettings>" +
               more + "<host>SRV01</host><SSLKeyPassword>" + v[0] +
               "</SSLKeyPassword></ConnectionSettings>\n<DbConnections><DbConnectionSettings ID=\"1\" "
               "name=\"Main\"><DatabaseID>1</DatabaseID><username>" +
               v[1] + "</username><password>" + v[2] +
               "</password><clientMode>0</clientMode></DbConnectionSettings></DbConnections>\n"
               "</RestServerConfiguration>\n";
    }

    test::TempFolder FDir;
    // Keyed by the name that the table writes after "@".
    std::map<std::string, fs::path> FPaths;
    std::string FEncrypted;
};

// Built on the first call, from inside a running test, and then shared for the rest of the
// process. The constructor runs velto-config several times, so it should not happen while tests
// are merely registered or listed.
const Files& files() {
    static const Files instance;
    return instance;
}

// Asserts that no key text of either key set and no clear secret appears in `text`,
// except the secrets listed as asked for, which must appear.
void expectNoLeaks(const std::string& what, const std::string& text,
                   const std::vector<std::string>& askedFor = {}) {
    // Both key sets are searched for whichever one the command used. EXPECT rather than ASSERT
    // lets one run report every leaked piece.
    for (const Keys* keys : {&kKeys, &kOtherKeys}) {
        for (const std::string& key : keys->texts()) {
            EXPECT_EQ(text.find(key), std::string::npos) << what << " holds key text " << key << ":\n"
                                                         << text;
        }
    }
    for (const std::string& secret : kSecrets) {
        // Works in both directions. With kSecrets[2] asked for, the text must hold
        // "ZebraSecretPw_4417" and neither of the other two; with nothing asked for, it must hold
        // none. A command that prints nothing therefore can't pass a case that asks for a secret.
        const bool asked = std::find(askedFor.begin(), askedFor.end(), secret) != askedFor.end();
        EXPECT_EQ(text.find(secret) != std::string::npos, asked)
            << what << (asked ? " lacks " : " holds ") << "secret " << secret << ":\n"
            << text;
    }
    // No exception list here: `askedFor` has no effect on the new values.
    for (const std::string& secret : kNewSecrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << what << " holds secret " << secret << ":\n"
                                                        << text;
    }
}

struct LeakCase {
    // Names the test and its output file, so it must be unique and usable as part of a file name.
    std::string name;
    std::vector<std::string> args; // "@name" stands for a file of Files
    std::string input;             // "@encrypted" stands for the encrypted password, "@name" for a file
    // As the table uses it: 0 for success, 1 for a failure or for findings, 2 for a refused
    // command line or a diff that can't be made, 3 for apply --check when changes are due.
    int exitCode;
    // Applies to standard output alone; standard error and the saved file must be free of secrets
    // in every case.
    std::vector<std::string> askedFor;
    bool answersOnStdout = false; // exit 1 tells what it found (check) or that files differ (diff)
};

// googletest finds this through the argument's namespace, so it has to stay beside LeakCase.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const LeakCase& c, std::ostream* os) {
    *os << c.name;
}

class NoSecretLeaks : public testing::TestWithParam<LeakCase> {};

// Turns the "@" words into real paths and input, runs the program once, then searches standard
// output, standard error and the saved file separately, because each allows different secrets.
TEST_P(NoSecretLeaks, NothingPrintedOrWrittenHoldsKeysOrSecretsUnlessAsked) {
    const LeakCase& c = GetParam();
    // Named after the case and not created here, so if the file exists afterwards, this command
    // wrote it.
    const fs::path output = files().dir() / (c.name + "-out.xml");
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        // "@output" is tested first because Files has no such name and path() would throw.
        // "@config" becomes the path of config.xml; "-" and options pass unchanged.
        args.push_back(a == "@output" ? output.string() : a.starts_with('@') ? files().path(a.substr(1)) : a);
    }
    // An argument "@name" becomes a path, but here it becomes the file's content: "@newPassword"
    // sends "RotatedPw_Wolverine93" and a line break. Text without "@" is sent as it is.
    const std::string input = c.input == "@encrypted"    ? files().encryptedPassword() + "\n"
                              : c.input.starts_with('@') ? test::ReadFile(files().path(c.input.substr(1)))
                                                         : c.input;
    // The empty variable keeps a key file named in the surrounding environment from reaching the
    // program; ShowWithoutKeys depends on having no keys at all.
    const auto r = test::RunProcess(VELTO_CONFIG_EXE, args, input, {{"VELTO_KEYS_FILE", ""}});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // A failure or a wrong command line says why; exit code 3 (apply --check) is an answer.
    if ((c.exitCode == 1 || c.exitCode == 2) && !c.answersOnStdout) {
        EXPECT_NE(r.err, "");
    }
    if (c.answersOnStdout) {
        EXPECT_NE(r.out, "");
    }
    expectNoLeaks("stdout", r.out, c.askedFor);
    // Nothing is passed as asked for: even a secret the user wants to see belongs on standard
    // output only.
    expectNoLeaks("stderr", r.err);
    if (fs::exists(output)) {
        expectNoLeaks("saved file", test::ReadFile(output));
    }
    // Only a successful command that was told to write the output file wrote it.
    const bool toOutput = std::find(c.args.begin(), c.args.end(), "@output") != c.args.end();
    // ConvertWrongKeys names the output and exits with 1, so no file may be left behind.
    // SetToStdout succeeds but writes to "-", so there is none either.
    EXPECT_EQ(fs::exists(output), toOutput && c.exitCode == 0);
}

// The table is evaluated when tests are registered, before one runs, so cases name files with "@"
// and must not call files(). A new command needs its failures here as well as its success: error
// messages are where a value is easily quoted, as in SetPasswordAsArgumentIsRefused, where the
// refused argument is itself the secret.
INSTANTIATE_TEST_SUITE_P(
    Table, NoSecretLeaks,
    testing::Values(
        LeakCase{"ConvertSaves", {"convert", "@config", "--output", "@output", "--keys", "@keys"}, "", 0, {}},
        LeakCase{"Show", {"show", "@config", "--keys", "@keys"}, "", 0, {}},
        LeakCase{
            "ShowSecretsAsked", {"show", "@config", "--show-secrets", "--keys", "@keys"}, "", 0, kSecrets},
        LeakCase{"DecryptValueAsked", {"decrypt-value", "--keys", "@keys"}, "@encrypted", 0, {kSecrets[2]}},
        LeakCase{"EncryptValue", {"encrypt-value", "--keys", "@keys"}, kSecrets[0] + "\n", 0, {}},
        LeakCase{"ShowWrongKeys", {"show", "@config", "--show-secrets", "--keys", "@otherKeys"}, "", 1, {}},
        LeakCase{"ConvertWrongKeys",
                 {"convert", "@config", "--output", "@output", "--keys", "@otherKeys"},
                 "",
                 1,
                 {}},
        LeakCase{"DecryptValueWrongKeys", {"decrypt-value", "--keys", "@otherKeys"}, "@encrypted", 1, {}},
        LeakCase{"ShowCorruptValues", {"show", "@corrupt", "--show-secrets", "--keys", "@keys"}, "", 1, {}},
        LeakCase{"ConvertCorruptValues",
                 {"convert", "@corrupt", "--output", "@output", "--keys", "@keys"},
                 "",
                 1,
                 {}},
        LeakCase{"ShowBadInteger", {"show", "@config", "--keys", "@badInteger"}, "", 1, {}},
        LeakCase{"ShowShortSalt", {"show", "@config", "--keys", "@shortSalt"}, "", 1, {}},
        LeakCase{"ShowUnknownKey", {"show", "@config", "--keys", "@unknownKey"}, "", 1, {}},
        LeakCase{"ShowNotNameValue", {"show", "@config", "--keys", "@notNameValue"}, "", 1, {}},
        LeakCase{"DecryptValueShortPassPhrase",
                 {"decrypt-value", "--keys", "@shortPassPhrase"},
                 "@encrypted",
                 1,
                 {}},
        LeakCase{"SetPasswordFromStdin",
                 {"set", "@config", "dbConnections[1].password", "--output", "@output", "--keys", "@keys"},
                 "@newPassword",
                 0,
                 {}},
        LeakCase{"SetPasswordFromAFile",
                 {"set", "@config", "connectionSettings.sslKeyPassword", "--value-file", "@newPassword",
                  "--output", "@output", "--keys", "@keys"},
                 "",
                 0,
                 {}},
        LeakCase{"SetPasswordAsArgumentIsRefused",
                 {"set", "@config", "dbConnections[1].password", kNewSecrets[0], "--output", "@output",
                  "--keys", "@keys"},
                 "",
                 2,
                 {}},
        LeakCase{"SetToStdout",
                 {"set", "@config", "dbConnections[1].userName", "--output", "-", "--keys", "@keys"},
                 "@newPassword",
                 0,
                 {}},
        LeakCase{
            "SetWrongKeys",
            {"set", "@config", "dbConnections[1].password", "--output", "@output", "--keys", "@otherKeys"},
            "@newPassword",
            1,
            {}},
        LeakCase{"AddEntryFromStdin",
                 {"add-entry", "@config", "--id", "7", "--name", "Seven", "--database-id", "7", "--output",
                  "@output", "--keys", "@keys"},
                 "@credentials",
                 0,
                 {}},
        LeakCase{"AddEntryFromAFile",
                 {"add-entry", "@config", "--id", "7", "--name", "Seven", "--database-id", "7",
                  "--credentials-file", "@credentials", "--output", "@output", "--keys", "@keys"},
                 "",
                 0,
                 {}},
        LeakCase{"AddEntryDuplicate",
                 {"add-entry", "@config", "--id", "1", "--name", "Again", "--database-id", "1", "--output",
                  "@output", "--keys", "@keys"},
                 "@credentials",
                 1,
                 {}},
        // The only entry: refused as `check` would, and listed without a secret.
        LeakCase{"RemoveEntry",
                 {"remove-entry", "@config", "1", "--output", "@output", "--keys", "@keys"},
                 "",
                 1,
                 {}},
        LeakCase{"RemoveEntryForced",
                 {"remove-entry", "@config", "1", "--force", "--output", "@output", "--keys", "@keys"},
                 "",
                 0,
                 {}},
        LeakCase{
            "Apply", {"apply", "@config", "@desired", "--output", "@output", "--keys", "@keys"}, "", 0, {}},
        LeakCase{"ApplyFromStdin",
                 {"apply", "@config", "-", "--output", "@output", "--keys", "@keys"},
                 "@desired",
                 0,
                 {}},
        LeakCase{"ApplyCheck", {"apply", "@config", "@desired", "--check", "--keys", "@keys"}, "", 3, {}},
        LeakCase{"ApplyCorruptValues",
                 {"apply", "@corrupt", "@desired", "--output", "@output", "--keys", "@keys"},
                 "",
                 1,
                 {}},
        LeakCase{"ShowWithoutKeys", {"show", "@config"}, "", 0, {}},
        LeakCase{"ShowFingerprints", {"show", "@config", "--fingerprints", "--keys", "@keys"}, "", 0, {}},
        LeakCase{"Check", {"check", "@config", "--keys", "@keys"}, "", 1, {}, true},
        LeakCase{"CheckJson", {"check", "@config", "--json", "--keys", "@keys"}, "", 1, {}, true},
        LeakCase{"CheckKeyPassword", {"check", "@sslConfig", "--json", "--keys", "@keys"}, "", 1, {}, true},
        LeakCase{"CheckWrongKeys", {"check", "@config", "--keys", "@otherKeys"}, "", 1, {}, true},
        LeakCase{"CheckCorruptValues", {"check", "@corrupt", "--keys", "@keys"}, "", 1, {}, true},
        LeakCase{"CheckBadKeyFile", {"check", "@config", "--keys", "@shortSalt"}, "", 1, {}, true},
        LeakCase{"Diff", {"diff", "@config", "@rotated", "--keys", "@keys"}, "", 1, {}, true},
        LeakCase{"DiffJson", {"diff", "@rotated", "@config", "--json", "--keys", "@keys"}, "", 1, {}, true},
        LeakCase{"DiffCorruptValues", {"diff", "@config", "@corrupt", "--keys", "@keys"}, "", 2, {}}),
    test::NameFromLabel());

// The same failures through the library: their exception messages hold no key text and no secret.
TEST(NoSecretLeaksInMessages, KeyFileAndLoadFailures) {
    // ADD_FAILURE doesn't leave the loop, so one file that wrongly loads doesn't hide the result
    // for the others.
    for (const char* name : {"badInteger", "shortSalt", "unknownKey", "notNameValue", "shortPassPhrase"}) {
        try {
            LoadKeyFile(files().path(name));
            ADD_FAILURE() << name << " loaded";
        } catch (const std::exception& e) {
            expectNoLeaks(name, e.what());
        }
    }
    // Two ways for decryption to fail: sound values under the wrong keys, and damaged values under
    // the right ones.
    for (const auto& [keys, file] : {std::pair{"otherKeys", "config"}, std::pair{"keys", "corrupt"}}) {
        // Outside the try block on purpose: both key files must load, and an exception here should
        // fail the test, not count as the expected one. The installed keys outlast this test, so a
        // test that needs particular keys installs its own.
        InstallKeys(LoadKeyFile(files().path(keys)));
        try {
            GetRestServerConfiguration().LoadConfiguration(files().path(file));
            ADD_FAILURE() << file << " loaded with " << keys;
        } catch (const std::exception& e) {
            expectNoLeaks(std::string(file) + " with " + keys, e.what());
        }
    }
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// The README's automation example, run with a velto-config that writes down each command line it
// is given before it runs: the secrets the script stores reach the program through files, never
// through the arguments of a process, where `ps` would show them to every user.
TEST(AutomationExample, SecretsNeverReachACommandLineAndASecondRunChangesNothing) {
    test::TempFolder dir;
    const fs::path log = dir.path() / "command-lines.log";
    fs::create_directory(dir.path() / "bin");
    // The wrapper logs before it runs the program, so failing commands are recorded too. "$*"
    // joins the arguments into one line for the log, while "$@" hands them on unchanged, and exec
    // makes the program's exit code the wrapper's own. The log path stands in single quotes and
    // must not contain one.
    const fs::path wrapper =
        dir.write("bin/velto-config", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log.string() +
                                          "'\nexec '" VELTO_CONFIG_EXE "' \"$@\"\n");
    // Without the execute permission the shell would pass over the wrapper when it searches PATH.
    fs::permissions(wrapper, fs::perms::owner_all);
    fs::create_directory(dir.path() / "secrets");
    // After the run, this password is expected in entry 2 and the credentials below in entry 5.
    dir.write("secrets/archive-password", kNewSecrets[0] + "\n");
    dir.write("secrets/reports-credentials", kNewSecrets[1] + "\n" + kNewSecrets[2] + "\n");
    dir.write("desired.json", "{\"connectionSettings\": {\"port\": 9443}, \"dbConnections\": [{\"id\": 1, "
                              "\"databaseId\": 4}]}");
    // The shared configuration with an entry 2 to rotate.
    const fs::path config = dir.path() / "RestServerConfig.xml";
    // Runs the program directly, not the wrapper, so the log starts empty and the "add-entry"
    // looked for later can only come from the script. The old password differs from the new one,
    // which makes the rotation visible.
    const auto made =
        test::RunProcess(VELTO_CONFIG_EXE,
                         {"add-entry", files().path("config"), "--id", "2", "--name", "Archive",
                          "--database-id", "2", "--output", config.string(), "--keys", files().path("keys")},
                         "archive\nold-archive-pw\n");
    ASSERT_EQ(made.exitCode, 0) << made.err;

    // The wrapper's folder comes first in PATH, so a plain `velto-config` finds the wrapper; the
    // system folders stay for the script's other tools.
    const std::map<std::string, std::string> env = {
        {"PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin"},
        {"VELTO_KEYS_FILE", files().path("keys")}};
    // The script itself gets paths only, so its own command line is free of secrets as well.
    const std::vector<std::string> args = {VELTO_EXAMPLES_DIR "/automate.sh", config.string(),
                                           (dir.path() / "secrets").string(),
                                           (dir.path() / "desired.json").string()};
    const auto first = test::RunProcess("/bin/bash", args, {}, env);
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    expectNoLeaks("the script's output", first.out + first.err);
    const std::string lines = test::ReadFile(log);
    // Shows that the script really went through the wrapper. An empty log would hold no secrets
    // either, and the leak check below would prove nothing.
    EXPECT_NE(lines.find("add-entry"), std::string::npos) << lines;
    EXPECT_NE(lines.find("apply"), std::string::npos) << lines;
    expectNoLeaks("the command lines", lines);

    // The load below decrypts in this process, so the keys must be installed first, and they must
    // be those the script used.
    InstallKeys(LoadKeyFile(files().path("keys")));
    TRestServerConfiguration result;
    result.LoadConfiguration(config.string());
    // Entry 2 has its password rotated, entry 5 is new with both credentials, and entry 1 and the
    // port follow desired.json. This also proves that the secrets took part in the run whose log
    // is clear of them.
    EXPECT_EQ(result.GetDbSettings(2).Password(), kNewSecrets[0]);
    EXPECT_EQ(result.GetDbSettings(5).UserName(), kNewSecrets[1]);
    EXPECT_EQ(result.GetDbSettings(5).Password(), kNewSecrets[2]);
    EXPECT_EQ(result.GetDbSettings(1).DatabaseID(), 4);
    EXPECT_EQ(result.ServerConnectionSettings().Port(), 9443);

    // Kept so that the second run can be compared character by character, encrypted values
    // included.
    const std::string written = test::ReadFile(config);
    const auto second = test::RunProcess("/bin/bash", args, {}, env);
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(test::ReadFile(config), written);
    EXPECT_NE(second.out.find("already matches"), std::string::npos) << second.out;
    // The wrapper appends, so the log now covers both runs.
    expectNoLeaks("the command lines", test::ReadFile(log));
}

} // namespace
} // namespace velto
