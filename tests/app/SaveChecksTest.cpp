// The checks of `check` before a save: what the save would bring in is listed and stops it unless
// the user saves anyway; a finding chosen goes to its box; what the file had already, and
// warnings, follow the success message.
#include "MainFormFixture.h"
#include "NextModal.h"
#include "WindowMessages.h"

#include "support/TestCertificates.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

#include <ctime>
#include <functional>

namespace velto::test {
namespace {

const QString kKeyPassword = QStringLiteral("Ключ-парола-7");
const QStringList kChecksButtons = {QStringLiteral("Запис въпреки това"), QStringLiteral("Отказ")};
constexpr std::time_t kDay = 24 * 60 * 60;

class SaveChecksTest : public MainFormTest {
public:
    // For the table's edits.
    using MainFormTest::click;
    using MainFormTest::dialogs;
    using MainFormTest::erase;
    using MainFormTest::pathIn;
    using MainFormTest::pick;
    using MainFormTest::retype;
    using MainFormTest::type;

protected:
    // Certificates and a key that pass every check, made now so that none expires.
    void makeSslFiles(std::time_t certificateDays = 365) {
        const std::time_t now = std::time(nullptr);
        KeyPtr rootKey = MakeKey();
        CertificatePtr root =
            MakeCertificate({"Test Root", now - kDay, now + 3650 * kDay, true}, rootKey.get());
        KeyPtr key = MakeKey();
        CertificatePtr certificate =
            MakeCertificate({"srv01.example.com", now - kDay, now + certificateDays * kDay, false,
                             SignatureDigest::Sha256, "serverAuth", "DNS:srv01.example.com"},
                            key.get(), root.get(), rootKey.get());
        writeBytes(pathIn("root.pem"), QByteArray::fromStdString(CertificatePem(root.get())));
        writeBytes(pathIn("cert.pem"), QByteArray::fromStdString(CertificatePem(certificate.get())));
        writeBytes(pathIn("key.pem"), QByteArray::fromStdString(KeyText(key.get(), KeyForm::Pkcs8Encrypted,
                                                                        kKeyPassword.toStdString())));
        QFile::setPermissions(pathIn("key.pem"), QFile::ReadOwner | QFile::WriteOwner);
    }

    // The sample with working SSL files and log folder, saved by the window: a file with no error.
    void startWithCleanFile() {
        makeSslFiles();
        useSample("example.xml");
        start();
        retype("edtHost", QStringLiteral("srv01.example.com"));
        retype("edtRootCert", pathIn("root.pem"));
        retype("edtCertFile", pathIn("cert.pem"));
        retype("edtKeyFile", pathIn("key.pem"));
        retype("edtKeyPassword", kKeyPassword);
        retype("edtSysLogFile", pathIn("rest.log"));
        click("btnSave");
        ASSERT_EQ(dialogs.calls.size(), 1U);
        ASSERT_EQ(dialogs.calls[0].kind, QStringLiteral("message"));
        ASSERT_TRUE(dialogs.calls[0].text.startsWith(kSaved)) << dialogs.calls[0].text.toStdString();
        dialogs.calls.clear();
    }

    // The list box of the last save; fails when there was none.
    DialogCall listShown() const {
        for (const DialogCall& call : dialogs.calls) {
            if (call.kind == QStringLiteral("list")) {
                return call;
            }
        }
        ADD_FAILURE() << "no list of findings";
        return {};
    }
    int placeOf(const QStringList& items, const QString& wanted) const {
        for (int i = 0; i < items.size(); ++i) {
            if (items[i] == wanted) {
                return static_cast<int>(i);
            }
        }
        ADD_FAILURE() << "no item \"" << wanted.toStdString() << "\" in ["
                      << items.join(QStringLiteral(" | ")).toStdString() << "]";
        return 0;
    }
    QString focusedName() const {
        const QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    }
};

struct FindingCase {
    const char* name;
    // The edit, made through the window's controls.
    std::function<void(SaveChecksTest&)> edit;
    QString item;      // the finding as the list shows it
    const char* box;   // the box that has the focus after the finding is chosen; for a box the
                       // window never shows, the save button, which keeps it
    int selectedEntry; // the list's index then
};

// Each finding kind an edit can bring in, with the box it belongs to. Entry findings are made on
// the second entry while the first is shown: choosing one shows its entry.
const FindingCase kFindingCases[] = {
    {"PortNotSet", [](SaveChecksTest& t) { t.retype("edtPortNo", QStringLiteral("0")); },
     QStringLiteral("Порт за връзка: Портът не е зададен."), "edtPortNo", 0},
    {"PortsNotDistinct", [](SaveChecksTest& t) { t.retype("edtFilePort", QStringLiteral("8888")); },
     QStringLiteral("Файлов порт: Същият порт е зададен и в друго поле."), "edtFilePort", 0},
    {"HostInvalid", [](SaveChecksTest& t) { t.retype("edtHost", QStringLiteral("srv..01")); },
     QStringLiteral("Машина: Името на машината не е валидно име или адрес."), "edtHost", 0},
    {"PortalUrlInvalid", [](SaveChecksTest& t) { t.retype("edtPortalUrl", QStringLiteral("портал")); },
     QStringLiteral("Url на портала: Адресът на портала не е пълен уеб адрес."), "btnSave", 0},
    {"LogFileIsFolder", [](SaveChecksTest& t) { t.retype("edtSysLogFile", t.pathIn(".")); },
     QStringLiteral("Системен журнален файл: Журналният файл е папка."), "edtSysLogFile", 0},
    {"KeyPasswordWrong", [](SaveChecksTest& t) { t.retype("edtKeyPassword", QStringLiteral("грешна")); },
     QStringLiteral("Парола за Key.pem: Паролата на ключа е грешна."), "edtKeyPassword", 0},
    {"CertificateMissing", [](SaveChecksTest& t) { t.retype("edtCertFile", t.pathIn("none.pem")); },
     QStringLiteral("Cert файл: Файлът не съществува."), "edtCertFile", 0},
    {"DatabaseIdNotSet",
     [](SaveChecksTest& t) {
         t.pick("cbConfiguration", 1);
         t.retype("edtDatabaseID", QStringLiteral("0"));
         t.pick("cbConfiguration", 0);
     },
     QStringLiteral("Конфигурация „Archive“ (ID 2), Идентификатор на базата: "
                    "Идентификаторът на базата не е зададен (0)."),
     "edtDatabaseID", 1},
    {"EmptyUserName",
     [](SaveChecksTest& t) {
         t.pick("cbConfiguration", 1);
         t.erase("edtUsername");
         t.pick("cbConfiguration", 0);
     },
     QStringLiteral("Конфигурация „Archive“ (ID 2), Потребител: Потребителското име е празно."),
     "edtUsername", 1},
    {"EmptyPassword",
     [](SaveChecksTest& t) {
         t.pick("cbConfiguration", 1);
         t.erase("edtPassword");
         t.pick("cbConfiguration", 0);
     },
     QStringLiteral("Конфигурация „Archive“ (ID 2), Парола: Паролата е празна."), "edtPassword", 1},
    {"DuplicateName",
     [](SaveChecksTest& t) {
         t.dialogs.inputs = {QStringLiteral("3"), QStringLiteral("Main")};
         t.click("btnAddConfigId");
         t.retype("edtDatabaseID", QStringLiteral("9"));
         t.type("edtUsername", QStringLiteral("потребител"));
         t.type("edtPassword", QStringLiteral("парола"));
         t.pick("cbConfiguration", 0);
         t.dialogs.calls.clear();
     },
     QStringLiteral("Конфигурация „Main“ (ID 3), Име: Друга конфигурация има същото име."), "cbConfiguration",
     2},
};

class FindingKinds : public SaveChecksTest, public ::testing::WithParamInterface<FindingCase> {};

TEST_P(FindingKinds, AreListedBlockTheSaveAndLeadToTheirBox) {
    const FindingCase& row = GetParam();
    startWithCleanFile();
    const QByteArray clean = fileBytes();
    row.edit(*this);

    // Enter presses Отказ: nothing is written.
    dialogs.answers = {kPressEnter};
    click("btnSave");
    const DialogCall shown = listShown();
    EXPECT_EQ(shown.caption, kWarning);
    EXPECT_EQ(shown.buttons, kChecksButtons);
    EXPECT_TRUE(shown.items.contains(row.item)) << shown.items.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(dialogs.calls.size(), 1U) << "no success message after Отказ";
    EXPECT_EQ(fileBytes(), clean);
    EXPECT_TRUE(saveEnabled());

    // Choosing the finding shows its entry and its box; nothing is written.
    dialogs.calls.clear();
    dialogs.answers = {ChooseItem(placeOf(shown.items, row.item))};
    click("btnSave");
    EXPECT_EQ(dialogs.calls.size(), 1U);
    EXPECT_EQ(fileBytes(), clean);
    EXPECT_EQ(combo("cbConfiguration")->currentIndex(), row.selectedEntry);
    EXPECT_EQ(focusedName(), QLatin1String(row.box));

    // Saved anyway: written, and the next save does not ask again about what the file has now.
    dialogs.calls.clear();
    dialogs.answers = {kSaveAnyway};
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 2U);
    EXPECT_TRUE(dialogs.calls[1].text.startsWith(kSaved)) << dialogs.calls[1].text.toStdString();
    EXPECT_NE(fileBytes(), clean);
    EXPECT_FALSE(saveEnabled());
    type("edtServiceName", QStringLiteral("2"));
    dialogs.calls.clear();
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 1U);
    EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("message"));
    EXPECT_TRUE(dialogs.calls[0].text.startsWith(kSaved));
    EXPECT_TRUE(dialogs.calls[0].text.contains(row.item)) << dialogs.calls[0].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SaveChecks, FindingKinds, ::testing::ValuesIn(kFindingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveChecksTest, WarningsFollowTheSuccessMessage) {
    makeSslFiles(10); // a certificate that expires in 10 days: a warning
    useSample("example.xml");
    start();
    retype("edtHost", QStringLiteral("srv01.example.com"));
    retype("edtRootCert", pathIn("root.pem"));
    retype("edtCertFile", pathIn("cert.pem"));
    retype("edtKeyFile", pathIn("key.pem"));
    retype("edtKeyPassword", kKeyPassword);
    retype("edtSysLogFile", pathIn("rest.log"));
    retype("edtCommandPort", QStringLiteral("0")); // the command port not set: a warning
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 1U);
    const QString text = dialogs.calls[0].text;
    EXPECT_TRUE(text.startsWith(kSaved)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Cert файл: Срокът на валидност на сертификата изтича скоро.")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Команден порт: Портът не е зададен."))) << text.toStdString();
    EXPECT_EQ(reread()->ServerConnectionSettings().CommandPort(), 0);
}

TEST_F(SaveChecksTest, ErrorsTheFileHadAlreadyDoNotStopTheSave) {
    // The sample names SSL files that do not exist here and a log folder of another system.
    useSample("example.xml");
    start();
    retype("edtServiceName", QStringLiteral("Друга услуга"));
    click("btnSave");
    ASSERT_EQ(dialogs.calls.size(), 1U);
    const QString text = dialogs.calls[0].text;
    EXPECT_EQ(dialogs.calls[0].kind, QStringLiteral("message"));
    EXPECT_TRUE(text.startsWith(kSaved)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Cert файл: Файлът не съществува."))) << text.toStdString();
    EXPECT_EQ(reread()->ServerConnectionSettings().ServiceName(), "Друга услуга");
}

struct UnstorableCase {
    const char* box;
    const char* field; // as the window names it
};

class UnstorableValues : public SaveChecksTest, public ::testing::WithParamInterface<UnstorableCase> {};

// A character the key file's code page lacks can't be encrypted as every other writer would: the save
// stops before it writes anything, says which value in the window's words and goes to its box.
TEST_P(UnstorableValues, StopTheSaveAtTheirBox) {
    useSample("example.xml");
    start();
    const QByteArray before = fileBytes();
    type(GetParam().box, QStringLiteral("日本"));
    edit("edtHost")->setFocus();
    click("btnSave");
    EXPECT_EQ(dialogs.calls,
              (std::vector<DialogCall>{{QStringLiteral("error"),
                                        QStringLiteral("Конфигурацията не е записана.\nКонфигурация „Main“ "
                                                       "(ID 1), %1: стойността съдържа знаци, които кодовата "
                                                       "таблица „windows-1251“ не може да съхрани.")
                                            .arg(QString::fromUtf8(GetParam().field)),
                                        {},
                                        0}}));
    // The window's own focus: the test's window need not be the active one.
    ASSERT_NE(form->focusWidget(), nullptr);
    EXPECT_EQ(form->focusWidget()->objectName(), QString::fromUtf8(GetParam().box));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(form->changed());
}

INSTANTIATE_TEST_SUITE_P(SaveChecks, UnstorableValues,
                         ::testing::Values(UnstorableCase{"edtUsername", "Потребител"},
                                           UnstorableCase{"edtPassword", "Парола"}),
                         [](const auto& info) { return std::string(info.param.box); });

TEST_F(SaveChecksTest, ChoosingAFindingOnAnotherPageShowsThatPage) {
    startWithCleanFile();
    auto* pages = get<QTabWidget>("pgcConfigurations");
    const QWidget* keyPage = nullptr;
    for (QWidget* w = edit("edtKeyPassword"); w; w = w->parentWidget()) {
        if (pages->indexOf(w) >= 0) {
            keyPage = w;
        }
    }
    ASSERT_NE(keyPage, nullptr);
    retype("edtKeyPassword", QStringLiteral("грешна"));
    pages->setCurrentIndex(pages->indexOf(const_cast<QWidget*>(keyPage)) == 0 ? 1 : 0);
    dialogs.answers = {ChooseItem(0)};
    click("btnSave");
    EXPECT_EQ(pages->currentWidget(), keyPage);
    EXPECT_EQ(focusedName(), QStringLiteral("edtKeyPassword"));
}

// The real list box: its items are the findings, Отказ is the default button and writes nothing.
// With VELTO_SHOT_DIR set, the box is saved there as findings.png (run under Xvfb for a real one).
TEST_F(SaveChecksTest, TheRealListBoxShowsTheFindings) {
    useSample("example.xml");
    TQtDialogs real;
    form = std::make_unique<TfrmMain>(real, config, dir.path());
    form->show();
    QApplication::processEvents();
    const QByteArray before = fileBytes();
    retype("edtPortNo", QStringLiteral("0"));
    QStringList items;
    QString defaultButton;
    onNextModal([&](QWidget* box) {
        if (auto* list = box->findChild<QListWidget*>(QStringLiteral("lstItems"))) {
            for (int i = 0; i < list->count(); ++i) {
                items << list->item(i)->text();
            }
        }
        for (auto* button : box->findChildren<QPushButton*>()) {
            if (button->isDefault()) {
                defaultButton = button->text();
            }
        }
        if (const QByteArray shots = qgetenv("VELTO_SHOT_DIR"); !shots.isEmpty()) {
            box->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("findings.png")));
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    click("btnSave");
    EXPECT_TRUE(items.contains(QStringLiteral("Порт за връзка: Портът не е зададен.")))
        << items.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(defaultButton, QStringLiteral("Отказ"));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(form->changed());
    form.reset();
}

} // namespace
} // namespace velto::test
