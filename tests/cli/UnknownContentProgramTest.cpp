// Through the built program: an edit writes back what the file holds beyond the model, and a
// client mode that the load had to correct is reported as a change of its own.
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace velto {
namespace {

namespace fs = std::filesystem;

fs::path sample(const std::string& name) {
    return test::SharedTestData() / "config" / name;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << what;
        return text;
    }
    return text.replace(at, what.size(), with);
}

// "@file" in an argument or an expected text stands for the file.
std::string withFile(std::string text, const fs::path& file) {
    for (std::size_t at; (at = text.find("@file")) != std::string::npos;) {
        text.replace(at, 5, file.string());
    }
    return text;
}

test::ProcessResult run(const fs::path& file, std::vector<std::string> args, const std::string& input = {}) {
    for (std::string& a : args) {
        a = withFile(a, file);
    }
    args.insert(args.end(), {"--keys", test::TestKeyFile().string()});
    return test::RunProcess(VELTO_CONFIG_EXE, args, input, {{"VELTO_KEYS_FILE", ""}});
}

// The shared example with a comment before the root, an element of a newer service and an
// attribute the model doesn't know: a set of one port changes the port and nothing else.
TEST(UnknownContentProgram, SetOfAPortKeepsCommentsUnknownElementsAndAttributes) {
    std::string file = test::ReadFile(sample("example.xml"));
    file = replaced(file, "<RestServerConfiguration", "<!-- managed by ops -->\n<RestServerConfiguration");
    file = replaced(file, "    <host>SRV01</host>\n",
                    "    <host>SRV01</host>\n    <MaxThreads>64</MaxThreads>\n");
    file = replaced(file, "name=\"Archive\"", "name=\"Archive\" region=\"eu\"");
    test::TempFolder folder;
    const fs::path path = folder.write("RestServerConfig.xml", file);

    const test::ProcessResult r = run(path, {"set", "@file", "connectionSettings.port", "9443"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, withFile("connectionSettings.port: 8888 -> 9443\nWrote \"@file\" (1 change)\n", path));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::ReadFile(path), replaced(file, "<PortNo>8888</PortNo>", "<PortNo>9443</PortNo>"));
}

struct CorrectionCase {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string out; // exact
    bool written;    // else the file is left as it was
};

void PrintTo(const CorrectionCase& c, std::ostream* os) {
    *os << c.label;
}

class CorrectedClientMode : public ::testing::TestWithParam<CorrectionCase> {};

const std::string kCorrection = "dbConnections[1].clientMode: 5 -> 0 (not a valid mode)\n";

// The sample's entry 1 holds the client mode 5, which the load reads as 0.
TEST_P(CorrectedClientMode, IsReportedAndCountedAsAChange) {
    const CorrectionCase& c = GetParam();
    test::TempFolder folder;
    const std::string original = test::ReadFile(sample("clientmode_5.xml"));
    const fs::path path = folder.write("RestServerConfig.xml", original);
    const test::ProcessResult r = run(path, c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, withFile(c.out, path));
    EXPECT_EQ(r.err, "");
    if (!c.written) {
        EXPECT_EQ(test::ReadFile(path), original);
        return;
    }
    const std::string saved = test::ReadFile(path);
    EXPECT_EQ(saved.find("<clientMode>5</clientMode>"), std::string::npos) << saved;
    // The correction is in the file now: a second run has nothing to say about it.
    const test::ProcessResult again = run(path, {"convert", "@file"});
    EXPECT_EQ(again.out, withFile("Nothing to change in \"@file\"; nothing written\n", path));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CorrectedClientMode,
    ::testing::Values(
        CorrectionCase{"set of another field",
                       {"set", "@file", "connectionSettings.port", "9443"},
                       "",
                       0,
                       kCorrection + "connectionSettings.port: 0 -> 9443\nWrote \"@file\" (2 changes)\n",
                       true},
        // The field holds 0 already, as the load read it: the correction is the only change.
        CorrectionCase{"set of the corrected field to the value read",
                       {"set", "@file", "dbConnections[1].clientMode", "0"},
                       "",
                       0,
                       kCorrection + "Wrote \"@file\" (1 change)\n",
                       true},
        CorrectionCase{"set of the corrected field to another value",
                       {"set", "@file", "dbConnections[1].clientMode", "1"},
                       "",
                       0,
                       kCorrection + "dbConnections[1].clientMode: 0 -> 1\nWrote \"@file\" (2 changes)\n",
                       true},
        CorrectionCase{"remove-entry of another entry",
                       {"remove-entry", "@file", "2"},
                       "",
                       0,
                       kCorrection + "dbConnections[2]: removed \"ok\"\nWrote \"@file\" (2 changes)\n",
                       true},
        CorrectionCase{"apply of an empty document",
                       {"apply", "@file", "-"},
                       "{}",
                       0,
                       kCorrection + "Wrote \"@file\" (1 change)\n",
                       true},
        CorrectionCase{"apply --check",
                       {"apply", "@file", "-", "--check"},
                       "{}",
                       3,
                       kCorrection + "\"@file\" would change (1 change); nothing written\n",
                       false},
        CorrectionCase{"convert of a file whose only change is the correction",
                       {"convert", "@file"},
                       "",
                       0,
                       kCorrection + "Wrote \"@file\": version 3, 2 entries\n",
                       true}),
    test::NameFromLabel());

} // namespace
} // namespace velto
