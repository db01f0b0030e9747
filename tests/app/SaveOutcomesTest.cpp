// What a save tells the user: a file left alone because it already holds the configuration, a
// target that is no regular file, the owner kept, and legacy values that a wrong key file turned
// into unreadable text.
#include "MainFormFixture.h"
#include "WindowMessages.h"

#include "config/LegacyValues.h"
#include "protection/KeyStore.h"
#include "support/SocketFile.h"
#include "support/TestNames.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace velto::test {
namespace {

const DialogCall kUnchangedBox =
    message(QStringLiteral("Файлът вече съдържа тази конфигурация: нищо не е записано."),
            QStringLiteral("Информация"), 64);
const QString kNotSaved = QStringLiteral("Конфигурацията не е записана.\n");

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
    ASSERT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedBox});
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
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kUnchangedBox});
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
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{kExitBox, kUnchangedBox}));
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
    EXPECT_TRUE(box.text.startsWith(kNotSaved + QStringLiteral("Cannot save the file \"%1\"").arg(target)))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QLatin1String(c.reason))) << box.text.toStdString();
    EXPECT_EQ(listing(), before) << "no file and no temporary file is left";
    EXPECT_EQ(QFileInfo(target).isDir(), kind == "folder");
    EXPECT_FALSE(QFileInfo(target).isFile());
    EXPECT_TRUE(form->changed());
    EXPECT_TRUE(saveEnabled());

    // The window goes on working: saved where a file may stand, the edit is written.
    edit("edtFilePath")->setText(defaultPath());
    click("btnSave");
    EXPECT_EQ(dialogs.calls.back(), kSavedBox);
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), "SRV01-2");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTargetTest,
                         ::testing::Values(TargetCase{"NamedPipe", "fifo", "named pipe (FIFO)"},
                                           TargetCase{"Folder", "folder", "Is a directory"},
                                           TargetCase{"Socket", "socket", "a socket"}),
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
    ASSERT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedBox});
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
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedBox}) << "nothing to ask before saving";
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
    dialogs.answers = {c.answer};
    click("btnSave");

    ASSERT_FALSE(dialogs.calls.empty());
    const DialogCall& question = dialogs.calls[0];
    EXPECT_EQ(question.caption, kWarning);
    EXPECT_EQ(question.flags, 52 | 0x100) << "Yes/No with a warning, No is the default";
    EXPECT_TRUE(question.text.endsWith(QStringLiteral(
        "\rВероятно ключовият файл не отговаря на файла. Да бъдат ли записани въпреки това?")));
    expectNoValueIn(question.text);
    EXPECT_EQ(dialogs.calls.size(), c.written ? 2u : 1u);
    if (c.written) {
        EXPECT_EQ(dialogs.calls[1], kSavedBox);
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
    click("btnSave");
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedBox});
    EXPECT_EQ(reread()->GetDbSettings(0).Password(), "pass0");
    EXPECT_EQ(reread()->GetDbSettings(3).UserName(), "user3");
}

} // namespace
} // namespace velto::test
