// The rules every save keeps, shown through the built program: owner and group, only regular
// files replaced, links followed, identical content not written, legacy values that a wrong
// pass phrase turned to noise not saved; and the messages of loads that can't start.
#include "support/NonRegularFiles.h"
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto {
namespace {

namespace fs = std::filesystem;

fs::path sample(const std::string& name) {
    return test::SharedTestData() / "config" / name;
}

test::ProcessResult velto(std::vector<std::string> args, const std::string& input = {},
                          const std::string& keys = test::TestKeyFile().string()) {
    if (!keys.empty()) {
        args.insert(args.end(), {"--keys", keys});
    }
    return test::RunProcess(VELTO_CONFIG_EXE, args, input, {{"VELTO_KEYS_FILE", ""}});
}

struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// A service reads its file under its own user; a convert run as root must leave it theirs.
TEST(SafeSaveProgram, ConvertKeepsOwnerAndGroupOfFileAndBackup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    test::TempFolder folder;
    const fs::path file = folder.write("c.xml", test::ReadFile(sample("v1_legacy.xml")));
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const test::ProcessResult r = velto({"convert", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const fs::path& written : {file, fs::path(file.string() + ".bak")}) {
        const struct stat info = statOf(written);
        EXPECT_EQ(info.st_uid, 65534u) << written;
        EXPECT_EQ(info.st_gid, 65534u) << written;
        EXPECT_EQ(info.st_mode & 07777, 0640u) << written;
    }
    EXPECT_EQ(test::ReadFile(file.string() + ".bak"), test::ReadFile(sample("v1_legacy.xml")));
}

class NonRegularOutputs : public ::testing::TestWithParam<test::NonRegularFile> {};

// `convert --output /dev/null` run as root must not replace the device with a file.
TEST_P(NonRegularOutputs, AreRefusedWithNothingWritten) {
    const test::NonRegularFile& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    test::TempFolder folder;
    const fs::path output = folder.path() / "out";
    c.make(output);
    const fs::file_type kind = fs::symlink_status(output).type();
    const auto before = test::FileNames(folder.path());
    const test::ProcessResult r =
        velto({"convert", sample("example.xml").string(), "--output", output.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "error: Cannot save the file \"" + output.string() + "\": " + c.reason + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(fs::symlink_status(output).type(), kind);
    EXPECT_EQ(test::FileNames(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonRegularOutputs, ::testing::ValuesIn(test::kNonRegularFiles),
                         test::NameFromLabel());

TEST(SafeSaveProgram, ConvertFollowsALinkAndKeepsIt) {
    test::TempFolder folder;
    fs::create_directory(folder.path() / "real");
    const fs::path real = folder.write("real/c.xml", test::ReadFile(sample("v1_legacy.xml")));
    const fs::path link = folder.path() / "link.xml";
    fs::create_symlink("real/c.xml", link);
    const test::ProcessResult r = velto({"convert", link.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/c.xml");
    EXPECT_TRUE(test::ReadFile(real).find("Version=\"3\"") != std::string::npos);
    // The backup and the writers' lock file sit beside the file the link leads to.
    EXPECT_EQ(test::FileNames(folder.path() / "real"),
              (std::set<std::string>{".c.xml.lock", "c.xml", "c.xml.bak"}));
    EXPECT_EQ(test::FileNames(folder.path()), (std::set<std::string>{"link.xml", "real"}));
}

// A second convert has nothing to do: it must not replace the backup, the only copy of the
// original, with the converted file.
TEST(SafeSaveProgram, SecondConvertLeavesFileTimeAndBackup) {
    test::TempFolder folder;
    const fs::path file = folder.write("c.xml", test::ReadFile(sample("v1_legacy.xml")));
    ASSERT_EQ(velto({"convert", file.string()}).exitCode, 0);
    const fs::path backup = file.string() + ".bak";
    const auto hourAgo = [](const fs::path& p) {
        fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
        return fs::last_write_time(p);
    };
    const auto fileTime = hourAgo(file);
    const auto backupTime = hourAgo(backup);
    const std::string converted = test::ReadFile(file);

    const test::ProcessResult again = velto({"convert", file.string()});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "Nothing to change in \"" + file.string() + "\"; nothing written\n");
    EXPECT_EQ(test::ReadFile(file), converted);
    EXPECT_EQ(fs::last_write_time(file), fileTime);
    EXPECT_EQ(test::ReadFile(backup), test::ReadFile(sample("v1_legacy.xml")));
    EXPECT_EQ(fs::last_write_time(backup), backupTime);
}

// A key file whose legacy pass phrase is not the one the file was written with: the legacy
// values decode to noise without an error. Saving them would encrypt the noise for good.
TEST(SafeSaveProgram, LegacyValuesOfAWrongPassPhraseAreNotSavedUnlessForced) {
    test::TempFolder folder;
    std::string keys = test::ReadFile(test::TestKeyFile());
    const std::size_t line = keys.find("legacy_pass_phrase");
    keys.replace(line, keys.find('\n', line) - line, "legacy_pass_phrase = " + std::string(55, 'x'));
    const fs::path wrongKeys = folder.write("wrong-keys.conf", keys);
    fs::permissions(wrongKeys, fs::perms::owner_read | fs::perms::owner_write); // no access warning
    const fs::path file = folder.write("c.xml", test::ReadFile(sample("v1_legacy.xml")));

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"convert", file.string()},
          std::vector<std::string>{"set", file.string(), "connectionSettings.port", "1"}}) {
        const test::ProcessResult refused = velto(command, {}, wrongKeys.string());
        EXPECT_EQ(refused.exitCode, 1) << command[0];
        EXPECT_TRUE(refused.err.starts_with("error: The values of connectionSettings.sslKeyPassword, "))
            << refused.err;
        EXPECT_TRUE(refused.err.ends_with(
            "decode to unreadable text (control characters) from a file below version 3; the legacy pass "
            "phrase of the key file probably doesn't match this file. Nothing was saved; give --force to "
            "save "
            "them as they are\n"))
            << refused.err;
        EXPECT_EQ(test::ReadFile(file), test::ReadFile(sample("v1_legacy.xml")));
        EXPECT_EQ(test::FileNames(folder.path()),
                  (std::set<std::string>{".c.xml.lock", "c.xml", "wrong-keys.conf"}));
    }
    const test::ProcessResult forced = velto({"convert", file.string(), "--force"}, {}, wrongKeys.string());
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // With the right pass phrase the same file converts without --force.
    fs::copy_file(sample("v1_legacy.xml"), file, fs::copy_options::overwrite_existing);
    // The copy takes the shared sample's mode, which no one may write: a save would ask for --force.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(velto({"convert", file.string()}).exitCode, 0);
}

TEST(SafeSaveProgram, ShowWithoutAKeyFileShowsPlainValuesAndNull) {
    const test::ProcessResult r = velto({"show", sample("example.xml").string()}, {}, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "note: no key file found, so the protected values (sslKeyPassword, userName, password) are "
              "shown as null\n");
    auto expected = nlohmann::json::parse(test::ReadFile(sample("example.json")));
    expected["connectionSettings"]["sslKeyPassword"] = nullptr;
    for (auto& entry : expected["dbConnections"]) {
        entry["userName"] = entry["password"] = nullptr;
    }
    EXPECT_EQ(nlohmann::json::parse(r.out), expected);

    const test::ProcessResult secrets =
        velto({"show", sample("example.xml").string(), "--show-secrets"}, {}, "");
    EXPECT_EQ(secrets.exitCode, 1);
    EXPECT_TRUE(secrets.err.starts_with("error: No key file found")) << secrets.err;
    EXPECT_EQ(secrets.out, "");
}

struct LoadFailure {
    const char* label;
    const char* name; // made in the folder by the case
    std::string content;
    std::string err; // "@" stands for the path
};

void PrintTo(const LoadFailure& c, std::ostream* os) {
    *os << c.label;
}

class LoadFailures : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(LoadFailures, NameTheFileAndWhere) {
    const LoadFailure& c = GetParam();
    test::TempFolder folder;
    const fs::path path = folder.path() / c.name;
    if (c.content == "<folder>") {
        fs::create_directory(path);
    } else {
        folder.write(c.name, c.content);
    }
    std::string err = c.err;
    err.replace(err.find('@'), 1, path.string());
    for (const char* command : {"show", "convert"}) {
        const test::ProcessResult r = velto({command, path.string()});
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_EQ(r.err, "error: " + err + "\n") << command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadFailures,
    ::testing::Values(
        LoadFailure{"folder", "dir.xml", "<folder>", "\"@\" is a folder, not a configuration file"},
        LoadFailure{"empty file", "empty.xml", "", "\"@\" is empty (No document element found)"},
        LoadFailure{
            "tags mismatch", "bad.xml",
            "<?xml version=\"1.0\"?>\n<RestServerConfiguration>\n  <a></b>\n</RestServerConfiguration>\n",
            "\"@\", line 3, column 8: Start-end tags mismatch"}),
    test::NameFromLabel());

TEST(EncryptValue, RefusesEmptyInputUnlessAllowed) {
    const test::ProcessResult refused = velto({"encrypt-value"}, "\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err,
              "error: No value given: stdin is empty (give --allow-empty to use an empty value)\n");
    const test::ProcessResult allowed = velto({"encrypt-value", "--allow-empty"}, "");
    ASSERT_EQ(allowed.exitCode, 0) << allowed.err;
    // Two salts and nothing between them: 24 bytes, 32 Base64 characters.
    EXPECT_EQ(allowed.out.size(), 33u);
    EXPECT_EQ(velto({"decrypt-value"}, allowed.out).out, "\n");
}

// Everything the program writes to its terminal until `until` appears; empty when it never does.
std::string readUntil(int fd, const std::string& until, std::string& seen) {
    char buffer[512];
    while (seen.find(until) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        // Generous: only a program that never prompts ends the wait.
        if (::poll(&p, 1, 20000) <= 0) {
            return {};
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            return {};
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen;
}

struct TerminalRun {
    int exitCode = -1;
    std::string screen; // everything shown on the terminal
};

// Runs encrypt-value on a pseudo-terminal and types the answers at its prompts.
TerminalRun encryptOnTerminal(const std::vector<std::string>& answers) {
    const std::string exe = VELTO_CONFIG_EXE;
    const std::string keys = test::TestKeyFile().string();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        const char* argv[] = {exe.c_str(), "encrypt-value", "--keys", keys.c_str(), nullptr};
        ::execv(exe.c_str(), const_cast<char* const*>(argv));
        ::_exit(127);
    }
    TerminalRun run;
    const char* prompts[] = {"Value to encrypt: ", "Again: "};
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (readUntil(master, prompts[i], run.screen).empty()) {
            break;
        }
        const std::string line = answers[i] + "\n";
        (void)!::write(master, line.data(), line.size());
    }
    char buffer[512];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
        run.screen.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// On a terminal the value is asked for twice, like passwd, and never echoed.
TEST(EncryptValue, OnATerminalAsksTwiceWithoutEcho) {
    const std::string expected = velto({"encrypt-value"}, "Tajna-77\n").out;
    ASSERT_FALSE(expected.empty());
    const TerminalRun same = encryptOnTerminal({"Tajna-77", "Tajna-77"});
    EXPECT_EQ(same.exitCode, 0) << same.screen;
    EXPECT_NE(same.screen.find("Value to encrypt: "), std::string::npos) << same.screen;
    EXPECT_NE(same.screen.find("Again: "), std::string::npos) << same.screen;
    EXPECT_EQ(same.screen.find("Tajna"), std::string::npos) << same.screen;
    EXPECT_NE(same.screen.find(expected.substr(0, expected.size() - 1)), std::string::npos) << same.screen;

    const TerminalRun differ = encryptOnTerminal({"Tajna-77", "Tajna-78"});
    EXPECT_EQ(differ.exitCode, 1);
    EXPECT_NE(differ.screen.find("error: The two values differ; nothing was changed"), std::string::npos)
        << differ.screen;
    EXPECT_EQ(differ.screen.find("Tajna"), std::string::npos) << differ.screen;
}

} // namespace
} // namespace velto
