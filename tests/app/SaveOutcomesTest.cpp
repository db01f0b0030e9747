// What a save tells the user: a file left alone because it already holds the configuration, a
// target that is no regular file, the owner kept, legacy values that a wrong key file turned
// into unreadable text, and the questions before a file is replaced.
#include "MainFormFixture.h"
#include "NextModal.h"
#include "WindowMessages.h"

#include "config/checks/LegacyValues.h"
#include "protection/KeyStore.h"
#include "support/SocketFile.h"
#include "support/TestNames.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace velto::test {
namespace {

const DialogCall kUnchangedBox =
    message(QStringLiteral("Файлът вече съдържа тази конфигурация: нищо не е записано."),
            QStringLiteral("Информация"), 64);
const QString kNotSaved = QStringLiteral("Конфигурацията не е записана.\n");
// What a save of v1_legacy.xml notes: two entries without a password or a user name.
const QStringList kLegacyNotes = {
    QStringLiteral("Конфигурация „Тест“ (ID 3), Парола: Паролата е празна."),
    QStringLiteral("Конфигурация „Празна“ (ID 4), Потребител: Потребителското име е празно.")};
// And with the wrong keys, its protected values that were written back as they were read.
const QStringList kUnreadableNotes = {
    QStringLiteral("Парола за Key.pem: Стойността от старата версия на файла не може да бъде прочетена."),
    QStringLiteral("Конфигурация „Основна база“ (ID 0), Потребител: Стойността от старата версия на файла не "
                   "може да бъде прочетена."),
    QStringLiteral("Конфигурация „Основна база“ (ID 0), Парола: Стойността от старата версия на файла не "
                   "може да бъде прочетена."),
    QStringLiteral("Конфигурация „Архив“ (ID 1), Потребител: Стойността от старата версия на файла не може "
                   "да бъде прочетена."),
    QStringLiteral("Конфигурация „Тест“ (ID 3), Потребител: Стойността от старата версия на файла не може да "
                   "бъде прочетена.")};
// The sample's log folder belongs to someone else once the file is given to nobody.
const QStringList kLogFolderNotes =
    QStringList{
        QStringLiteral("Системен журнален файл: Услугата няма право да пише в папката на журналния файл.")} +
    kSampleSslNotes;

class SaveOutcomesTest : public MainFormTest {
protected:
    // The names in the test's folder.
    std::set<QString> listing() const {
        const QStringList names =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        return {names.begin(), names.end()};
    }
    QDateTime modified(const QString& path) const { return QFileInfo(path).lastModified(); }
};

TEST_F(SaveOutcomesTest, AFileThatAlreadyHoldsTheConfigurationIsLeftAloneAndSaysSo) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    click("btnSave");
    ASSERT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedSampleBox});
    const QByteArray saved = fileBytes();
    const QByteArray backup = fileBytes(defaultPath() + ".bak");
    const QDateTime savedAt = modified(defaultPath());
    const QDateTime backupAt = modified(defaultPath() + ".bak");

    // An edit taken back: the window holds an edit, the file already holds what a save writes.
    type("edtHost", "3");
    QTest::keyClick(edit("edtHost"), Qt::Key_Backspace);
    ASSERT_TRUE(saveEnabled());
    dialogs.calls.clear();
    click("btnSave");
    const DialogCall unchanged =
        message(kUnchangedBox.text + checkNotes(kSampleSslNotes), kUnchangedBox.caption, 64);
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{unchanged});
    EXPECT_FALSE(form->changed());
    EXPECT_FALSE(saveEnabled());
    EXPECT_EQ(fileBytes(), saved);
    EXPECT_EQ(modified(defaultPath()), savedAt);
    EXPECT_EQ(fileBytes(defaultPath() + ".bak"), backup);
    EXPECT_EQ(modified(defaultPath() + ".bak"), backupAt);

    // The save completed: leaving asks nothing.
    dialogs.calls.clear();
    click("btnExit");
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SaveOutcomesTest, ExitYesWithNothingToWriteCloses) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    click("btnSave");
    type("edtHost", "3");
    QTest::keyClick(edit("edtHost"), Qt::Key_Backspace);
    dialogs.calls.clear();
    dialogs.answers = {kAnswerYes};
    click("btnExit");
    const DialogCall unchanged =
        message(kUnchangedBox.text + checkNotes(kSampleSslNotes), kUnchangedBox.caption, 64);
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{kExitBox, unchanged}));
    EXPECT_FALSE(form->isVisible());
}

struct TargetCase {
    const char* name;
    const char* kind;   // what stands at the path: "fifo", "folder" or "socket"
    const char* reason; // in the error box, after the path
};

class RefusedTargetTest : public SaveOutcomesTest, public ::testing::WithParamInterface<TargetCase> {};

// A path that names no regular file is refused before anything is written; the error box says
// that nothing was saved, names the path and says why.
TEST_P(RefusedTargetTest, ShowsWhyInTheErrorBoxAndWritesNothing) {
    const auto& c = GetParam();
    useSample("example.xml");
    start();
    const QString target = pathIn("target");
    const std::string_view kind = c.kind;
    std::unique_ptr<SocketFile> socket;
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(target.toLocal8Bit().constData(), 0600), 0);
    } else if (kind == "folder") {
        ASSERT_TRUE(QDir().mkdir(target));
    } else {
        socket = std::make_unique<SocketFile>(target.toStdString());
    }
    const std::set<QString> before = listing();

    edit("edtFilePath")->setText(target);
    type("edtHost", "-2");
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 1u);
    const DialogCall& box = dialogs.calls[0];
    EXPECT_EQ(box.kind, "error");
    EXPECT_TRUE(box.text.startsWith(kNotSaved)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("„%1“").arg(target))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.reason))) << box.text.toStdString();
    EXPECT_EQ(listing(), before) << "no file and no temporary file is left";
    EXPECT_EQ(QFileInfo(target).isDir(), kind == "folder");
    EXPECT_FALSE(QFileInfo(target).isFile());
    EXPECT_TRUE(form->changed());
    EXPECT_TRUE(saveEnabled());

    // The window goes on working: saved where a file may stand, the edit is written.
    edit("edtFilePath")->setText(defaultPath());
    click("btnSave");
    EXPECT_EQ(dialogs.calls.back(), kSavedSampleBox);
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), "SRV01-2");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTargetTest,
    ::testing::Values(TargetCase{"NamedPipe", "fifo", "не е обикновен файл, а именуван канал"},
                      TargetCase{"Folder", "folder", "пътят води до папка"},
                      TargetCase{"Socket", "socket",
                                 "не е обикновен файл, а гнездо за връзка между програми"}),
    test::NameFromLabel());

TEST_F(SaveOutcomesTest, TheFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    useSample("example.xml");
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNogroup = 65534;
    ASSERT_EQ(::chown(defaultPath().toLocal8Bit().constData(), kNobody, kNogroup), 0);
    start();
    type("edtHost", "-2");
    click("btnSave");
    ASSERT_EQ(dialogs.calls, std::vector<DialogCall>{savedBox(kLogFolderNotes)});
    for (const QString& path : {defaultPath(), defaultPath() + ".bak"}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0) << path.toStdString();
        EXPECT_EQ(info.st_uid, kNobody) << path.toStdString();
        EXPECT_EQ(info.st_gid, kNogroup) << path.toStdString();
    }
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), "SRV01-2");
}

// ---- Legacy values that a key file with another pass phrase decoded ----

class UnreadableValuesTest : public SaveOutcomesTest {
protected:
    // Keys whose legacy pass phrase is not the one the old file was written with.
    static void installWrongLegacyPassPhrase() {
        KeyMaterial wrong = LoadKeyFile(TestKeyFile());
        wrong.legacyPassPhrase.assign(55, 'x');
        InstallKeys(std::move(wrong));
    }
    void TearDown() override {
        MainFormTest::TearDown();
        InstallTestKeys();
    }
    // Every protected value the window's configuration holds.
    std::vector<std::string> protectedValues() const {
        std::vector<std::string> values{config.ServerConnectionSettings().SSLKeyPassword()};
        config.ConfigList().ForEach([&](std::int32_t, const TDbConnectionSettings& entry) {
            values.push_back(entry.UserName());
            values.push_back(entry.Password());
        });
        return values;
    }
    // The message names no value: none of the window's protected values is in it (a value of a
    // character or two may be found in any text).
    void expectNoValueIn(const QString& text) const {
        for (const std::string& value : protectedValues()) {
            const QString shown = QString::fromStdString(value);
            if (shown.size() >= 3) {
                EXPECT_FALSE(text.contains(shown)) << "a value is shown: " << value;
            }
        }
    }
};

TEST_F(UnreadableValuesTest, AWarningAfterTheLoadNamesTheEntriesAndNoValue) {
    useSample("v1_legacy.xml");
    installWrongLegacyPassPhrase();
    start();
    const auto places = UnreadableLegacyValues(config);
    ASSERT_GE(places.size(), 2u) << "the sample decodes to noise with this pass phrase";

    ASSERT_EQ(dialogs.calls.size(), 1u) << "warned once";
    const DialogCall& warning = dialogs.calls[0];
    EXPECT_EQ(warning.caption, kWarning);
    EXPECT_EQ(warning.flags, 48);
    EXPECT_TRUE(warning.text.startsWith(
        QStringLiteral("Файлът е във формат, по-стар от версия 3, и тези защитени стойности се разчитат като "
                       "нечетим текст (управляващи знаци):\r")));
    EXPECT_TRUE(warning.text.endsWith(QStringLiteral(
        "\rВероятно ключовият файл не отговаря на този файл: паролата му за старите стойности е "
        "друга. Проверете стойностите, преди да запишете.")));
    // One line per entry, five at most, then how many more.
    std::set<std::optional<std::int32_t>> owners;
    for (const TValueLocation& place : places) {
        owners.insert(place.entryId);
    }
    const QStringList lines = warning.text.split(QChar('\r'));
    const auto listedLines = static_cast<std::size_t>(lines.size() - 2);
    EXPECT_EQ(listedLines, std::min<std::size_t>(owners.size(), 5) + (owners.size() > 5 ? 1 : 0));
    for (const TValueLocation& place : places) {
        if (!place.entryId) {
            continue;
        }
        const QString owner =
            QStringLiteral("База „%1“ (ID %2): ")
                .arg(QString::fromStdString(config.ConfigList().Find(*place.entryId)->Name()))
                .arg(*place.entryId);
        if (std::distance(owners.begin(), owners.find(place.entryId)) < 5) {
            EXPECT_TRUE(warning.text.contains(owner)) << owner.toStdString();
        }
    }
    expectNoValueIn(warning.text);
    // The window shows what was loaded and holds no edit.
    EXPECT_FALSE(form->changed());
    EXPECT_EQ(items("cbConfiguration").size(), static_cast<qsizetype>(config.ConfigList().Count()));
}

TEST_F(UnreadableValuesTest, TheRightKeysGiveNoWarning) {
    useSample("v1_legacy.xml");
    start();
    EXPECT_TRUE(dialogs.calls.empty());
    type("edtHost", "-2");
    dialogs.answers = {kAnswerYes};
    click("btnSave");
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{convertLegacy(1), savedBox(kLegacyNotes)}))
        << "nothing to ask about the values";
}

TEST_F(UnreadableValuesTest, OpeningTheFileAgainWarnsAgain) {
    useSample("v1_legacy.xml");
    installWrongLegacyPassPhrase();
    start();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    const DialogCall warning = dialogs.calls[0];
    dialogs.files = {defaultPath()};
    click("btnOpenConfigFile");
    EXPECT_EQ(dialogs.calls,
              (std::vector<DialogCall>{warning, {QStringLiteral("openFile"), dir.path(), {}, 0}, warning}));
}

struct AskCase {
    const char* name;
    int answer;
    bool written;
};

class UnreadableValuesSaveTest : public UnreadableValuesTest,
                                 public ::testing::WithParamInterface<AskCase> {};

// A save asks first, No being the default; only Yes writes them.
TEST_P(UnreadableValuesSaveTest, AsksBeforeWritingThem) {
    const auto& c = GetParam();
    useSample("v1_legacy.xml");
    installWrongLegacyPassPhrase();
    start();
    const QByteArray before = fileBytes();
    type("edtHost", "-2");
    dialogs.calls.clear();
    dialogs.answers = {kAnswerYes, c.answer};
    click("btnSave");

    ASSERT_GE(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0], convertLegacy(1)) << "the conversion is asked about first";
    dialogs.calls.erase(dialogs.calls.begin());
    const DialogCall& question = dialogs.calls[0];
    EXPECT_EQ(question.caption, kWarning);
    EXPECT_EQ(question.flags, 52 | 0x100) << "Yes/No with a warning, No is the default";
    EXPECT_TRUE(question.text.endsWith(QStringLiteral(
        "\rВероятно ключовият файл не отговаря на файла. Да бъдат ли записани въпреки това?")));
    expectNoValueIn(question.text);
    EXPECT_EQ(dialogs.calls.size(), c.written ? 2u : 1u);
    if (c.written) {
        EXPECT_EQ(dialogs.calls[1], savedBox(kLegacyNotes + kUnreadableNotes));
    }
    EXPECT_EQ(fileBytes() != before, c.written);
    EXPECT_EQ(form->changed(), !c.written);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableValuesSaveTest,
                         ::testing::Values(AskCase{"No", kAnswerNo, false}, AskCase{"Yes", kAnswerYes, true}),
                         test::NameFromLabel());

// Values put right are readable again: nothing to ask.
TEST_F(UnreadableValuesTest, ValuesPutRightNeedNoQuestion) {
    useSample("v1_legacy.xml");
    installWrongLegacyPassPhrase();
    start();
    ASSERT_EQ(combo("cbConfiguration")->currentIndex(), 0);
    // The entries not shown keep what the model holds; the shown one and the key password take the boxes.
    for (std::int32_t id : {1, 2, 3, 4}) {
        ASSERT_NE(config.ConfigList().Find(id), nullptr);
        config.ConfigList().Find(id)->SetUserName("user" + std::to_string(id));
        config.ConfigList().Find(id)->SetPassword("pass" + std::to_string(id));
    }
    retype("edtUsername", "user0");
    retype("edtPassword", "pass0");
    edit("edtKeyPassword")->setText("key-pass");
    dialogs.calls.clear();
    dialogs.answers = {kAnswerYes};
    click("btnSave");
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{convertLegacy(1), kSavedBox}));
    EXPECT_EQ(reread()->GetDbSettings(0).Password(), "pass0");
    EXPECT_EQ(reread()->GetDbSettings(3).UserName(), "user3");
}

// ---- Saving a file of an older version ----

struct ConversionCase {
    const char* name;
    std::vector<int> answers; // to the question at each save, until one is written
};

class LegacyConversionTest : public SaveOutcomesTest, public ::testing::WithParamInterface<ConversionCase> {};

// Asked at each save until the user agrees; Не writes nothing; once agreed, never again for the file.
TEST_P(LegacyConversionTest, AskedUntilAgreedThenNoMore) {
    const auto& c = GetParam();
    useSample("v1_legacy.xml");
    start();
    ASSERT_EQ(config.Version(), 1);
    const QByteArray before = fileBytes();
    type("edtHost", "-2");
    for (const int answer : c.answers) {
        dialogs.calls.clear();
        dialogs.answers = {answer};
        click("btnSave");
        const bool agreed = answer == kAnswerYes || answer == kPressEnter;
        const std::vector<DialogCall> shown =
            agreed ? std::vector<DialogCall>{convertLegacy(1), savedBox(kLegacyNotes)}
                   : std::vector<DialogCall>{convertLegacy(1)};
        EXPECT_EQ(dialogs.calls, shown);
        EXPECT_EQ(fileBytes() == before, !agreed);
        EXPECT_EQ(form->changed(), !agreed);
    }
    EXPECT_GE(reread()->Version(), 3);
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), config.ServerConnectionSettings().Host());

    // The next save of the same window asks nothing more.
    type("edtHost", "3");
    dialogs.calls.clear();
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{savedBox(kLegacyNotes)});
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacyConversionTest,
                         ::testing::Values(ConversionCase{"Yes", {kAnswerYes}},
                                           ConversionCase{"EnterIsYes", {kPressEnter}},
                                           ConversionCase{"NoThenYes", {kAnswerNo, kAnswerNo, kAnswerYes}}),
                         test::NameFromLabel());

TEST_F(SaveOutcomesTest, TheConversionQuestionBelongsToTheLoadedFile) {
    // A file of the current version: nothing to ask.
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedSampleBox});

    // Another file, of an older version, is asked about; the exit question's save asks it too, and Не
    // there keeps the window and its edits.
    const QString legacy = pathIn("legacy.xml");
    ASSERT_TRUE(QFile::copy(QString::fromStdString((SharedTestData() / "config" / "v1_legacy.xml").string()),
                            legacy));
    QFile::setPermissions(legacy, QFile::ReadOwner | QFile::WriteOwner);
    dialogs.files = {legacy};
    click("btnOpenConfigFile");
    type("edtHost", "-3");
    dialogs.calls.clear();
    dialogs.answers = {kAnswerYes, kAnswerNo};
    click("btnExit");
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{kExitBox, convertLegacy(1)}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->changed());

    // Opened again after it was converted, the file is of the current version.
    dialogs.answers = {kAnswerYes};
    click("btnSave");
    dialogs.calls.clear();
    dialogs.files = {legacy};
    click("btnOpenConfigFile");
    type("edtHost", "-4");
    click("btnSave");
    EXPECT_EQ(dialogs.messages(), std::vector<DialogCall>{savedBox(kLegacyNotes)});
}

// ---- Questions before a file is replaced: Не is the default ----

enum class Situation {
    ChangedOnDisk, // someone else saved the loaded file since
    NotLoaded,     // the path names a file that the window never loaded
    ReadOnly,      // the loaded file has no write bit for anyone
    Deleted,       // someone removed the loaded file since
};

constexpr QFileDevice::Permissions kReadOnly =
    QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

class ReplaceQuestionsTest : public SaveOutcomesTest {
protected:
    // Another program saves the loaded file with its own changes.
    void colleagueSaves(const std::function<void(TRestServerConfiguration&)>& edit) const {
        TRestServerConfiguration other;
        other.LoadConfiguration(defaultPath().toStdString());
        edit(other);
        other.SaveConfigFile(defaultPath().toStdString());
    }
    // After the window loaded the sample and the host was edited: sets up the situation and gives
    // the path the save goes to, with the question that comes first.
    std::pair<QString, DialogCall> prepare(Situation situation) {
        switch (situation) {
        case Situation::ChangedOnDisk:
            colleagueSaves([](TRestServerConfiguration& c) { c.ServerConnectionSettings().SetPort(9999); });
            return {defaultPath(), replaceChanged(defaultPath())};
        case Situation::NotLoaded: {
            const QString other = pathIn("other.xml");
            EXPECT_TRUE(QFile::copy(defaultPath(), other));
            edit("edtFilePath")->setText(other);
            return {other, replaceForeign(other)};
        }
        case Situation::ReadOnly:
            EXPECT_TRUE(QFile::setPermissions(defaultPath(), kReadOnly));
            return {defaultPath(), replaceReadOnly(defaultPath())};
        case Situation::Deleted:
            EXPECT_TRUE(QFile::remove(defaultPath()));
            return {defaultPath(), createDeleted(defaultPath())};
        }
        return {};
    }
};

struct QuestionCase {
    const char* name;
    Situation situation;
};

const auto kQuestionCases = ::testing::Values(
    QuestionCase{"ChangedOnDisk", Situation::ChangedOnDisk}, QuestionCase{"NotLoaded", Situation::NotLoaded},
    QuestionCase{"ReadOnly", Situation::ReadOnly}, QuestionCase{"Deleted", Situation::Deleted});

class EnterKeepsTheFileTest : public ReplaceQuestionsTest,
                              public ::testing::WithParamInterface<QuestionCase> {};

// Enter presses the default button, whatever the flags make it: the fake answers as the real box.
TEST_P(EnterKeepsTheFileTest, ScriptedDialogs) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    const auto [target, question] = prepare(GetParam().situation);
    const QByteArray before = fileBytes(target);
    const auto permissions = QFileInfo(target).permissions();
    dialogs.calls.clear();
    dialogs.answers = {kPressEnter};
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{question});
    EXPECT_EQ(fileBytes(target), before);
    EXPECT_EQ(QFileInfo(target).permissions(), permissions);
    EXPECT_TRUE(form->changed());
    EXPECT_EQ(text("edtHost"), "SRV01-2") << "the edit stays";
}

// The same through Qt's own boxes: Enter in the question the window shows.
TEST_P(EnterKeepsTheFileTest, RealBoxes) {
    useSample("example.xml");
    TQtDialogs qtDialogs;
    form = std::make_unique<TfrmMain>(qtDialogs, config, dir.path());
    form->show();
    type("edtHost", "-2");
    const auto [target, question] = prepare(GetParam().situation);
    const QByteArray before = fileBytes(target);

    QString title;
    QString shown;
    QString defaultButton; // "No", or the text of a button of its own
    QString unexpected;    // the title of a box after the question
    QPointer<QTimer> watchAfter;
    QPointer<QTimer> watch = onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        shown = box->text();
        ASSERT_NE(box->defaultButton(), nullptr);
        defaultButton = box->standardButton(box->defaultButton()) == QMessageBox::No
                            ? QStringLiteral("No")
                            : box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Return);
        watchAfter = onNextModal([&](QWidget* next) {
            unexpected = next->windowTitle();
            next->close();
        });
    });
    click("btnSave");
    delete watch;
    delete watchAfter;

    EXPECT_EQ(title, question.caption);
    EXPECT_EQ(shown, QString(question.text).replace(QChar('\r'), QChar('\n')));
    EXPECT_EQ(defaultButton,
              question.kind == QStringLiteral("choice") ? QStringLiteral("Отказ") : QStringLiteral("No"));
    EXPECT_TRUE(unexpected.isEmpty()) << "after Enter: " << unexpected.toStdString();
    EXPECT_EQ(fileBytes(target), before);
    EXPECT_TRUE(form->changed());
    form.reset(); // before the dialogs it was given
}

INSTANTIATE_TEST_SUITE_P(Cases, EnterKeepsTheFileTest, kQuestionCases, test::NameFromLabel());

TEST_F(ReplaceQuestionsTest, ReadOnlyFileIsReplacedOnlyAfterYes) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    ASSERT_TRUE(QFile::setPermissions(defaultPath(), kReadOnly));
    const QByteArray before = fileBytes();
    dialogs.calls.clear();
    dialogs.answers = {kAnswerNo};
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{replaceReadOnly(defaultPath())});
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(form->changed());

    dialogs.calls.clear();
    dialogs.answers = {kAnswerYes};
    click("btnSave");
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{replaceReadOnly(defaultPath()), kSavedSampleBox}));
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), "SRV01-2");
    struct stat info {};
    ASSERT_EQ(::stat(defaultPath().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u) << "the file keeps its mode";
    EXPECT_FALSE(form->changed());

    // Still read-only: the next save asks again.
    type("edtHost", "3");
    dialogs.calls.clear();
    dialogs.answers = {kAnswerNo};
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{replaceReadOnly(defaultPath())});
}

TEST_F(ReplaceQuestionsTest, ADeletedFileIsCreatedAgainOnlyAfterYes) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    prepare(Situation::Deleted);
    dialogs.calls.clear();
    dialogs.answers = {kAnswerYes};
    click("btnSave");
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{createDeleted(defaultPath()), kSavedSampleBox}));
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), "SRV01-2");
}

// A colleague's save between the questions and the write is refused, not overwritten unseen.
TEST_F(ReplaceQuestionsTest, AChangeAfterTheQuestionsIsNotOverwritten) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    const std::string path = defaultPath().toStdString();
    TRestServerConfiguration onDisk;
    onDisk.LoadConfiguration(path);
    // The window asks nothing for the file as loaded; the colleague writes while the lock is taken.
    auto held = std::make_unique<TFileLock>(path, std::chrono::milliseconds(0));
    std::thread colleague([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        onDisk.ServerConnectionSettings().SetPort(9999);
        onDisk.SaveConfigFile(path);
        held.reset();
    });
    dialogs.calls.clear();
    click("btnSave");
    colleague.join();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "error");
    EXPECT_TRUE(dialogs.calls[0].text.startsWith(kNotSaved)) << dialogs.calls[0].text.toStdString();
    EXPECT_TRUE(dialogs.calls[0].text.contains(
        QStringLiteral("Файлът „%1“ е променен на диска след прочитането му.").arg(defaultPath())))
        << dialogs.calls[0].text.toStdString();
    EXPECT_EQ(reread()->ServerConnectionSettings().Port(), 9999) << "the colleague's save stays";
    EXPECT_TRUE(form->changed());
}

// velto-config holds the lock while it edits: the window's save waits for it, then writes.
TEST_F(ReplaceQuestionsTest, ASaveWaitsForAnotherWriter) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    auto held = std::make_unique<TFileLock>(defaultPath().toStdString(), std::chrono::milliseconds(0));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.reset();
    });
    dialogs.calls.clear();
    click("btnSave");
    writer.join();
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedSampleBox});
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), "SRV01-2");
}

// Every save keeps the file it replaced: the newest as NAME.bak, the one before as NAME.bak.1.
TEST_F(SaveOutcomesTest, EachSaveKeepsTheFileItReplaced) {
    useSample("example.xml");
    start();
    const QByteArray original = fileBytes();
    type("edtHost", "-2");
    click("btnSave");
    const QByteArray first = fileBytes();
    type("edtHost", "3");
    click("btnSave");
    EXPECT_EQ(fileBytes(defaultPath() + ".bak"), first);
    EXPECT_EQ(fileBytes(defaultPath() + ".bak.1"), original);
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), "SRV01-23");
}

TEST_F(ReplaceQuestionsTest, AChangedReadOnlyFileTakesBothQuestionsInTurn) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    prepare(Situation::ChangedOnDisk);
    prepare(Situation::ReadOnly);
    const QByteArray before = fileBytes();
    dialogs.calls.clear();
    dialogs.answers = {kChoiceReplace, kAnswerNo};
    click("btnSave");
    EXPECT_EQ(dialogs.calls,
              (std::vector<DialogCall>{replaceChanged(defaultPath()), replaceReadOnly(defaultPath())}));
    EXPECT_EQ(fileBytes(), before);

    dialogs.calls.clear();
    dialogs.answers = {kChoiceReplace, kAnswerYes};
    click("btnSave");
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{replaceChanged(defaultPath()),
                                                      replaceReadOnly(defaultPath()), kSavedSampleBox}));
    EXPECT_EQ(reread()->ServerConnectionSettings().Port(), 8888) << "the window's port replaced the other";
}

// ---- The differences with the file on disk, and reloading it ----

class ChangedOnDiskTest : public ReplaceQuestionsTest {
protected:
    // The window edits the host; someone else changes the port, a password and removes entry 1.
    void editBothSides() {
        useSample("example.xml");
        start();
        type("edtHost", "-2");
        colleagueSaves([](TRestServerConfiguration& c) {
            c.ServerConnectionSettings().SetPort(9999);
            c.GetDbSettings(2).SetPassword("Drugata-Parola-1");
            c.ConfigList().Remove(1);
        });
        dialogs.calls.clear();
    }
    DialogCall differencesBox() const {
        return {QStringLiteral("text"),
                QStringLiteral("Файл: %1\n"
                               "На диска → в прозореца (това записва замяната):\n"
                               "Машина: \"SRV01\" → \"SRV01-2\"\n"
                               "Порт за връзка: 9999 → 8888\n"
                               "База „Main“ (ID 1): само в прозореца (замяната ще я добави)\n"
                               "База „Archive“ (ID 2), Парола: стойността е променена")
                    .arg(defaultPath()),
                QStringLiteral("Разлики с файла на диска"), 0};
    }
};

struct DifferencesCase {
    const char* name;
    int afterwards; // the answer when the question comes again
    bool written;
};

class DifferencesThenTest : public ChangedOnDiskTest,
                            public ::testing::WithParamInterface<DifferencesCase> {};

TEST_P(DifferencesThenTest, ListsThemFieldByFieldThenAsksAgain) {
    const auto& c = GetParam();
    editBothSides();
    const QByteArray before = fileBytes();
    dialogs.answers = {kChoiceDifferences, c.afterwards};
    click("btnSave");
    std::vector<DialogCall> expected = {replaceChanged(defaultPath()), differencesBox(),
                                        replaceChanged(defaultPath())};
    if (c.written) {
        expected.push_back(kSavedSampleBox);
    }
    EXPECT_EQ(dialogs.calls, expected);
    EXPECT_FALSE(dialogs.calls[1].text.contains(QStringLiteral("Drugata-Parola-1")));
    EXPECT_EQ(fileBytes() != before, c.written);
    EXPECT_EQ(form->changed(), !c.written);
    if (c.written) {
        const auto saved = reread();
        EXPECT_EQ(saved->ServerConnectionSettings().Host(), "SRV01-2");
        EXPECT_EQ(saved->ServerConnectionSettings().Port(), 8888);
        EXPECT_NE(saved->ConfigList().Find(1), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DifferencesThenTest,
                         ::testing::Values(DifferencesCase{"Keep", kChoiceKeep, false},
                                           DifferencesCase{"Replace", kChoiceReplace, true}),
                         test::NameFromLabel());

TEST_F(ChangedOnDiskTest, DifferencesOfAFileThatNoLongerLoadsSayWhy) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    writeBytes(defaultPath(), "<RestServerConfiguration Version=\"3\">");
    dialogs.calls.clear();
    dialogs.answers = {kChoiceDifferences, kChoiceKeep};
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 3u);
    EXPECT_EQ(dialogs.calls[1].kind, QStringLiteral("text"));
    EXPECT_TRUE(
        dialogs.calls[1].text.startsWith(QStringLiteral("Файл: %1\nФайлът на диска не може да бъде зареден "
                                                        "за сравнение.\nФайлът не е валиден XML: ред 1, "
                                                        "колона 37 (")
                                             .arg(defaultPath())))
        << dialogs.calls[1].text.toStdString();
    EXPECT_EQ(fileBytes(), "<RestServerConfiguration Version=\"3\">");
}

TEST_F(ChangedOnDiskTest, ReloadShowsTheFileAndDropsTheEdits) {
    useSample("example.xml");
    start();
    pick("cbConfiguration", 1); // Archive
    type("edtUsername", "-edited");
    type("edtHost", "-2");
    colleagueSaves([](TRestServerConfiguration& c) {
        c.ServerConnectionSettings().SetPort(9999);
        c.GetDbSettings(2).SetDatabaseID(70);
    });
    const QByteArray theirs = fileBytes();
    dialogs.calls.clear();
    dialogs.answers = {kChoiceReload};
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{replaceChanged(defaultPath())})
        << "nothing saved, nothing said";
    EXPECT_EQ(fileBytes(), theirs);
    EXPECT_EQ(text("edtPortNo"), "9999");
    EXPECT_EQ(text("edtHost"), "SRV01");
    EXPECT_EQ(combo("cbConfiguration")->currentText(), "Archive") << "the entry in view stays in view";
    EXPECT_EQ(text("edtDatabaseID"), "70");
    EXPECT_FALSE(text("edtUsername").endsWith(QStringLiteral("-edited")));
    EXPECT_FALSE(form->changed());
    EXPECT_FALSE(saveEnabled());

    // The window holds the reloaded file: the next save replaces it without a question.
    type("edtHost", "-3");
    dialogs.calls.clear();
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedSampleBox});
    const auto saved = reread();
    EXPECT_EQ(saved->ServerConnectionSettings().Host(), "SRV01-3");
    EXPECT_EQ(saved->ServerConnectionSettings().Port(), 9999);
}

TEST_F(ChangedOnDiskTest, ReloadOfAFileThatNoLongerLoadsKeepsTheEdits) {
    useSample("example.xml");
    start();
    type("edtHost", "-2");
    const QByteArray broken = "<RestServerConfiguration Version=\"3\">";
    writeBytes(defaultPath(), broken);
    dialogs.calls.clear();
    dialogs.answers = {kChoiceReload};
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0], replaceChanged(defaultPath()));
    const DialogCall& why = dialogs.calls[1];
    EXPECT_EQ(why.caption, kWarning);
    EXPECT_EQ(why.flags, 48);
    EXPECT_TRUE(why.text.startsWith(
        QStringLiteral("Файлът „%1“ не може да бъде зареден отново; промените в прозореца са запазени.\r"
                       "Файлът не е валиден XML: ред 1, колона 37 (")
            .arg(defaultPath())))
        << why.text.toStdString();
    EXPECT_EQ(fileBytes(), broken);
    EXPECT_EQ(text("edtHost"), "SRV01-2");
    EXPECT_TRUE(form->changed());
    EXPECT_EQ(combo("cbConfiguration")->count(), 2);
}

} // namespace
} // namespace velto::test
