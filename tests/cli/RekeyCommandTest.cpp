// rekey through the built program: the protected values are encrypted again under other keys,
// made here from the test keys, in one safe save; anything wrong leaves the file as it was.
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace velto {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The test key file without its config_key_2 line.
std::string incompleteKeysText() {
    std::istringstream lines(test::ReadFile(test::TestKeyFile()));
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        // getline drops the line break, so it is added back to each line that is kept. Only a line
        // that starts with the name in its first column is left out.
        if (!line.starts_with("config_key_2")) {
            result += line + "\n";
        }
    }
    return result;
}

// A folder with a writable copy of a sample file, dated an hour back so that a write shows, and
// the test keys, other keys and keys that lack one as files only their owner may read.
class RekeyFiles {
public:
    explicit RekeyFiles(const std::string& sample = "example.xml")
        : FSample(test::SharedTestData() / "config" / sample),
          FFile(FFolder.write("RestServerConfig.xml", test::ReadFile(FSample))),
          FKeys(FFolder.writePrivate("current.conf", test::ReadFile(test::TestKeyFile()))),
          FOtherKeys(FFolder.writePrivate("other.conf", test::OtherTestKeysText())) {
        FFolder.writePrivate("incomplete.conf", incompleteKeysText());
        // The time is read back after it is set instead of being computed, since a file system may
        // store it more coarsely. expectUntouched() compares with exactly what is on disk.
        fs::last_write_time(FFile, fs::last_write_time(FFile) - std::chrono::hours(1));
        FTime = fs::last_write_time(FFile);
    }

    const fs::path& sample() const { return FSample; }
    const fs::path& file() const { return FFile; }
    const fs::path& keys() const { return FKeys; }
    const fs::path& otherKeys() const { return FOtherKeys; }
    fs::path operator/(const std::string& name) const { return FFolder / name; }

    // "@file", "@keys" and "@other" stand for the copy and the two key files, "@folder" for the
    // folder.
    std::string expand(std::string text) const {
        // After each replacement the search begins again at the start of the text, so a path put
        // in must not contain the same mark, or the loop would not end. No mark is the beginning
        // of another, so their order does not matter: "@folder/incomplete.conf" is left alone by
        // "@file".
        for (const auto& [mark, path] : {std::pair<std::string, fs::path>("@file", FFile),
                                         std::pair<std::string, fs::path>("@keys", FKeys),
                                         std::pair<std::string, fs::path>("@other", FOtherKeys),
                                         std::pair<std::string, fs::path>("@folder", FFolder.path())}) {
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
                text.replace(at, mark.size(), path.string());
            }
        }
        return text;
    }

    // The arguments are taken by value because the marks are replaced in place. The empty
    // VELTO_KEYS_FILE keeps a key file named where the tests run from standing in for a --keys
    // that a case leaves out or gets wrong.
    test::ProcessResult run(std::vector<std::string> args) const {
        for (std::string& a : args) {
            a = expand(a);
        }
        return test::RunProcess(VELTO_CONFIG_EXE, args, "", {{"VELTO_KEYS_FILE", ""}});
    }

    // The settings and entries that `show --show-secrets` prints for the file under the keys.
    Json clearValues(const fs::path& file, const fs::path& keys) const {
        // Takes real paths and not marks, so that it can also read the sample itself or a file
        // written by a test.
        const test::ProcessResult r = test::RunProcess(
            VELTO_CONFIG_EXE, {"show", file.string(), "--show-secrets", "--keys", keys.string()}, "",
            {{"VELTO_KEYS_FILE", ""}});
        if (r.exitCode != 0) {
            // A failed run gives a JSON string with the error, so a test that asks for is_array()
            // first shows the reason in its message. It also ensures that a later comparison
            // cannot succeed with an error on that side.
            return Json(r.err);
        }
        Json shown = Json::parse(r.out);
        // An array of exactly these two parts: whatever else `show` prints takes no part in the
        // comparison, so a file can be compared before and after its conversion to another
        // version.
        return Json{shown["connectionSettings"], shown["dbConnections"]};
    }

    // The bytes alone would not show a rewrite with the same content; the time, set an hour back
    // by the constructor, would. The missing backup shows that no save replaced the file.
    void expectUntouched() const {
        EXPECT_EQ(test::ReadFile(FFile), test::ReadFile(FSample));
        EXPECT_EQ(fs::last_write_time(FFile), FTime);
        EXPECT_FALSE(fs::exists(FFolder / "RestServerConfig.xml.bak"));
    }

private:
    // The folder has to stay the first member: members are built in the order they are declared,
    // and FFile, FKeys and FOtherKeys are written into it while they are initialised. FFile also
    // reads FSample, which must therefore come before it.
    test::TempFolder FFolder;
    fs::path FSample;
    fs::path FFile;
    fs::path FKeys;
    fs::path FOtherKeys;
    fs::file_time_type FTime;
};

TEST(Rekey, NewKeysReadTheSameValuesAndTheOldOnesNoLonger) {
    const RekeyFiles files;
    // Taken before the run, because afterwards the file can no longer be read with these keys.
    const Json before = files.clearValues(files.file(), files.keys());
    ASSERT_TRUE(before.is_array()) << before;

    const test::ProcessResult r = files.run({"rekey", "@file", "--new-keys", "@other", "--keys", "@keys"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, files.expand("Wrote \"@file\": version 3, 2 entries; 5 protected values encrypted with "
                                  "the new keys\n"));
    EXPECT_EQ(r.err, "");

    EXPECT_EQ(files.clearValues(files.file(), files.otherKeys()), before);
    // The old keys must now fail at the first protected value, which shows that the values were
    // really encrypted again and not just written back.
    const test::ProcessResult old = files.run({"show", "@file", "--show-secrets", "--keys", "@keys"});
    EXPECT_EQ(old.exitCode, 1);
    EXPECT_TRUE(old.err.starts_with("error: connection settings, sslKeyPassword: cannot decrypt")) << old.err;
    // The save is the editing commands' own: the file before it is kept as the backup.
    EXPECT_EQ(test::ReadFile(files / "RestServerConfig.xml.bak"), test::ReadFile(files.sample()));

    // Back to the first keys gives the first file again, to the byte.
    const test::ProcessResult back = files.run({"rekey", "@file", "--new-keys", "@keys", "--keys", "@other"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    // This can hold only if encrypting a value under the same keys gives the same text each time
    // and the writer keeps the layout of the sample. A change to either shows here first.
    EXPECT_EQ(test::ReadFile(files.file()), test::ReadFile(files.sample()));
}

TEST(Rekey, ToTheSameKeysWritesNothing) {
    const RekeyFiles files;
    const test::ProcessResult check =
        files.run({"rekey", "@file", "--new-keys", "@keys", "--keys", "@keys", "--check"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out,
              files.expand("\"@file\" already has its protected values encrypted with the new keys; "
                           "nothing to do\n"));
    // Without --check the message is another one but the exit code is the same 0.
    // expectUntouched() comes after both runs and so covers both.
    const test::ProcessResult r = files.run({"rekey", "@file", "--new-keys", "@keys", "--keys", "@keys"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, files.expand("Nothing to change in \"@file\"; nothing written\n"));
    EXPECT_EQ(r.err, "");
    files.expectUntouched();
}

TEST(Rekey, CheckSaysWhatWouldChangeAndWritesNothing) {
    const RekeyFiles files;
    const test::ProcessResult r =
        files.run({"rekey", "@file", "--new-keys", "@other", "--check", "--keys", "@keys"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, files.expand("\"@file\" would change: 5 protected values encrypted with the new keys; "
                                  "nothing written\n"));
    EXPECT_EQ(r.err, "");
    files.expectUntouched();

    // Once rekeyed, the check under the new keys finds nothing to do.
    ASSERT_EQ(files.run({"rekey", "@file", "--new-keys", "@other", "--keys", "@keys"}).exitCode, 0);
    // The file is now under the other keys, so --keys has to name them too; with the first keys
    // the values could not be decrypted to be compared.
    const test::ProcessResult after =
        files.run({"rekey", "@file", "--new-keys", "@other", "--check", "--keys", "@other"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
}

TEST(Rekey, LegacyFileIsConvertedOnTheWay) {
    // The sample is a version 1 file that the same test key file can read. It has 5 entries and 11
    // protected values, against 2 and 5 in the default sample.
    const RekeyFiles files("v1_legacy.xml");
    const Json before = files.clearValues(files.file(), files.keys());
    ASSERT_TRUE(before.is_array()) << before;

    const test::ProcessResult check =
        files.run({"rekey", "@file", "--new-keys", "@other", "--check", "--keys", "@keys"});
    EXPECT_EQ(check.exitCode, 3) << check.err;
    EXPECT_EQ(check.out,
              files.expand("\"@file\" would change: 11 protected values encrypted with the new keys, "
                           "converted from version 1; nothing written\n"));
    // The check has to leave the old version in place: a conversion on its own would already
    // change the bytes.
    files.expectUntouched();

    const test::ProcessResult r = files.run({"rekey", "@file", "--new-keys", "@other", "--keys", "@keys"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, files.expand("Wrote \"@file\": version 3, 5 entries; 11 protected values encrypted with "
                                  "the new keys; converted from version 1\n"));
    EXPECT_NE(test::ReadFile(files.file()).find("<RestServerConfiguration Version=\"3\">"),
              std::string::npos);
    // The values are read from a version 3 file now and were read from a version 1 file before, so
    // this compares the conversion as well as the new encryption.
    EXPECT_EQ(files.clearValues(files.file(), files.otherKeys()), before);
}

TEST(Rekey, ToStandardOutputLeavesTheFileAlone) {
    const RekeyFiles files;
    const test::ProcessResult r =
        files.run({"rekey", "@file", "--new-keys", "@other", "--output", "-", "--keys", "@keys"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The report moves to stderr here, since stdout carries the document itself and must hold
    // nothing else.
    EXPECT_EQ(r.err, "Wrote stdout: version 3, 2 entries; 5 protected values encrypted with the new keys\n");
    files.expectUntouched();
    const fs::path written = files / "written.xml";
    // `show` is given a file to read, so the captured output is saved first. The original is still
    // under the first keys, hence a different key file on each side of the comparison.
    test::WriteFile(written, r.out);
    EXPECT_EQ(files.clearValues(written, files.otherKeys()), files.clearValues(files.file(), files.keys()));
}

// The new key file is held to the rules of --keys: one that others may read works, with the warning.
TEST(Rekey, NewKeyFileThatOthersCanReadIsWarnedAbout) {
    const RekeyFiles files;
    test::LetOthersRead(files.otherKeys());
    const test::ProcessResult r = files.run({"rekey", "@file", "--new-keys", "@other", "--keys", "@keys"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the beginning is compared, because the permissions and the advice follow in the same
    // warning.
    EXPECT_TRUE(r.err.starts_with(files.expand("warning: Key file @other is readable by group or others")))
        << r.err;
    // The expected values come from the sample, which the command never touches; the copy is
    // already under the other keys by now.
    EXPECT_EQ(files.clearValues(files.file(), files.otherKeys()),
              files.clearValues(files.sample(), files.keys()));
}

struct RefusalCase {
    const char* label;
    std::string sample;
    // The arguments and the expected error may both hold the marks of RekeyFiles::expand(), since
    // the folder's path is not known until the test runs.
    std::vector<std::string> args;
    int exitCode;
    std::string err; // stderr starts with this
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

class RekeyRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RekeyRefusals, LeaveTheFileAsItWas) {
    const RefusalCase& c = GetParam();
    const RekeyFiles files(c.sample);
    const test::ProcessResult r = files.run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_TRUE(r.err.starts_with(files.expand(c.err))) << r.err;
    // Nothing may reach stdout on a refusal, not even in the case that asks for the document there
    // with --output -.
    EXPECT_EQ(r.out, "");
    files.expectUntouched();
}

// In the cases with wrong current keys the file is already under the keys named as new. The
// program must still refuse, as it cannot read the values with the keys it was told are current.
// An expected error that ends in a line break fixes the whole line; the others leave the rest of
// the message open.
INSTANTIATE_TEST_SUITE_P(
    Cases, RekeyRefusals,
    ::testing::Values(
        RefusalCase{"wrong current keys",
                    "example.xml",
                    {"rekey", "@file", "--new-keys", "@keys", "--keys", "@other"},
                    1,
                    "error: connection settings, sslKeyPassword: cannot decrypt"},
        RefusalCase{"wrong current keys with check",
                    "example.xml",
                    {"rekey", "@file", "--new-keys", "@keys", "--check", "--keys", "@other"},
                    1,
                    "error: connection settings, sslKeyPassword: cannot decrypt"},
        RefusalCase{"legacy file under another pass phrase",
                    "v1_legacy.xml",
                    {"rekey", "@file", "--new-keys", "@keys", "--keys", "@other"},
                    1,
                    "error: The value"},
        RefusalCase{"no new keys",
                    "example.xml",
                    {"rekey", "@file", "--keys", "@keys"},
                    2,
                    "velto-config: --new-keys NEW.conf is needed\nusage: velto-config rekey FILE"},
        RefusalCase{"missing new key file",
                    "example.xml",
                    {"rekey", "@file", "--new-keys", "/nonexistent/new.conf", "--keys", "@keys"},
                    1,
                    "error: Key file not found: /nonexistent/new.conf (named by --new-keys)\n"},
        RefusalCase{"new key file that is a folder",
                    "example.xml",
                    {"rekey", "@file", "--new-keys", "/tmp", "--keys", "@keys"},
                    1,
                    "error: Key file /tmp: is a folder, not a regular file\n"},
        RefusalCase{"new key file without a key",
                    "example.xml",
                    {"rekey", "@file", "--new-keys", "@folder/incomplete.conf", "--keys", "@keys"},
                    1,
                    "error: Key file @folder/incomplete.conf: "},
        RefusalCase{"check with an output",
                    "example.xml",
                    {"rekey", "@file", "--new-keys", "@other", "--check", "--output", "-", "--keys", "@keys"},
                    2,
                    "velto-config: --check writes nothing; it takes no --output\n"},
        RefusalCase{"new keys option mistyped",
                    "example.xml",
                    {"rekey", "@file", "--new-key", "@other", "--keys", "@keys"},
                    2,
                    "velto-config: unknown option --new-key\ndid you mean `--new-keys`?\n"}),
    test::NameFromLabel());

} // namespace
} // namespace velto
