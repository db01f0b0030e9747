/*
 * Follows the editor's start from its command line to its first window. The parser is called
 * directly with argument lists, the window is given its file before it is shown, and the key file
 * warning goes to dialogs that record it. The last tests run the built program and check its exit
 * code and output streams. Installed keys belong to the whole process, so the tests that replace
 * them put the test keys back afterwards.
 */
#include "app/EditorStartup.h"
#include "MainFormFixture.h"
#include "app/KeyFileText.h"
#include "protection/KeyStore.h"
#include "support/RunProcess.h"
#include "support/TestFiles.h"
#include "support/TestKeys.h"
#include "support/TestNames.h"

#include <QFileInfo>

namespace velto::test {
namespace {

using TAction = TEditorCommandLine::TAction;

// What one argument list must parse to. An empty `file` or `error` means that the parser must
// leave it empty, not that it goes unchecked.
struct CommandLineCase {
    const char* name;
    QStringList arguments; // after the program's name
    TAction action;
    QString file; // relative names are made absolute against the working folder
    QString error;
};

// Failures then name the case instead of dumping the struct's bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

class EditorCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(EditorCommandLine, Parses) {
    const CommandLineCase& c = GetParam();
    // The program's name goes first, as in a real argument list; without it the first argument
    // would be taken for the name.
    const TEditorCommandLine parsed =
        ParseEditorCommandLine(QStringList{QStringLiteral("velto-config-editor")} + c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.file, c.file.isEmpty() ? QString() : QFileInfo(c.file).absoluteFilePath());
    EXPECT_EQ(parsed.error, c.error);
}

// After "--" the text "--help" is a file name. A request for help wins over an unknown option
// before it, and one for the version drops the file given with it. Wrong input reports an error
// and no file, even where a file was named, as with "--bogus rest.xml".
INSTANTIATE_TEST_SUITE_P(
    Table, EditorCommandLine,
    testing::Values(
        CommandLineCase{"Nothing", {}, TAction::Run, {}, {}},
        CommandLineCase{"RelativeFile", {"conf/rest.xml"}, TAction::Run, "conf/rest.xml", {}},
        CommandLineCase{"AbsoluteFile",
                        {"/srv/velto/RestServerConfig.xml"},
                        TAction::Run,
                        "/srv/velto/RestServerConfig.xml",
                        {}},
        CommandLineCase{"FileNamedLikeAnOption", {"--", "--help"}, TAction::Run, "--help", {}},
        CommandLineCase{"Help", {"--help"}, TAction::ShowHelp, {}, {}},
        CommandLineCase{"ShortHelp", {"-h"}, TAction::ShowHelp, {}, {}},
        CommandLineCase{"Version", {"rest.xml", "--version"}, TAction::ShowVersion, {}, {}},
        CommandLineCase{"ShortVersion", {"-v"}, TAction::ShowVersion, {}, {}},
        // Qt's own options are still in the list when help is looked for first.
        CommandLineCase{"HelpAmongUnknownOptions", {"-platform", "xcb", "--help"}, TAction::ShowHelp, {}, {}},
        // Read as bundles of single letters, these would hold -v and -h.
        CommandLineCase{"QtOptionsAreNeitherHelpNorVersion",
                        {"-reverse", "-stylesheet", "dark.qss"},
                        TAction::UsageError,
                        {},
                        "Unknown options: reverse, stylesheet."},
        CommandLineCase{
            "UnknownOption", {"--bogus", "rest.xml"}, TAction::UsageError, {}, "Unknown option 'bogus'."},
        CommandLineCase{
            "TwoFiles", {"a.xml", "b.xml"}, TAction::UsageError, {}, "Only one FILE can be opened, got 2"}),
    test::NameFromLabel());

// Builds the window itself, because the start file has to be set between construction and show().
class EditorStartFile : public MainFormTest {
protected:
    void startWith(const QString& file) {
        form = std::make_unique<TfrmMain>(dialogs, config, dir.path());
        form->setStartFile(file);
        form->show();
    }
    // A second folder, so that the given file does not lie in the one the window is constructed
    // with.
    QtTempFolder elsewhere;
};

// Both files exist, so the names in the list tell which was opened: "five" and "ok" come from the
// copied one.
TEST_F(EditorStartFile, OpensTheGivenFileInsteadOfTheDefault) {
    useSample("example.xml");
    const QString given = QDir(elsewhere.path()).filePath(QStringLiteral("given.xml"));
    ASSERT_TRUE(QFile::copy(
        QString::fromStdString((SharedTestData() / "config" / "clientmode_5.xml").string()), given));
    startWith(given);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(text("edtFilePath"), QDir::toNativeSeparators(given));
    EXPECT_EQ(items("cbConfiguration"), (QStringList{"five", "ok"}));
}

// The sample is there to be opened, yet the window must not fall back on it. It keeps the given
// path and an empty list after one message, and starting does not create the file.
TEST_F(EditorStartFile, MissingFileStartsEmptyOnItsPath) {
    useSample("example.xml");
    const QString given = QDir(elsewhere.path()).filePath(QStringLiteral("new.xml"));
    startWith(given);
    EXPECT_EQ(dialogs.messages(),
              (std::vector<DialogCall>{message(QStringLiteral("Не е зареден конфигурационнен файл!"),
                                               QStringLiteral("Инициализация"), 64)}));
    EXPECT_EQ(text("edtFilePath"), QDir::toNativeSeparators(given));
    EXPECT_EQ(combo("cbConfiguration")->count(), 0);
    EXPECT_FALSE(QFileInfo::exists(given));
}

class KeyFileNotice : public testing::Test {
protected:
    // The tests install keys from a file in a temporary folder; this restores the usual ones for
    // whatever runs next in the process.
    void TearDown() override { InstallTestKeys(); }
    TempFolder dir;
    TFakeDialogs dialogs;
};

TEST_F(KeyFileNotice, WarnsAboutAFileOthersCanRead) {
    const auto keys = dir.path() / "velto-keys.conf";
    // A copy, since the test changes who may read it.
    std::filesystem::copy_file(TestKeyFile(), keys);
    KeepPrivate(keys);
    ASSERT_TRUE(InstallKeysFromFile(keys));
    ShowKeyFileWarning(dialogs);
    EXPECT_TRUE(dialogs.calls.empty());

    // The keys are installed again after the access changes, before the warning is asked for a
    // second time. The private file left no calls behind, so the comparison below also proves that
    // the readable one gives exactly one box.
    LetOthersRead(keys);
    ASSERT_TRUE(InstallKeysFromFile(keys));
    ShowKeyFileWarning(dialogs);
    const QString expected = KeyFileWarningText(*KeyFileAccessWarning(keys));
    EXPECT_EQ(dialogs.calls,
              (std::vector<DialogCall>{message(expected, QStringLiteral("Инициализация"), 48)}));
}

// The built editor answers --help and --version without a display: over ssh, in a package check.
TEST(EditorProgram, HelpAndVersionNeedNoDisplay) {
    // Qt ends a GUI program that finds no display, so these runs pass only if the options are
    // answered before the application object needs one.
    const std::map<std::string, std::string> noDisplay{
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    const auto version = RunProcess(VELTO_EDITOR_EXE, {"--version"}, {}, noDisplay);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, std::string("velto-config-editor ") + VELTO_VERSION + "\n");
    const auto help = RunProcess(VELTO_EDITOR_EXE, {"-h"}, {}, noDisplay);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out, EditorHelpText().toStdString());
}

// The message goes to the error stream and the output stays empty, so a script reading the output
// gets nothing false. The text is searched for, not compared whole, which lets other lines stand
// around it.
TEST(EditorProgram, WrongCommandLineExitsWithTwo) {
    const auto r = RunProcess(VELTO_EDITOR_EXE, {"a.xml", "b.xml"}, {}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("velto-config-editor: Only one FILE can be opened, got 2\n"
                         "Try 'velto-config-editor --help'.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

} // namespace
} // namespace velto::test
