/*
 * Runs the show and convert commands on configuration files and checks the exit code, the output
 * and the error text. runCommand calls the command line inside the test process, with string
 * streams in place of the console, while the last test starts the built program. The sample folder
 * drives the parameterised suites: an .xml with a .json beside it must load and give that JSON,
 * and one without must fail with the text of its .err file. Commands get the test keys through
 * --keys or the environment; tests that load a configuration themselves call InstallTestKeys
 * before the load.
 */
#include "cli/FileCommands.h"
#include "JsonTreeBuilder.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"
#include "support/RunProcess.h"
#ifndef _WIN32
#include "support/SocketFile.h"
#endif
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <cstring>

namespace velto {
namespace {

namespace fs = std::filesystem;

// The table handed to RunCommandLine, so the in-process tests can reach these two commands and no
// others.
const cli::Command kFileCommands[] = {cli::kShowCommand, cli::kConvertCommand};

// What one in-process run left behind: its exit code and the full text of both output streams.
struct CommandRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Takes the arguments without the program name, which is put in front here because RunCommandLine
// expects an argv like main's. args is a copy, so the caller's list stays as it was.
CommandRun runCommand(std::vector<std::string> args) {
    args.insert(args.begin(), "velto-config");
    // These pointers lead into the strings of args, so args must not grow or change from here
    // until the command has returned.
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    // Stays empty: a command that read its standard input would meet the end of it at once.
    std::istringstream in;
    std::ostringstream out, err;
    const int code =
        cli::RunCommandLine(kFileCommands, static_cast<int>(argv.size()), argv.data(), in, out, err);
    return {code, out.str(), err.str()};
}

// Every sample, or only those that load (they have a JSON file).
std::vector<std::string> sampleNames(bool loadingOnly) {
    std::vector<std::string> names;
    const fs::path folder = test::SharedTestData() / "config";
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".xml" &&
            (!loadingOnly || fs::exists(folder / (entry.path().stem().string() + ".json")))) {
            names.push_back(entry.path().stem().string());
        }
    }
    // A directory iterator gives files in no set order; sorting keeps the order of the test cases
    // the same on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

// The test parameter is a sample's file name without its extension, from which the paths of the
// .xml, .json and .err files are formed.
class SampleFile : public ::testing::TestWithParam<std::string> {
protected:
    // The extension comes with its dot, since it is appended as it is: "example" and ".xml" give
    // config/example.xml.
    fs::path sample(const std::string& extension) const {
        return test::SharedTestData() / "config" / (GetParam() + extension);
    }
};

// Each sample file gives the JSON beside it, or fails with the message beside it.
class Samples : public SampleFile {};
// A type of its own, because a suite's parameters are bound to its fixture: this one gets just the
// samples with a .json, so its tests need no failure branch.
class LoadingSamples : public SampleFile {};

TEST_P(Samples, ShowGivesTheExpectedJsonOrError) {
    const CommandRun r = runCommand(
        {"show", sample(".xml").string(), "--show-secrets", "--keys", test::TestKeyFile().string()});
    if (fs::exists(sample(".json"))) {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Compares parsed values, so key order and white space don't count here;
        // ShowPrintsTheBytesOfTheTreeDump checks the exact bytes.
        EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(test::ReadFile(sample(".json"))));
        EXPECT_EQ(r.err, "");
    } else {
        // The line ends of the .err file are taken off because the message is put inside a longer
        // text below, and the single newline of the output is added back in the comparison.
        std::string message = test::ReadFile(sample(".err"));
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
            message.pop_back();
        }
        // A value that can't be decrypted is named by where it is; value protection's own text
        // stays inside the message.
        const std::map<std::string, std::string> undecryptable = {{"empty_username_v3", "entry 1, userName"}};
        // For empty_username_v3 an .err text of "X" becomes "entry 1, userName: cannot decrypt
        // (X); the key file probably doesn't match this file". A new sample whose protected value
        // can't be decrypted needs its place added to the map.
        if (const auto place = undecryptable.find(GetParam()); place != undecryptable.end()) {
            message = place->second + ": cannot decrypt (" + message +
                      "); the key file probably doesn't match this file";
        }
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "error: " + message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// Load, save and load again give the same model, now of version 3 or above. Entries are
// compared by ID: reading a file back can reorder entries whose home slots collide.
TEST_P(LoadingSamples, RoundTripKeepsTheModel) {
    test::InstallTestKeys();
    test::TempFolder folder;
    TRestServerConfiguration first;
    const bool changed = first.LoadConfiguration(sample(".xml").string());
    // Kept before the save, so that the check below uses the version the sample was read with.
    const std::int32_t versionRead = first.Version();
    const std::string saved = (folder.path() / "saved.xml").string();
    first.SaveConfig(saved);
    TRestServerConfiguration second;
    // False means that loading changed nothing: what SaveConfig wrote needs no further conversion.
    EXPECT_FALSE(second.LoadConfiguration(saved));
    // Older versions are raised to 3 and newer ones kept: 1 gives 3, 7 stays 7.
    EXPECT_EQ(second.Version(), std::max(versionRead, 3));
    // Works on its own copy. The version and the changed flag go, since they may rightly differ
    // between the two loads, and the entries are put in ID order.
    auto model = [](nlohmann::ordered_json json) {
        json.erase("version");
        json.erase("changed");
        auto& entries = json["dbConnections"];
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            // The word template is required, as the type of a and b is not known until the lambda
            // is instantiated.
            return a["id"].template get<int>() < b["id"].template get<int>();
        });
        return json;
    };
    EXPECT_EQ(model(cli::ConfigurationToJson(second, false, true)),
              model(cli::ConfigurationToJson(first, changed, true)));
}

// show writes its JSON as it goes; the bytes are those of the whole tree's dump(2), which it
// printed before, in every form of the protected values.
TEST_P(LoadingSamples, ShowPrintsTheBytesOfTheTreeDump) {
    // Indents by two spaces, leaves non-ASCII characters unescaped and replaces invalid UTF-8
    // instead of throwing; the newline at the end is not part of dump itself.
    auto dump = [](const nlohmann::ordered_json& json) {
        return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    };
    const std::string file = sample(".xml").string();
    const std::string keys = test::TestKeyFile().string();
    test::InstallTestKeys();
    TRestServerConfiguration configuration;
    const bool changed = configuration.LoadConfiguration(file);
    // Pairs each command-line option with the form it must select; a null option stands for the
    // default, which hides the values.
    const std::pair<const char*, cli::TProtectedForm> forms[] = {
        {nullptr, cli::TProtectedForm::Hidden},
        {"--show-secrets", cli::TProtectedForm::Clear},
        {"--fingerprints", cli::TProtectedForm::Fingerprint}};
    for (const auto& [option, form] : forms) {
        std::vector<std::string> args = {"show", file, "--keys", keys};
        if (option != nullptr) {
            args.push_back(option);
        }
        const CommandRun r = runCommand(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, dump(cli::ConfigurationToJson(configuration, changed, form))) << args.back();
    }
    // The Absent form is compared through WriteConfigurationJson directly, on a configuration
    // loaded with its protected values skipped. It needs a second object, as the first one was
    // loaded with them.
    TRestServerConfiguration withoutSecrets;
    const TLoadReport report = withoutSecrets.LoadConfiguration(file, {TProtectedValues::Skip});
    std::ostringstream out;
    cli::WriteConfigurationJson(out, withoutSecrets, report.changed, cli::TProtectedForm::Absent);
    EXPECT_EQ(out.str(),
              dump(cli::ConfigurationToJson(withoutSecrets, report.changed, cli::TProtectedForm::Absent)));
}

// The names are read from the folder when the tests are registered, so a new sample joins the
// suites without an edit here.
INSTANTIATE_TEST_SUITE_P(Shared, Samples, ::testing::ValuesIn(sampleNames(false)), test::NameFromLabel());
INSTANTIATE_TEST_SUITE_P(Shared, LoadingSamples, ::testing::ValuesIn(sampleNames(true)),
                         test::NameFromLabel());

TEST(ShowCommand, HidesTheProtectedValuesUnlessAsked) {
    const fs::path file = test::SharedTestData() / "config" / "example.xml";
    const CommandRun r = runCommand({"show", file.string(), "--keys", test::TestKeyFile().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["connectionSettings"]["sslKeyPassword"], "********");
    for (const auto& entry : json["dbConnections"]) {
        EXPECT_EQ(entry["userName"], "********");
        EXPECT_EQ(entry["password"], "********");
    }
    EXPECT_EQ(json["connectionSettings"]["host"], "SRV01");
    // Searches the raw text and not single fields, so a secret printed anywhere in the output is
    // found.
    EXPECT_EQ(r.out.find("S3cret"), std::string::npos);
}

// One failing command line. err holds just the start of the expected error text, and label also
// names the test case.
struct FailureCase {
    const char* label;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase; without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

class FileCommandFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileCommandFailures, ExitCodeAndMessage) {
    const CommandRun r = runCommand(GetParam().args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    // A prefix is enough, so text after the given start is accepted. In the cases below, a wrong
    // command line exits with 2 and a file that can't be found with 1.
    EXPECT_TRUE(r.err.starts_with(GetParam().err)) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileCommandFailures,
    ::testing::Values(
        FailureCase{"missing file",
                    {"show", "/nonexistent/c.xml"},
                    1,
                    "error: File not found: \"/nonexistent/c.xml\"\n"},
        FailureCase{"no file argument", {"show", "--show-secrets"}, 2, "velto-config: missing argument"},
        FailureCase{
            "unknown option", {"convert", "a.xml", "--forse"}, 2, "velto-config: unknown option --forse"},
        FailureCase{"convert of a missing file",
                    {"convert", "/nonexistent/c.xml"},
                    1,
                    "error: File not found: \"/nonexistent/c.xml\"\n"}),
    test::NameFromLabel());

TEST(ShowCommand, FileThatCannotBeOpenedGivesTheMessageOnTwoLines) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a POSIX socket file, which exists and can't be opened";
#else
    test::TempFolder folder;
    const std::string path = (folder.path() / "socket.xml").string();
    // Must live until the command has run: the path has to exist, or the error would be the one
    // for a missing file.
    const test::SocketFile socket(path);
    const CommandRun r = runCommand({"show", path});
    EXPECT_EQ(r.exitCode, 1);
    // Opening a socket file fails with ENXIO. The second line is built with strerror, so it
    // follows the wording of the system's own C library.
    EXPECT_EQ(r.err, "error: Не може да се отвори конфигурационния файл \"" + path + "\":\n" +
                         std::strerror(ENXIO) + "\n");
#endif
}

TEST(ShowCommand, OutputThatCannotBeWrittenIsAFailure) {
    const std::string file = (test::SharedTestData() / "config" / "example.xml").string();
    const std::string keys = test::TestKeyFile().string();
    // Built by hand because runCommand always supplies a working output stream. file and keys own
    // the text that two of the five pointers refer to.
    const char* argv[] = {"velto-config", "show", file.c_str(), "--keys", keys.c_str()};
    std::istringstream in;
    std::ostream lost(nullptr); // every write fails, as on a full disk
    std::ostringstream err;
    EXPECT_EQ(cli::RunCommandLine(kFileCommands, 5, argv, in, lost, err), 1);
    EXPECT_EQ(err.str(), "error: writing the output failed\n");
}

TEST(ConvertCommand, RewritesALegacyFileInPlaceKeepingABackup) {
    test::TempFolder folder;
    const std::string original = test::ReadFile(test::SharedTestData() / "config" / "v1_legacy.xml");
    const fs::path file = folder.write("legacy.xml", original);
    const CommandRun r = runCommand({"convert", file.string(), "--keys", test::TestKeyFile().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote \"" + file.string() +
                         "\": version 3, 5 entries; 11 protected values converted from version 1\n");
    // The backup must hold the old file byte for byte, not a rewritten form of it.
    EXPECT_EQ(test::ReadFile(file.string() + ".bak"), original);

    const CommandRun shown =
        runCommand({"show", file.string(), "--show-secrets", "--keys", test::TestKeyFile().string()});
    auto expected =
        nlohmann::json::parse(test::ReadFile(test::SharedTestData() / "config" / "v1_legacy.json"));
    // Conversion raises the version from 1 to 3, so that field of the sample's JSON is adjusted;
    // the rest must come through unchanged, secrets included.
    expected["version"] = 3;
    EXPECT_EQ(nlohmann::json::parse(shown.out), expected);
}

TEST(ConvertCommand, WritesToTheOutputAndLeavesTheInput) {
    test::TempFolder folder;
    const fs::path input = test::SharedTestData() / "config" / "version_7.xml";
    const fs::path output = folder.path() / "out.xml";
    const CommandRun r = runCommand(
        {"convert", input.string(), "--output", output.string(), "--keys", test::TestKeyFile().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With no values converted, the report ends after the entry count, and a count of one takes
    // the singular "entry".
    EXPECT_EQ(r.out, "Wrote \"" + output.string() + "\": version 7, 1 entry\n");
    EXPECT_TRUE(test::ReadFile(output).starts_with(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RestServerConfiguration Version=\"7\">\n"));
    // Nothing stood at the output path before, so there was nothing to back up.
    EXPECT_FALSE(fs::exists(folder.path() / "out.xml.bak"));
}

// Checks what the in-process tests can't: that the program's own command table knows show, and
// that its exit code and error text reach the caller. The keys come from VELTO_KEYS_FILE here
// instead of --keys.
TEST(FileCommandsProgram, RegisteredInTheCommandTable) {
    const fs::path folder = test::SharedTestData() / "config";
    const auto ok = test::RunProcess(VELTO_CONFIG_EXE, {"show", (folder / "version_7.xml").string()}, {},
                                     {{"VELTO_KEYS_FILE", test::TestKeyFile().string()}});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(nlohmann::json::parse(ok.out)["dbConnections"][0]["password"], "********");
    const auto failed = test::RunProcess(VELTO_CONFIG_EXE, {"show", (folder / "duplicate_id.xml").string()},
                                         {}, {{"VELTO_KEYS_FILE", test::TestKeyFile().string()}});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "error: Duplicates not allowed\n");
}

} // namespace
} // namespace velto
