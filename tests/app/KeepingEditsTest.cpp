// Nothing typed into the window or held by a file is lost without a question.
#include "MainFormFixture.h"
#include "WindowMessages.h"

#include "protection/KeyFile.h"
#include "protection/KeyStore.h"
#include "support/TestNames.h"

#include <QCheckBox>
#include <QDateTime>

#include <algorithm>

namespace velto::test {
namespace {

// The tests compare these lists whole, so the order of the filters counts too.
const QStringList kCertificateFilters = {"Сертификати и ключове (*.pem *.crt *.cer *.key)",
                                         "Всички файлове (*)"};
const QStringList kLogFilters = {"Журнални файлове (*.log)", "Всички файлове (*)"};

// Not well-formed: the root is never closed.
const QByteArray kBroken = R"(<?xml version="1.0" encoding="UTF-8"?>
<RestServerConfiguration Version="3">
  <DbConnections>
    <DbConnectionSettings ID="1" name="Main"><DatabaseID>1</DatabaseID></DbConnectionSettings>
)";

// Two entries load before the third fails on its ID.
const QByteArray kFailsOnTheThirdEntry = R"(<?xml version="1.0" encoding="UTF-8"?>
<RestServerConfiguration Version="3">
  <ConnectionSettings><host>H</host></ConnectionSettings>
  <DbConnections>
    <DbConnectionSettings ID="1" name="One"><DatabaseID>1</DatabaseID></DbConnectionSettings>
    <DbConnectionSettings ID="2" name="Two"><DatabaseID>2</DatabaseID></DbConnectionSettings>
    <DbConnectionSettings ID="x" name="Bad"><DatabaseID>3</DatabaseID></DbConnectionSettings>
  </DbConnections>
</RestServerConfiguration>
)";

// Well-formed and with a server part, but a file without entries is still refused as a load. It
// names neither AuthMode nor EventLogLevel, so the form has to choose both itself.
const QByteArray kNoEntries = R"(<?xml version="1.0" encoding="UTF-8"?>
<RestServerConfiguration Version="3">
  <ConnectionSettings><host>EMPTY-HOST</host><PortNo>9000</PortNo></ConnectionSettings>
  <DbConnections></DbConnections>
</RestServerConfiguration>
)";

// A sample that cannot be opened gives an empty array and no error of its own, so a missing sample
// shows up only through a later check.
QByteArray sampleBytes(const char* name) {
    QFile file(QString::fromStdString((SharedTestData() / "config" / name).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class KeepingEditsTest : public MainFormTest {
protected:
    // An entry and the mandatory server boxes, so that a save from an empty form completes.
    void addEntryAndFillServer(const char* id = "4", const char* name = "Нова") {
        // The queued answers are taken in order: the ID first, then the name. They have to be in
        // place before the click, because both are asked for during it.
        dialogs.inputs = {QString::fromUtf8(id), QString::fromUtf8(name)};
        click("btnAddConfigId");
        // An entry the checks before a save accept.
        type("edtDatabaseID", "12");
        type("edtUsername", "потребител");
        type("edtPassword", "парола");
        type("edtHost", "host");
        type("edtCommandPort", "5100");
        type("edtFilePort", "5101");
        type("edtPortNo", "8080");
    }
    // Changes the file on disk behind the window's back.
    void changeOnDisk(const char* how) const {
        const QString path = defaultPath();
        QFile file(path);
        // Read before the file is written, so that keepTime can put the old time back and leave
        // size or content as the one difference.
        const QDateTime modified = QFileInfo(path).lastModified();
        const auto keepTime = [&] {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
            file.close();
        };
        const QByteArray bytes = fileBytes();
        if (std::string_view(how) == "Touched") {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Moves the time an hour on and leaves the bytes alone, so the time by itself must be
            // enough to raise the question.
            ASSERT_TRUE(file.setFileTime(modified.addSecs(3600), QFileDevice::FileModificationTime));
        } else if (std::string_view(how) == "SameSizeOtherContent") {
            // SRV01 and SRV02 are equally long, so with the time put back neither size nor time
            // gives the change away; the window has to compare the content.
            QByteArray other = bytes;
            other.replace("SRV01", "SRV02");
            writeBytes(path, other);
            keepTime();
        } else if (std::string_view(how) == "Grew") {
            // One byte more with the old time: the size differs, the date does not.
            writeBytes(path, bytes + "\n");
            keepTime();
        } else {
            // A misspelt name would otherwise leave the file as it was and let a test pass or fail
            // for the wrong reason.
            FAIL() << how;
        }
    }
};

// ---- Mend: file pickers ----

struct PickerCase {
    // The kind is the dialog the button must open: the certificate and key boxes ask for an
    // existing file, the log box just for a file name.
    const char* name;
    const char* button;
    const char* box;
    const char* kind;
    const char* caption;
    QStringList filters;
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class FilePickerTest : public KeepingEditsTest, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(FilePickerTest, CancelKeepsTheBoxAPickFillsItAndCounts) {
    const auto& c = GetParam();
    // The example with every file box in a folder that exists.
    ASSERT_TRUE(QDir(dir.path()).mkdir("certs"));
    QByteArray xml = sampleBytes("example.xml");
    // Both sample folders are pointed at the one certs folder, so the same starting folder is
    // right for the log box as well as for the certificate boxes.
    const QByteArray certs = pathIn("certs").toUtf8() + '/';
    xml.replace("C:\\Certs\\", certs).replace("C:\\Logs\\", certs);
    useXml(xml);
    start();
    const QString held = text(c.box);
    ASSERT_TRUE(held.startsWith(pathIn("certs"))) << held.toStdString();

    // An empty pick stands for Cancel. The box and the changed flag must stay as they are, so that
    // looking into a picker does not make the exit question appear.
    dialogs.picks = {std::nullopt};
    click(c.button);
    EXPECT_EQ(text(c.box), held) << "cancel keeps the box";
    EXPECT_FALSE(form->changed());
    ASSERT_EQ(dialogs.calls.size(), 1u);
    const DialogCall expected = {QString::fromUtf8(c.kind), pathIn("certs"), QString::fromUtf8(c.caption), 0};
    EXPECT_EQ(dialogs.calls[0], expected) << "starts in the folder of the box's value";
    EXPECT_EQ(dialogs.filters.at(0), c.filters);

    // A pick fills the box and counts as an edit, even one that gives the same text.
    dialogs.picks = {held};
    click(c.button);
    EXPECT_EQ(text(c.box), held);
    EXPECT_TRUE(form->changed());
    EXPECT_TRUE(saveEnabled());

    // Without a usable folder in the box the picker starts where the last file was picked.
    edit(c.box)->setText(QStringLiteral("nowhere/at/all/file.pem"));
    dialogs.picks = {pathIn("certs/new.pem")};
    click(c.button);
    // The last pick was the held value, a file in certs, so certs is where this picker must start.
    EXPECT_EQ(dialogs.calls.back().text, pathIn("certs"));
    EXPECT_EQ(text(c.box), pathIn("certs/new.pem"));
    click("btnSave");
    const auto saved = reread();
    const auto& server = saved->ServerConnectionSettings();
    // Maps the box to the setting it is saved as. The last branch takes whatever remains, which
    // for these cases is edtSysLogFile; a new box needs its own branch here.
    const std::string savedValue = std::string_view(c.box) == "edtRootCert"   ? server.RootCertFile()
                                   : std::string_view(c.box) == "edtCertFile" ? server.CertFile()
                                   : std::string_view(c.box) == "edtKeyFile"  ? server.KeyFile()
                                                                              : server.SysLogFile();
    EXPECT_EQ(savedValue, pathIn("certs/new.pem").toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilePickerTest,
    ::testing::Values(PickerCase{"RootCert", "btnOpenRootCert", "edtRootCert", "openExistingFile",
                                 "Избор на RootCert файл", kCertificateFilters},
                      PickerCase{"CertFile", "btnOpenCertFile", "edtCertFile", "openExistingFile",
                                 "Избор на Cert файл", kCertificateFilters},
                      PickerCase{"KeyFile", "btnOpenKeyFile", "edtKeyFile", "openExistingFile",
                                 "Избор на Key файл", kCertificateFilters},
                      PickerCase{"LogFile", "btnOpenLogFile", "edtSysLogFile", "chooseFileName",
                                 "Избор на системен журнален файл", kLogFilters}),
    test::NameFromLabel());

// ---- Where the file dialogs start ----

struct StartCase {
    const char* name;
    const char* boxValue;   // in the test's folder; empty: none
    const char* pickBefore; // a file picked for the log box first; empty: none
    bool pickedFolderGone;  // that file's folder removed since
    const char* startsIn;   // in the test's folder
};

class StartFolderTest : public KeepingEditsTest, public ::testing::WithParamInterface<StartCase> {
protected:
    // The example, loaded from a folder of its own that is neither the editor's nor the process's.
    void startInConf() {
        ASSERT_TRUE(QDir(dir.path()).mkpath("conf"));
        QFile::copy(QString::fromStdString((SharedTestData() / "config" / "example.xml").string()),
                    pathIn("conf/config.xml"));
        // QFile::copy carries the permissions over, so the copy of a read-only sample would be
        // read-only as well; the owner gets write access back.
        QFile::setPermissions(pathIn("conf/config.xml"), QFile::ReadOwner | QFile::WriteOwner);
        // Built here instead of through start(), because the form gets dir.path() as its folder
        // while the file it loads lies in conf. A picker that opens in conf must therefore have
        // taken that from the loaded file.
        form = std::make_unique<TfrmMain>(dialogs, config, dir.path());
        form->setStartFile(pathIn("conf/config.xml"));
        form->show();
        ASSERT_TRUE(dialogs.calls.empty());
    }
};

TEST_P(StartFolderTest, APickerStartsAtTheBoxThenTheLastPickThenTheConfiguration) {
    const auto& c = GetParam();
    // Only the folders are made, not the files the cases name in them: a folder that exists is
    // enough for a picker to start there.
    for (const char* folder : {"certs", "logs"}) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
    }
    startInConf();
    // The pick goes through the log button while the picker under test is the key one, so the last
    // folder has to be shared between the boxes.
    if (*c.pickBefore) {
        dialogs.picks = {pathIn(c.pickBefore)};
        click("btnOpenLogFile");
        ASSERT_EQ(text("edtSysLogFile"), pathIn(c.pickBefore));
    }
    if (c.pickedFolderGone) {
        // Removed after the pick, so the editor remembers a folder that is no longer there and has
        // to check it before using it.
        ASSERT_TRUE(QDir(pathIn("logs")).removeRecursively());
    }
    // An empty value has to leave the box empty rather than go through pathIn, which is for names
    // inside the test's folder.
    edit("edtKeyFile")->setText(*c.boxValue ? pathIn(c.boxValue) : QString());
    dialogs.picks = {std::nullopt};
    click("btnOpenKeyFile");
    EXPECT_EQ(dialogs.calls.back().kind, "openExistingFile");
    EXPECT_EQ(dialogs.calls.back().text, pathIn(c.startsIn));
}

// LastPick, for one: the box names missing/key.pem, whose folder was never made, so it is passed
// over and the picker opens in logs, where the log file was picked. In LastPickGone that folder is
// gone too and conf is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartFolderTest,
    ::testing::Values(StartCase{"BoxFolder", "certs/key.pem", "logs/rest.log", false, "certs"},
                      StartCase{"BoxIsAFolder", "certs", "", false, "certs"},
                      StartCase{"LastPick", "missing/key.pem", "logs/rest.log", false, "logs"},
                      StartCase{"EmptyBoxLastPick", "", "logs/rest.log", false, "logs"},
                      StartCase{"Configuration", "", "", false, "conf"},
                      StartCase{"LastPickGone", "", "logs/rest.log", true, "conf"}),
    test::NameFromLabel());

TEST_F(StartFolderTest, OpenStartsWhereTheConfigurationIsAndOffersXmlFirst) {
    startInConf();
    ASSERT_TRUE(QDir(dir.path()).mkpath("other"));
    QFile::copy(pathIn("conf/config.xml"), pathIn("other/second.xml"));
    // Three answers for three clicks: a file that loads, one that does not exist, and Cancel. The
    // last click is there to show where the dialog starts after the failure.
    dialogs.files = {pathIn("other/second.xml"), pathIn("conf/missing.xml"), std::nullopt};
    click("btnOpenConfigFile");
    ASSERT_EQ(text("edtFilePath"), pathIn("other/second.xml"));
    click("btnOpenConfigFile"); // a file that isn't there: the load fails
    EXPECT_EQ(dialogs.messages(), std::vector<DialogCall>{notLoaded("Файлът не съществува.")});
    click("btnOpenConfigFile");
    std::vector<QString> started;
    // The calls also hold the message about the failed load, so the file dialogs are picked out by
    // kind; their text is the folder they started in.
    for (const DialogCall& call : dialogs.calls) {
        if (call.kind == "openFile") {
            started.push_back(call.text);
        }
    }
    // The file loaded; the one loaded next; after a failed load, the folder of the path given.
    EXPECT_EQ(started, (std::vector<QString>{pathIn("conf"), pathIn("other"), pathIn("conf")}));
    ASSERT_EQ(dialogs.filters.size(), 3u);
    for (const QStringList& offered : dialogs.filters) {
        EXPECT_EQ(offered, (QStringList{"Конфигурационни файлове (*.xml)", "Всички файлове (*)"}));
    }
}

// ---- Mend: typing counts ----

struct TypedCase {
    const char* box;
    bool click; // a click into the box, without typing
};

class TypingCountsTest : public KeepingEditsTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypingCountsTest, TypingOrClickingIntoTheBoxEnablesSaving) {
    const auto& c = GetParam();
    useSample("example.xml");
    start();
    ASSERT_FALSE(saveEnabled());
    if (c.click) {
        // The click alone marks the form as changed, even though the text stays the same; Exit
        // then asks just as it does after typing.
        QTest::mouseClick(edit(c.box), Qt::LeftButton);
    } else {
        type(c.box, "x");
    }
    EXPECT_TRUE(form->changed());
    EXPECT_TRUE(saveEnabled());
    dialogs.answers = {kAnswerCancel};
    click("btnExit");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kExitBox}) << "Изход asks";
}

// edtRootCert and edtKeyPassword appear twice, so the test name needs the Clicked or Typed ending
// to stay unique.
INSTANTIATE_TEST_SUITE_P(Cases, TypingCountsTest,
                         ::testing::Values(TypedCase{"edtRootCert", false}, TypedCase{"edtCertFile", false},
                                           TypedCase{"edtKeyFile", false}, TypedCase{"edtKeyPassword", false},
                                           TypedCase{"edtRootCert", true}, TypedCase{"edtKeyPassword", true}),
                         [](const auto& info) {
                             return std::string(info.param.box) + (info.param.click ? "Clicked" : "Typed");
                         });

// ---- Mend: switching entries keeps edits ----

TEST_F(KeepingEditsTest, SwitchingEntriesKeepsTheirEditsAndASaveWritesThem) {
    useSample("example.xml");
    start();
    // type adds to the end of the box, so rest_user becomes rest_user-едно; retype below replaces
    // the old text.
    type("edtUsername", "-едно");
    type("edtPassword", "-1");
    retype("edtDatabaseID", "11");
    pick("cbClientMode", 1);

    pick("cbConfiguration", 1);
    // The boxes must show the second entry's own values, not those left from the first; otherwise
    // a save would give the second entry the first one's user.
    EXPECT_EQ(text("edtUsername"), "archive");
    EXPECT_EQ(text("edtDatabaseID"), "7");
    EXPECT_EQ(combo("cbClientMode")->currentText(), "Портал");
    type("edtUsername", "-две");
    // The second entry goes the other way, from Портал at index 1 to index 0, so a mode mixed up
    // between the entries would show in the saved file.
    pick("cbClientMode", 0);

    pick("cbConfiguration", 0);
    EXPECT_EQ(text("edtUsername"), "rest_user-едно");
    EXPECT_EQ(text("edtPassword"), "S3cret!-1");
    EXPECT_EQ(text("edtDatabaseID"), "11");
    EXPECT_EQ(combo("cbClientMode")->currentText(), "Портал");
    EXPECT_TRUE(dialogs.calls.empty());

    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedSampleBox});
    const auto saved = reread();
    // GetDbSettings goes by the entry's ID, whereas pick goes by its place in the list: place 0 is
    // ID 1 and place 1 is ID 2.
    const auto& first = saved->GetDbSettings(1);
    EXPECT_EQ(first.UserName(), "rest_user-едно");
    EXPECT_EQ(first.Password(), "S3cret!-1");
    EXPECT_EQ(first.DatabaseID(), 11);
    EXPECT_EQ(first.ClientMode(), TClientMode::etWebPortal);
    const auto& second = saved->GetDbSettings(2);
    EXPECT_EQ(second.UserName(), "archive-две") << "an entry not shown at the save keeps its edits";
    EXPECT_EQ(second.DatabaseID(), 7);
    EXPECT_EQ(second.ClientMode(), TClientMode::etWebModule);
}

TEST_F(KeepingEditsTest, AnEntryThatCannotKeepItsEditsStaysSelected) {
    useSample("example.xml");
    start();
    type("edtUsername", "-едно");
    // An empty database ID is refused, so the switch is undone: the list returns to index 0 and
    // the user name typed before stays in its box.
    erase("edtDatabaseID");
    tryPick("cbConfiguration", 1);
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{refused("Невалиден идентификатор на база!")});
    EXPECT_EQ(combo("cbConfiguration")->currentIndex(), 0);
    EXPECT_EQ(text("edtUsername"), "rest_user-едно");

    // A database ID that is no number: the error box, and the entry stays.
    edit("edtDatabaseID")->setText("12a");
    tryPick("cbConfiguration", 1);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].kind, "error");
    EXPECT_EQ(combo("cbConfiguration")->currentIndex(), 0);
    EXPECT_EQ(text("edtDatabaseID"), "12a");

    // The same check before "+" shows a new entry in place of this one.
    erase("edtDatabaseID");
    click("btnAddConfigId");
    EXPECT_EQ(dialogs.calls.back(), refused("Невалиден идентификатор на база!"));
    // The refusal comes before a new entry is made, so the list still holds the two it started
    // with.
    EXPECT_EQ(items("cbConfiguration"), (QStringList{"Main", "Archive"}));

    // With a valid ID the same click goes through. The edits of the entry left behind are then in
    // the configuration itself, though nothing has been saved to disk.
    retype("edtDatabaseID", "3");
    dialogs.inputs = {QString("5"), QString("Пета")};
    click("btnAddConfigId");
    EXPECT_EQ(combo("cbConfiguration")->currentText(), "Пета");
    EXPECT_EQ(config.GetDbSettings(1).UserName(), "rest_user-едно");
    EXPECT_EQ(config.GetDbSettings(1).DatabaseID(), 3);
}

// ---- Mend: closing asks; Exit -> Yes closes only after a completed save ----

enum class Leave { ExitButton, CloseWindow, OpenAnother };

// One way of leaving with one answer. Without edits there is no question and the form must be left
// at once; edits are written in the Yes cases alone.
struct CloseCase {
    const char* name;
    Leave how;
    bool edited;
    int answer; // 0: no question expected
    bool left;  // the window closed, or the other file is shown
    bool written;
};

class ClosePathTest : public KeepingEditsTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosePathTest, AsksAboutUnsavedEdits) {
    const auto& c = GetParam();
    useSample("example.xml");
    start();
    const QByteArray before = fileBytes();
    const QString other = pathIn("other.xml");
    writeBytes(other, sampleBytes("ids_22_35_13_6.xml"));
    if (c.edited) {
        type("edtUsername", "-кept");
    }
    if (c.answer) {
        dialogs.answers = {c.answer};
    }

    std::vector<DialogCall> expected;
    // The expected calls are built in the order they must happen. For OpenYes that is the file
    // dialog, the question, then the saved message: the other file is chosen before the edits are
    // asked about.
    switch (c.how) {
    case Leave::ExitButton:
        click("btnExit");
        break;
    case Leave::CloseWindow: // the title bar's close button and Alt+F4
        form->close();
        break;
    case Leave::OpenAnother:
        dialogs.files = {other};
        click("btnOpenConfigFile");
        expected.push_back({QStringLiteral("openFile"), dir.path(), {}, 0});
        break;
    }
    if (c.answer) {
        expected.push_back(kExitBox);
    }
    if (c.answer == kAnswerYes) {
        expected.push_back(kSavedSampleBox);
    }
    EXPECT_EQ(dialogs.calls, expected);
    // For another file, having left means that its path is shown; for the other two ways it means
    // the window is hidden.
    const bool left = c.how == Leave::OpenAnother ? text("edtFilePath") == other : !form->isVisible();
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(fileBytes() != before, c.written);
    if (!c.left) {
        EXPECT_EQ(text("edtUsername"), "rest_user-кept") << "the edits stay";
        EXPECT_TRUE(form->changed());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosePathTest,
    ::testing::Values(CloseCase{"ExitYes", Leave::ExitButton, true, kAnswerYes, true, true},
                      CloseCase{"ExitNo", Leave::ExitButton, true, kAnswerNo, true, false},
                      CloseCase{"ExitCancel", Leave::ExitButton, true, kAnswerCancel, false, false},
                      CloseCase{"ExitUnedited", Leave::ExitButton, false, 0, true, false},
                      CloseCase{"CloseYes", Leave::CloseWindow, true, kAnswerYes, true, true},
                      CloseCase{"CloseNo", Leave::CloseWindow, true, kAnswerNo, true, false},
                      CloseCase{"CloseCancel", Leave::CloseWindow, true, kAnswerCancel, false, false},
                      CloseCase{"CloseUnedited", Leave::CloseWindow, false, 0, true, false},
                      CloseCase{"OpenYes", Leave::OpenAnother, true, kAnswerYes, true, true},
                      CloseCase{"OpenNo", Leave::OpenAnother, true, kAnswerNo, true, false},
                      CloseCase{"OpenCancel", Leave::OpenAnother, true, kAnswerCancel, false, false},
                      CloseCase{"OpenUnedited", Leave::OpenAnother, false, 0, true, false}),
    test::NameFromLabel());

TEST_F(KeepingEditsTest, ASecondCloseWhileTheQuestionIsUpWaitsForItsAnswer) {
    useSample("example.xml");
    start();
    type("edtUsername", "-кept");
    dialogs.onMessage = [&] {
        dialogs.onMessage = nullptr;
        form->close(); // Alt+F4 again, say
    };
    // One answer for one question: the close made from inside the first question must return
    // without asking again.
    dialogs.answers = {kAnswerCancel};
    EXPECT_FALSE(form->close());
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kExitBox}) << "asked once";
    EXPECT_TRUE(form->isVisible());
}

// A save that breaks off after Yes to the exit question. The texts are set after a valid edit, so
// each row spoils one thing in an otherwise good form.
struct StayCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> texts; // box, text set in it
    bool noEntrySelected;
    bool changedOnDisk;
    DialogCall after; // what follows the exit question; with a change on disk, the replace question
};

class ExitYesStaysOpenTest : public KeepingEditsTest, public ::testing::WithParamInterface<StayCase> {};

TEST_P(ExitYesStaysOpenTest, WhenTheSaveDoesNotComplete) {
    const auto& c = GetParam();
    useSample("example.xml");
    start();
    type("edtUsername", "-кept");
    for (const auto& [box, value] : c.texts) {
        edit(box)->setText(QString::fromUtf8(value));
    }
    if (c.noEntrySelected) {
        combo("cbConfiguration")->setCurrentIndex(-1);
    }
    if (c.changedOnDisk) {
        changeOnDisk("Touched");
    }
    // Taken after the change on disk, so an equal result means that the save wrote nothing, not
    // that the file was never touched.
    const QByteArray before = fileBytes();
    // No to replacing a file that changed on disk is its Отказ.
    dialogs.answers = {kAnswerYes, c.changedOnDisk ? kChoiceKeep : kAnswerNo};
    click("btnExit");
    // Two calls and no more: the question and the reason. A saved message or a second refusal
    // would be a third.
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0], kExitBox);
    EXPECT_EQ(dialogs.calls[1], c.changedOnDisk ? replaceChanged(defaultPath()) : c.after);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->changed());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(text("edtUsername"), "rest_user-кept");
}

// In FilePort the value 65536 is one above the largest port. The rows with 12a and x get past the
// check for an empty ID and fail in the conversion, so they bring an error box instead of a
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitYesStaysOpenTest,
    ::testing::Values(
        StayCase{
            "NoEntrySelected",
            {},
            true,
            false,
            refused("Невалиден идентификатор на конфигурацията!\rТрябва да е цяло неотрицателно число.")},
        StayCase{
            "DatabaseId", {{"edtDatabaseID", ""}}, false, false, refused("Невалиден идентификатор на база!")},
        StayCase{"Host", {{"edtHost", ""}}, false, false, refused("Невалидено име на машина!")},
        StayCase{"CommandPort", {{"edtCommandPort", ""}}, false, false, refused("Невалиден команден порт!")},
        StayCase{"FilePort", {{"edtFilePort", "65536"}}, false, false, refused("Невалиден файлов порт!")},
        StayCase{"Port", {{"edtPortNo", ""}}, false, false, refused("Невалиден порт за връзка!")},
        StayCase{"ConversionError",
                 {{"edtDatabaseID", "12a"}},
                 false,
                 false,
                 {QStringLiteral("error"), QStringLiteral("'12a' is not a valid integer value"), {}, 0}},
        StayCase{"DatabaseIdNoNumber",
                 {{"edtDatabaseID", "x"}},
                 false,
                 false,
                 {QStringLiteral("error"), QStringLiteral("'x' is not a valid integer value"), {}, 0}},
        StayCase{"ReplaceRefused", {}, false, true, {}}), // the replace question, answered No
    test::NameFromLabel());

// ---- Mend: no silent overwrite of a file that was not loaded ----

struct ReplaceCase {
    const char* name;
    const char* situation; // "FailedLoad", "TypedPath", or how the file changed on disk
    bool replace;          // the answer: Да (Замяна for a file changed on disk), or Не (Отказ)
};

class ReplaceQuestionTest : public KeepingEditsTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceQuestionTest, AsksBeforeReplacingAndWritesOnlyAfterYes) {
    const auto& c = GetParam();
    const std::string_view situation = c.situation;
    QString target = defaultPath();
    DialogCall question;
    if (situation == "FailedLoad") {
        // The load fails and leaves nothing to save, so an entry and the server boxes are filled
        // in first; without them the save would be refused before it reached the question.
        useXml(kBroken);
        start();
        addEntryAndFillServer();
        question = replaceForeign(target);
    } else {
        useSample("example.xml");
        start();
        type("edtHost", "-2");
        if (situation == "TypedPath") {
            // The path is typed, never loaded, so the window knows nothing of the file that lies
            // there and must treat it as foreign.
            target = pathIn("other.xml");
            writeBytes(target, sampleBytes("ids_22_35_13_6.xml"));
            edit("edtFilePath")->setText(target);
            question = replaceForeign(target);
        } else {
            changeOnDisk(c.situation);
            question = replaceChanged(target);
        }
    }
    const QByteArray before = fileBytes(target);
    // Drops the load message of the FailedLoad case, so the counts below start at the save.
    dialogs.calls.clear();
    // A file changed on disk brings a choice with Replace and Keep, a foreign file a yes or no
    // question, and the answers are different constants.
    if (question.kind == QStringLiteral("choice")) {
        dialogs.answers = {c.replace ? kChoiceReplace : kChoiceKeep};
    } else {
        dialogs.answers = {c.replace ? kAnswerYes : kAnswerNo};
    }
    click("btnSave");

    const bool yes = c.replace;
    std::vector<DialogCall> expected = {question};
    if (yes) {
        expected.push_back(situation == "FailedLoad" ? kSavedBox : kSavedSampleBox);
    }
    EXPECT_EQ(dialogs.calls, expected);
    EXPECT_EQ(fileBytes(target) != before, yes);
    EXPECT_EQ(form->changed(), !yes);
    if (yes) {
        // The window holds that file now: the next save replaces it without a question.
        type("edtUsername", "3");
        click("btnSave");
        EXPECT_EQ(dialogs.calls.back(), situation == "FailedLoad" ? kSavedBox : kSavedSampleBox);
        // The question, the saved message and the second saved message; a fourth call would mean
        // that it asked again.
        EXPECT_EQ(dialogs.calls.size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceQuestionTest,
                         ::testing::Values(ReplaceCase{"FailedLoadYes", "FailedLoad", true},
                                           ReplaceCase{"FailedLoadNo", "FailedLoad", false},
                                           ReplaceCase{"TypedPathYes", "TypedPath", true},
                                           ReplaceCase{"TypedPathNo", "TypedPath", false},
                                           ReplaceCase{"TouchedNo", "Touched", false},
                                           ReplaceCase{"SameSizeOtherContentNo", "SameSizeOtherContent",
                                                       false},
                                           ReplaceCase{"GrewYes", "Grew", true}),
                         test::NameFromLabel());

TEST_F(KeepingEditsTest, ANewFileOrTheUnchangedLoadedOneIsWrittenWithoutAQuestion) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    click("btnSave");
    // No file lies at this path, so there is nothing to lose and no question, although the window
    // never loaded it.
    edit("edtFilePath")->setText(pathIn("new.xml"));
    type("edtHost", "-3");
    click("btnSave");
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{kSavedSampleBox, kSavedSampleBox}));
    // type adds to the box at both steps, so SRV01 has become SRV01-2 and then SRV01-2-3.
    EXPECT_EQ(reread(pathIn("new.xml"))->ServerConnectionSettings().Host(), "SRV01-2-3");
}

// ---- Mend: entries the window does not show ----

TEST_F(KeepingEditsTest, AnIdInTheTableButNotInTheListIsADuplicate) {
    useSample("example.xml");
    start();
    // Put straight into the table, past the window, so the list does not show it. The check for a
    // duplicate must look in the table, or adding 9 would replace this entry.
    config.ConfigList().Add(9, std::make_unique<TDbConnectionSettings>(9, "hidden"));
    dialogs.inputs = {QString("9")};
    click("btnAddConfigId");
    // The refusal follows the ID question directly: no name is asked for.
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{kIdQuestion, refused("Дублиран идентификатор!")}));
    EXPECT_EQ(config.ConfigList().Find(9)->Name(), "hidden") << "not replaced";
}

TEST_F(KeepingEditsTest, AFailedLoadLeavesNoHiddenEntryForASaveToWrite) {
    useSample("example.xml");
    start();
    writeBytes(pathIn("partial.xml"), kFailsOnTheThirdEntry);
    dialogs.files = {pathIn("partial.xml")};
    click("btnOpenConfigFile");
    EXPECT_EQ(
        dialogs.messages(),
        std::vector<DialogCall>{notLoaded(
            "Атрибутът „ID“ на елемент „DbConnectionSettings“ трябва да е цяло число, 0 или по-голямо.")});
    EXPECT_EQ(combo("cbConfiguration")->count(), 0);
    // Both entries read before the bad one must be gone from the table as well as from the list,
    // or the next save would write them unseen.
    EXPECT_EQ(config.ConfigList().Count(), 0u);

    // ID 1 was in the part that loaded: it is free now, and the save holds only the new entry.
    dialogs.inputs = {QString("1"), QString("Нова")};
    click("btnAddConfigId");
    EXPECT_EQ(items("cbConfiguration"), QStringList{"Нова"});
    type("edtDatabaseID", "12");
    type("edtUsername", "потребител");
    type("edtPassword", "парола");
    // The file did not load: the SSL files that its server part names and that are not here are
    // the save's own, and it is saved anyway.
    dialogs.answers = {kSaveAnyway, kAnswerYes};
    // Two questions come up during the save, and the answers are queued in their order: the list
    // of SSL errors first, then the replacement of the file that did not load.
    click("btnSave");
    ASSERT_GE(dialogs.messages().size(), 2U);
    EXPECT_EQ(dialogs.messages()[dialogs.messages().size() - 3].items, kSampleSslErrors);
    EXPECT_EQ(dialogs.messages().back(), savedBox(kSampleJournalWarnings));
    const auto saved = reread(pathIn("partial.xml"));
    EXPECT_EQ(saved->ConfigList().Count(), 1u);
    EXPECT_EQ(saved->GetDbSettings(1).Name(), "Нова");
}

// ---- Mend: sensible values where an empty form leaves a gap ----

struct EmptyFormCase {
    const char* name;
    const QByteArray* file; // nothing: no default file
};

class EmptyFormTest : public KeepingEditsTest, public ::testing::WithParamInterface<EmptyFormCase> {};

TEST_P(EmptyFormTest, ListsChooseTheFirstValuesAndTheSslGroupFollowsItsBox) {
    const auto& c = GetParam();
    // NoFile leaves the default path empty, so the form starts without anything to load.
    if (c.file) {
        useXml(*c.file);
    }
    start();
    EXPECT_EQ(combo("cbAuthMode")->currentIndex(), 0);
    EXPECT_EQ(combo("cbEventLogLevel")->currentIndex(), 0);
    EXPECT_EQ(items("cbEventLogLevel").size(), 3);
    EXPECT_FALSE(get<QCheckBox>("chbUseSSL")->isChecked());
    // Two boxes, a button and a label of the SSL group, as the group has to be off as a whole
    // while the checkbox is clear.
    for (const char* name : {"edtRootCert", "edtKeyPassword", "btnOpenKeyFile", "lblCertFile"}) {
        EXPECT_FALSE(get(name)->isEnabled()) << name;
    }
    get<QCheckBox>("chbUseSSL")->setChecked(true);
    EXPECT_TRUE(edit("edtRootCert")->isEnabled());

    addEntryAndFillServer();
    // SSL on without its files: saved anyway; then the file there was not loaded.
    dialogs.answers = {kSaveAnyway, kAnswerYes};
    click("btnSave");
    const std::vector<DialogCall> shown = dialogs.messages();
    // Looked up by kind, because what comes before it depends on the case: a file that fails to
    // load has already brought a message of its own.
    const auto list = std::find_if(shown.begin(), shown.end(), [](const DialogCall& call) {
        return call.kind == QStringLiteral("list");
    });
    ASSERT_NE(list, shown.end());
    EXPECT_EQ(list->items, kSslNotSet);
    ASSERT_EQ(dialogs.messages().back(), kSavedBox);
    const auto saved = reread();
    const auto& server = saved->ServerConnectionSettings();
    // Index 0 in the lists must reach the file as 0; a list with nothing chosen would have index
    // -1.
    EXPECT_EQ(server.AuthMode(), 0);
    EXPECT_EQ(server.EventLogLevel(), 0);
    EXPECT_TRUE(server.UseSSL());
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyFormTest,
                         ::testing::Values(EmptyFormCase{"NoFile", nullptr},
                                           EmptyFormCase{"Broken", &kBroken},
                                           EmptyFormCase{"NoEntries", &kNoEntries}),
                         test::NameFromLabel());

struct HeldValueCase {
    const char* name;
    const char* authMode;      // as the file holds it
    const char* eventLogLevel; // as the file holds it
    std::int32_t savedAuthMode;
    std::int32_t savedEventLogLevel;
};

class HeldValueTest : public KeepingEditsTest, public ::testing::WithParamInterface<HeldValueCase> {};

TEST_P(HeldValueTest, AValueNoItemCarriesPassesThroughButNeverAsMinusOne) {
    const auto& c = GetParam();
    QByteArray xml = sampleBytes("example.xml");
    xml.replace("<AuthMode>2</AuthMode>", QByteArray("<AuthMode>") + c.authMode + "</AuthMode>");
    xml.replace("<EventLogLevel>1</EventLogLevel>",
                QByteArray("<EventLogLevel>") + c.eventLogLevel + "</EventLogLevel>");
    useXml(xml);
    start();
    // No item carries the value, so the list shows nothing. The save must not take the -1 of that
    // index as the setting: 7 stays 7, while the held -1 and -5 are written as 0.
    EXPECT_EQ(combo("cbAuthMode")->currentIndex(), -1);
    type("edtHost", "-2");
    click("btnSave");
    const auto saved = reread();
    const auto& server = saved->ServerConnectionSettings();
    EXPECT_EQ(server.AuthMode(), c.savedAuthMode);
    EXPECT_EQ(server.EventLogLevel(), c.savedEventLogLevel);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldValueTest,
                         ::testing::Values(HeldValueCase{"Unknown", "7", "9", 7, 9},
                                           HeldValueCase{"MinusOne", "-1", "-1", 0, 0},
                                           HeldValueCase{"Negative", "-5", "-2", 0, 0}),
                         test::NameFromLabel());

// ---- Mend: port boxes take 0 to 65535 ----

struct PortCase {
    const char* name;
    const char* commandPort;
    const char* filePort;
    const char* port;
    const char* refusal; // nothing: saved
};

class PortRangeTest : public KeepingEditsTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortRangeTest, EachBoxHasItsOwnMessageInTheSaveOrder) {
    const auto& c = GetParam();
    useSample("example.xml");
    start();
    const QByteArray before = fileBytes();
    // setText replaces the whole value, so the boxes hold exactly the row's text, blanks and
    // letters included.
    edit("edtCommandPort")->setText(QString::fromUtf8(c.commandPort));
    edit("edtFilePort")->setText(QString::fromUtf8(c.filePort));
    edit("edtPortNo")->setText(QString::fromUtf8(c.port));
    click("btnSave");
    if (c.refusal) {
        // One refusal for the whole click: the save stops at the first bad port.
        EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{refused(c.refusal)});
        EXPECT_EQ(fileBytes(), before);
        EXPECT_TRUE(form->changed());
    } else {
        // The command port left at 0 is a warning.
        const DialogCall saved =
            savedBox(QStringList{QStringLiteral("Команден порт: Портът не е зададен.")} + kSampleSslNotes);
        EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{saved});
        const auto reloaded = reread();
        const auto& server = reloaded->ServerConnectionSettings();
        EXPECT_EQ(server.CommandPort(), 0);
        EXPECT_EQ(server.FilePort(), 65535);
        EXPECT_EQ(server.Port(), 16);
    }
}

// The order is command, file, connection: in EmptyFileBeforeLargePort the 1 passes, the empty file
// port is refused and 99999 is never reached. 4294967296 is 2 to the 32nd, which cut to 32 bits
// would be 0 and pass as a port. In Limits 0x10 is read as hexadecimal, 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortRangeTest,
    ::testing::Values(PortCase{"CommandTooLarge", "65536", "1", "1", "Невалиден команден порт!"},
                      PortCase{"FileTooLarge", "1", "70000", "1", "Невалиден файлов порт!"},
                      PortCase{"PortTooLarge", "1", "1", "4294967296", "Невалиден порт за връзка!"},
                      PortCase{"AllTooLargeCommandFirst", "99999", "99999", "99999",
                               "Невалиден команден порт!"},
                      PortCase{"EmptyFileBeforeLargePort", "1", "", "99999", "Невалиден файлов порт!"},
                      PortCase{"Negative", "1", "-1", "1", "Невалиден файлов порт!"},
                      PortCase{"Blanks", "1", "1", "   ", "Невалиден порт за връзка!"},
                      PortCase{"Letters", "8o", "1", "1", "Невалиден команден порт!"},
                      PortCase{"Limits", "0", "65535", "0x10", nullptr}),
    test::NameFromLabel());

// ---- Mend: the load-failed message tells why ----

struct ReasonCase {
    const char* name;
    const char* sample; // a shared sample, or nothing for the XML below
    QByteArray xml;
    bool wrongKeys;
    QString reason;
};

class LoadReasonTest : public KeepingEditsTest, public ::testing::WithParamInterface<ReasonCase> {
protected:
    // The keys are shared by the whole process, so they are put back after each case; a later test
    // would otherwise fail to read its protected values. Doing it here covers a case that stops at
    // an assertion.
    void TearDown() override {
        KeepingEditsTest::TearDown();
        InstallTestKeys();
    }
};

TEST_P(LoadReasonTest, SecondLineOfTheLoadFailedMessage) {
    const auto& c = GetParam();
    if (c.sample) {
        useSample(c.sample);
    } else {
        useXml(c.xml);
    }
    if (c.wrongKeys) {
        // Starts from the right keys and shifts one of them by 1, so the rest stays valid and the
        // mismatch shows up in the file's values. It must happen before start(), which loads the
        // file.
        KeyMaterial other = LoadKeyFile(TestKeyFile());
        other.configKey1 += 1;
        InstallKeys(std::move(other));
    }
    start();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], notLoaded(c.reason));
    EXPECT_EQ(combo("cbConfiguration")->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadReasonTest,
    ::testing::Values(
        ReasonCase{
            "NotWellFormed", nullptr, kBroken, false,
            QStringLiteral(
                "Файлът не е валиден XML: ред 4, колона 95 (затварящият таг не съответства на отварящия).")},
        ReasonCase{
            "KeysDoNotMatch",
            "example.xml",
            {},
            true,
            QStringLiteral("Ключовият файл не отговаря на файла: защитените стойности не се разчитат.")},
        ReasonCase{"DuplicateId",
                   "duplicate_id.xml",
                   {},
                   false,
                   QStringLiteral("Файлът съдържа повтарящ се идентификатор на база.")},
        ReasonCase{
            "MissingName", nullptr,
            R"(<RestServerConfiguration Version="3"><DbConnections><DbConnectionSettings ID="1"/></DbConnections></RestServerConfiguration>)",
            false, QStringLiteral("В описанието на база липсва задължителен атрибут („ID“ или „name“).")},
        ReasonCase{"NoEntries", nullptr, kNoEntries, false,
                   QStringLiteral("Файлът не съдържа нито една база.")}),
    test::NameFromLabel());

TEST_F(KeepingEditsTest, MissingKeysAreNamedButNoSecretIsShown) {
    useSample("example.xml");
    TKeyFileProblem missing(TKeyFileProblemCode::NoneFound);
    missing.file = "/etc/velto/velto-keys.conf";
    // Installed in place of the keys before the form loads its file, so reading the protected
    // values runs into this problem.
    InstallKeyFailure(missing);
    start();
    // Put back before the assertions, as one of them can end the test early and leave the tests
    // after it without keys.
    InstallTestKeys();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0],
              notLoaded("Не е намерен файл с ключове: задайте пътя му в променливата на средата "
                        "„VELTO_KEYS_FILE“ или поставете „velto-keys.conf“ до програмата или в „" +
                        QDir::toNativeSeparators(QStringLiteral("/etc/velto/velto-keys.conf")) + "“."));
    // Nothing of the file's protected values reaches the message.
    for (const char* stored : {"CgtbI1pVJ6", "S3cret!", "rest_user"}) {
        EXPECT_FALSE(dialogs.calls[0].text.contains(QLatin1String(stored))) << stored;
    }
}

} // namespace
} // namespace velto::test
