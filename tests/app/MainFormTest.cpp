/*
 * Drives TfrmMain through its named controls and checks the dialogs it asked for, what the
 * controls show, the changed flag with the Save button, and the file or model behind them. Showing
 * the window loads the default file, so a test puts that file in place before start(). Scripted
 * answers are queued before the click that asks for them. Recorded calls pile up from the start-up
 * on, so their positions matter. A list selection set by the program is no edit, so tests that
 * need one use pick().
 */
#include "MainFormFixture.h"
#include "WindowMessages.h"
#include "support/TestNames.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QWindow>

namespace velto::test {
namespace {

// Well formed and with a host and a port of its own, so that a half-finished load would show up in
// the boxes; only the list of entries is empty.
const QByteArray kNoEntries = R"(<?xml version="1.0" encoding="UTF-8"?>
<RestServerConfiguration Version="3">
  <ConnectionSettings><host>EMPTY-HOST</host><PortNo>9000</PortNo></ConnectionSettings>
  <DbConnections></DbConnections>
</RestServerConfiguration>
)";

// The sample has SSL on, two entries and no value the load has to correct, so it shows without a
// dialog. The first entry fills the user and database boxes, the server settings the connection
// boxes.
TEST_F(MainFormTest, StartsWithTheDefaultFileShown) {
    useSample("example.xml");
    start();
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(text("edtFilePath"), defaultPath());
    EXPECT_EQ(items("cbConfiguration"), (QStringList{"Main", "Archive"}));
    EXPECT_EQ(combo("cbConfiguration")->currentIndex(), 0);
    EXPECT_EQ(text("edtUsername"), "rest_user");
    EXPECT_EQ(text("edtPassword"), "S3cret!");
    EXPECT_EQ(text("edtDatabaseID"), "1");
    EXPECT_EQ(combo("cbClientMode")->currentText(), "Стандартен");
    EXPECT_EQ(text("edtHost"), "SRV01");
    EXPECT_EQ(text("edtCommandPort"), "5100");
    EXPECT_EQ(text("edtFilePort"), "5101");
    EXPECT_EQ(text("edtPortNo"), "8888");
    EXPECT_EQ(text("edtSysLogFile"), "C:\\Logs\\rest.log");
    EXPECT_EQ(combo("cbEventLogLevel")->currentText(), "Предупреждения");
    EXPECT_EQ(combo("cbAuthMode")->currentText(), "Стандартен потребител");
    EXPECT_EQ(text("edtServiceName"), "RestService");
    EXPECT_EQ(text("edtKeyPassword"), "KeyPass-2024");
    EXPECT_EQ(text("edtKeyFile"), "C:\\Certs\\key.pem");
    EXPECT_TRUE(get<QCheckBox>("chbUseSSL")->isChecked());
    EXPECT_TRUE(edit("edtRootCert")->isEnabled());
    // Filling the controls must not count as editing, or Save would be enabled and leaving would
    // ask about changes nobody made.
    EXPECT_FALSE(form->changed());
    EXPECT_FALSE(saveEnabled());
}

TEST_F(MainFormTest, StartsEmptyWithoutTheDefaultFile) {
    // Starts as true, so the check below also fails when no message comes at all.
    bool windowUpAtMessage = true;
    dialogs.onMessage = [&] {
        // The lambda may use form because start() stores the window before it calls show().
        // windowHandle() is null until the native window exists, which counts as not visible.
        windowUpAtMessage = form->windowHandle() && form->windowHandle()->isVisible();
    };
    start();
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kNotLoadedBox});
    EXPECT_FALSE(windowUpAtMessage) << "start-up messages come before the window";
    form->hide();
    form->show();
    EXPECT_EQ(dialogs.calls.size(), 1u) << "start-up runs once";
    EXPECT_EQ(text("edtFilePath"), defaultPath());
    EXPECT_EQ(items("cbAuthMode"), qtList(kAuthModeNames));
    EXPECT_EQ(items("cbEventLogLevel"), qtList(kEventLogLevelNames));
    // The values of a new configuration are chosen, so that a save never writes "no choice".
    EXPECT_EQ(combo("cbAuthMode")->currentText(), "Потребител от AD с авт. вход");
    EXPECT_EQ(combo("cbEventLogLevel")->currentText(), "Информация");
    EXPECT_EQ(combo("cbConfiguration")->count(), 0);
    EXPECT_EQ(text("edtHost"), "");
    // The SSL group follows its unchecked box.
    EXPECT_FALSE(get<QCheckBox>("chbUseSSL")->isChecked());
    EXPECT_FALSE(edit("edtKeyFile")->isEnabled());
    EXPECT_FALSE(get<QAbstractButton>("btnOpenKeyFile")->isEnabled());
    EXPECT_FALSE(form->changed());

    // An edit with no entry listed leaves saving disabled.
    type("edtHost", "host");
    EXPECT_TRUE(form->changed());
    EXPECT_FALSE(saveEnabled());
}

TEST_F(MainFormTest, NewFileFromAnEmptyStart) {
    start();
    dialogs.inputs = {QString("4"), QString("Нова база")};
    click("btnAddConfigId");
    EXPECT_EQ(items("cbConfiguration"), QStringList{"Нова база"});
    EXPECT_TRUE(saveEnabled()) << "adding an entry is an edit";

    type("edtUsername", "потребител");
    type("edtPassword", "парола");
    // Three blanks are not an empty box: the host passes the check that stops a save and comes
    // back only as a remark in the box shown after saving.
    type("edtHost", "   ");
    type("edtCommandPort", "5100");
    type("edtFilePort", "5101");
    type("edtPortNo", "8080");
    dialogs.answers = {kSaveAnyway}; // the entry keeps database ID 0
    click("btnSave");
    // The prompts for ID and name are recorded as calls but are not among messages(). That leaves
    // the start-up message, the question about the database ID and the saved box.
    ASSERT_EQ(dialogs.messages().size(), 3U);
    EXPECT_EQ(dialogs.messages()[1].items,
              QStringList{QStringLiteral("Конфигурация „Нова база“ (ID 4), Идентификатор на базата: "
                                         "Идентификаторът на базата не е зададен (0).")});
    EXPECT_EQ(dialogs.messages()[0], kNotLoadedBox);
    EXPECT_EQ(dialogs.messages()[2], savedBox({QStringLiteral("Машина: Името на машината не е зададено.")}));
    EXPECT_FALSE(saveEnabled());

    const auto saved = reread();
    const auto& server = saved->ServerConnectionSettings();
    EXPECT_EQ(server.Host(), "   ");
    EXPECT_EQ(server.Port(), 8080);
    EXPECT_EQ(server.AuthMode(), 0) << "the first value of a new configuration, never -1";
    EXPECT_EQ(server.EventLogLevel(), 0);
    const auto& entry = saved->GetDbSettings(4);
    EXPECT_EQ(entry.Name(), "Нова база");
    EXPECT_EQ(entry.UserName(), "потребител");
    EXPECT_EQ(entry.Password(), "парола");
    EXPECT_EQ(entry.DatabaseID(), 0);
}

TEST_F(MainFormTest, FileWithoutEntriesIsNotShown) {
    useXml(kNoEntries);
    start();
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{notLoaded("Файлът не съдържа нито една база.")});
    EXPECT_EQ(combo("cbConfiguration")->count(), 0);
    // EMPTY-HOST and 9000 were in the file, so empty boxes show that nothing of a refused file
    // reaches the window.
    EXPECT_EQ(text("edtHost"), "");
    EXPECT_EQ(text("edtPortNo"), "");
}

// The load replaces the sample's client mode without a dialog. The changed flag and the enabled
// Save button are what tell the user, who can save the corrected value or is asked about it on
// exit.
TEST_F(MainFormTest, CorrectedClientModeCountsAsAnEdit) {
    useSample("clientmode_5.xml");
    start();
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(form->changed());
    EXPECT_TRUE(saveEnabled());
    dialogs.answers = {2};
    click("btnExit");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kExitBox});
    EXPECT_TRUE(form->isVisible());
}

struct AddCase {
    const char* name;
    // std::nullopt stands for a cancelled prompt; an empty string is an accepted prompt with
    // nothing in it.
    std::vector<std::optional<QString>> inputs;
    std::vector<DialogCall> calls;
    QStringList items; // after the example's "Main" (1) and "Archive" (2)
    bool changed = false;
};

class AddEntryTest : public MainFormTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddEntryTest, AsksValidatesAndAdds) {
    const auto& c = GetParam();
    useSample("example.xml");
    start();
    dialogs.inputs.assign(c.inputs.begin(), c.inputs.end());
    click("btnAddConfigId");
    EXPECT_EQ(dialogs.calls, c.calls);
    EXPECT_EQ(items("cbConfiguration"), QStringList({"Main", "Archive"}) + c.items);
    EXPECT_EQ(form->changed(), c.changed);
    EXPECT_EQ(saveEnabled(), c.changed);
}

// A cancelled ID is refused like a bad number, while a cancelled or empty name ends the adding
// without a message. IDs are compared as numbers: "$1" is hexadecimal 1 and collides with Main. A
// leading blank before 5 is accepted, "5x" is not cut down to 5, and the name keeps its blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddEntryTest,
    ::testing::Values(
        AddCase{"CancelledId", {std::nullopt}, {kIdQuestion, refused("Невалиден идентификатор!")}, {}},
        AddCase{"NotAnInteger", {QString("5x")}, {kIdQuestion, refused("Невалиден идентификатор!")}, {}},
        AddCase{"Negative", {QString("-1")}, {kIdQuestion, refused("Невалиден идентификатор!")}, {}},
        AddCase{"Duplicate", {QString("2")}, {kIdQuestion, refused("Дублиран идентификатор!")}, {}},
        AddCase{"HexDuplicate", {QString("$1")}, {kIdQuestion, refused("Дублиран идентификатор!")}, {}},
        AddCase{"CancelledName", {QString("5"), std::nullopt}, {kIdQuestion, kNameQuestion}, {}},
        AddCase{"EmptyName", {QString("5"), QString("")}, {kIdQuestion, kNameQuestion}, {}},
        AddCase{"Added", {QString(" 5"), QString(" Пета ")}, {kIdQuestion, kNameQuestion}, {" Пета "}, true}),
    test::NameFromLabel());

TEST_F(MainFormTest, AddedEntryIsSelectedAndShownBlank) {
    useSample("example.xml");
    start();
    dialogs.inputs = {QString("5"), QString("Пета")};
    click("btnAddConfigId");
    EXPECT_EQ(combo("cbConfiguration")->currentText(), "Пета");
    EXPECT_EQ(text("edtUsername"), "");
    EXPECT_EQ(text("edtPassword"), "");
    EXPECT_EQ(text("edtDatabaseID"), "0");
    EXPECT_EQ(combo("cbClientMode")->currentText(), "Стандартен");
    EXPECT_EQ(text("edtHost"), "SRV01");
    ASSERT_NE(config.ConfigList().Find(5), nullptr);
    EXPECT_EQ(config.ConfigList().Find(5)->Name(), "Пета");
}

TEST_F(MainFormTest, CtrlAltHTogglesThePasswordMask) {
    useSample("example.xml");
    start();
    auto* password = edit("edtPassword");
    const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClick(password, Qt::Key_H, ctrlAlt);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    // With Shift held the key reaches the box (as X11 sends it: no text), the mask stays as it is.
    QTest::sendKeyEvent(QTest::Press, password, Qt::Key_H, QString(), ctrlAlt | Qt::ShiftModifier);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    QTest::keyClick(password, Qt::Key_H, ctrlAlt);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->text(), "S3cret!") << "the switching keys are consumed";
    EXPECT_FALSE(form->changed());
    // The shortcut does not uncover the key password, even when pressed in its own box.
    QTest::keyClick(edit("edtKeyPassword"), Qt::Key_H, ctrlAlt);
    EXPECT_EQ(edit("edtKeyPassword")->echoMode(), QLineEdit::Password);
}

// counts tells whether the click alone, with nothing typed, must set the changed flag. The sample
// decides whether SSL is on and with it whether the box is enabled.
struct ClickCase {
    const char* name;
    const char* sample;
    const char* box;
    Qt::MouseButton button;
    bool counts;
};

class CertificateClickTest : public MainFormTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(CertificateClickTest, OnlyALeftClickIntoAnEnabledBoxCounts) {
    const auto& c = GetParam();
    useSample(c.sample);
    start();
    ASSERT_TRUE(dialogs.calls.empty());
    QTest::mouseClick(edit(c.box), c.button);
    EXPECT_EQ(form->changed(), c.counts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CertificateClickTest,
    ::testing::Values(ClickCase{"Left", "example.xml", "edtCertFile", Qt::LeftButton, true},
                      ClickCase{"Right", "example.xml", "edtKeyFile", Qt::RightButton, false},
                      // SSL off: the group is disabled and its boxes take no clicks.
                      ClickCase{"DisabledBox", "v1_legacy.xml", "edtRootCert", Qt::LeftButton, false}),
    test::NameFromLabel());

TEST_F(MainFormTest, SslBoxEnablesItsGroupAndCountsAsEditAgainstTheFile) {
    useSample("example.xml");
    start();
    auto* ssl = get<QCheckBox>("chbUseSSL");
    // Unlike a list's setCurrentIndex(), a setChecked() from the program does count as an edit
    // here, so no click is needed.
    ssl->setChecked(false);
    EXPECT_FALSE(edit("edtCertFile")->isEnabled());
    EXPECT_FALSE(get<QAbstractButton>("btnOpenCertFile")->isEnabled());
    EXPECT_TRUE(form->changed());
}

TEST_F(MainFormTest, ProgramSelectionIsNoEditButAPickIs) {
    useSample("example.xml");
    start();
    // This does change the selection, as the sample has another mode than the first. The flag
    // stays down because of who made the change, not because nothing changed.
    combo("cbAuthMode")->setCurrentIndex(0);
    EXPECT_FALSE(form->changed());
    // The sample's level has index 1. pick() first sets index 1 from the program, which changes
    // nothing, and the Down key then moves to 2; that key press is the edit.
    pick("cbEventLogLevel", 2);
    EXPECT_TRUE(form->changed());
}

struct ValidationCase {
    const char* name;
    std::vector<const char*> cleared;
    DialogCall box;
};

class SaveValidationTest : public MainFormTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(SaveValidationTest, StopsAtTheFirstEmptyBox) {
    const auto& c = GetParam();
    useSample("example.xml");
    start();
    const QByteArray before = fileBytes();
    // An edit that passes the checks, so Save is enabled and there is something to lose if a
    // refused save reset the flag.
    type("edtUsername", "-kept");
    for (const char* name : c.cleared) {
        erase(name);
    }
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{c.box});
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(form->changed());
}

// The checks run in the order database ID, host, command port, file port, port. Each case but the
// last also empties boxes checked later, so reporting the wrong one fails: Host clears four boxes
// and must name only the host.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveValidationTest,
    ::testing::Values(
        ValidationCase{
            "DatabaseId", {"edtDatabaseID", "edtHost"}, refused("Невалиден идентификатор на база!")},
        ValidationCase{"Host",
                       {"edtHost", "edtCommandPort", "edtFilePort", "edtPortNo"},
                       refused("Невалидено име на машина!")},
        ValidationCase{"CommandPort",
                       {"edtCommandPort", "edtFilePort", "edtPortNo"},
                       refused("Невалиден команден порт!")},
        ValidationCase{"FilePort", {"edtFilePort", "edtPortNo"}, refused("Невалиден файлов порт!")},
        ValidationCase{"Port", {"edtPortNo"}, refused("Невалиден порт за връзка!")}),
    test::NameFromLabel());

TEST_F(MainFormTest, SaveWithoutASelectedEntryIsRefused) {
    useSample("example.xml");
    start();
    // Any edit will do: it enables Save, and a disabled button would ignore the click.
    type("edtHost", "2");
    combo("cbConfiguration")->setCurrentIndex(-1);
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{refused("Невалиден идентификатор на конфигурацията!\r"
                                                             "Трябва да е цяло неотрицателно число.")});
}

// A save copies the entry's boxes into the model before it looks at the server's boxes. The empty
// port stops it after that, so the model holds the new user name although the save was refused.
TEST_F(MainFormTest, ValidationAfterTheEntryKeepsItsValuesInTheModel) {
    useSample("example.xml");
    start();
    type("edtUsername", "2");
    erase("edtPortNo");
    click("btnSave");
    EXPECT_EQ(config.GetDbSettings(1).UserName(), "rest_user2");
}

TEST_F(MainFormTest, SaveWritesEveryShownValue) {
    useSample("example.xml");
    start();
    type("edtHost", "-Б");
    pick("cbClientMode", 1);
    pick("cbAuthMode", 3);
    type("edtKeyPassword", "!");
    erase("edtPortNo");
    type("edtPortNo", "443");
    dialogs.answers = {kSaveAnyway}; // "SRV01-Б" is no host name
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 2U);
    EXPECT_EQ(dialogs.calls[0].items,
              QStringList{QStringLiteral("Машина: Името на машината не е валидно име или адрес.")});
    EXPECT_EQ(dialogs.calls[1], kSavedSampleBox);
    EXPECT_FALSE(form->changed());
    EXPECT_FALSE(saveEnabled());

    const auto saved = reread();
    const auto& server = saved->ServerConnectionSettings();
    EXPECT_EQ(server.Host(), "SRV01-Б");
    EXPECT_EQ(server.AuthMode(), 3);
    EXPECT_EQ(server.EventLogLevel(), 1);
    EXPECT_EQ(server.Port(), 443);
    EXPECT_EQ(server.SSLKeyPassword(), "KeyPass-2024!");
    EXPECT_EQ(server.ServiceName(), "RestService") << "hidden values pass through";
    EXPECT_TRUE(server.UseSSL());
    EXPECT_EQ(saved->GetDbSettings(1).ClientMode(), TClientMode::etWebPortal);
    // Archive was never selected, yet saving the shown entry must keep it.
    EXPECT_EQ(saved->GetDbSettings(2).UserName(), "archive");
}

struct FailedSaveCase {
    const char* name;
    const char* box; // the box whose text is set by the program
    const char* value;
    const char* error; // empty: the save itself fails
};

class FailedSaveTest : public MainFormTest, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSaveTest, ShowsTheErrorBoxAndStaysUsable) {
    const auto& c = GetParam();
    useSample("example.xml");
    start();
    const QByteArray before = fileBytes();
    type("edtUsername", "2");
    const QString original = text(c.box);
    // setText() skips any validator on the box, so a value the keyboard might not allow reaches
    // the save.
    edit(c.box)->setText(QString::fromUtf8(c.value));
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "error");
    if (*c.error) {
        EXPECT_EQ(dialogs.calls[0].text, QString::fromUtf8(c.error));
    }
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(form->changed());
    EXPECT_TRUE(saveEnabled());
    EXPECT_TRUE(form->isVisible());

    // The window goes on working: with the value put right the save completes.
    edit(c.box)->setText(original);
    click("btnSave");
    // The calls are not cleared in between, so the earlier error box is still in front and the
    // last one is looked at.
    EXPECT_EQ(dialogs.calls.back(), kSavedSampleBox);
    EXPECT_FALSE(form->changed());
}

// Letters make the number unreadable; 4294967296 is 2^32, one more than the largest unsigned
// 32-bit value. Both get the same wording, with the text from the box in it.
INSTANTIATE_TEST_SUITE_P(Cases, FailedSaveTest,
                         ::testing::Values(FailedSaveCase{"PastedLetters", "edtDatabaseID", "12a",
                                                          "'12a' is not a valid integer value"},
                                           FailedSaveCase{"OutOfRange", "edtDatabaseID", "4294967296",
                                                          "'4294967296' is not a valid integer value"}),
                         test::NameFromLabel());

TEST_F(MainFormTest, OpensAnotherFile) {
    useSample("example.xml");
    start();
    const QString other = QDir(dir.path()).filePath("other.xml");
    QFile::copy(QString::fromStdString((SharedTestData() / "config" / "clientmode_5.xml").string()), other);
    // One answer for each click below: cancelled, an existing file, a missing file and a blank
    // path.
    dialogs.files = {std::nullopt, other, QDir(dir.path()).filePath("missing.xml"), QString("  ")};
    click("btnOpenConfigFile");
    EXPECT_EQ(text("edtFilePath"), defaultPath());

    click("btnOpenConfigFile");
    EXPECT_EQ(text("edtFilePath"), QDir::toNativeSeparators(other));
    EXPECT_EQ(items("cbConfiguration"), (QStringList{"five", "ok"}));
    // This sample's client mode is corrected on loading, so the flag is up without an edit, and
    // the next Open has to ask first.
    EXPECT_TRUE(form->changed());

    // The edits of the file shown are dropped only after the question.
    dialogs.answers = {kAnswerNo};
    click("btnOpenConfigFile");
    EXPECT_EQ(combo("cbConfiguration")->count(), 0);
    EXPECT_EQ(dialogs.messages(), (std::vector<DialogCall>{kExitBox, notLoaded("Файлът не съществува.")}));
    EXPECT_TRUE(form->changed()) << "a failed load keeps the flag";

    dialogs.answers = {kAnswerNo};
    click("btnOpenConfigFile");
    EXPECT_EQ(dialogs.messages().back(), notLoaded("Не е посочен файл.")) << "a blank path";
    // Start-up recorded nothing, so the first call is the first file dialog; its text is the
    // folder it opened in.
    EXPECT_EQ(dialogs.calls[0].text, QDir::toNativeSeparators(dir.path()))
        << "the dialog starts in the editor's folder";
}

} // namespace
} // namespace velto::test
