#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace velto::test {
namespace {

// Runs act on the next modal window other than `besides` once it is up.
void onNextModal(std::function<void(QWidget*)> act, QWidget* besides = nullptr) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, besides] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == besides || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

struct BoxCase {
    const char* name;
    int flags;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton press; // NoButton: Escape, Close: the window's close button
    int result;
};

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, MapsFlagsAndAnswers) {
    const auto& c = GetParam();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QString text;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        text = box->text();
        for (auto* button : box->buttons())
            buttons.append(box->standardButton(button));
        if (c.press == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else if (c.press == QMessageBox::Close)
            box->close();
        else
            box->button(c.press)->click();
    });
    TQtDialogs dialogs;
    EXPECT_EQ(dialogs.messageBox(QStringLiteral("първи\rвтори"), QStringLiteral("Заглавие"), c.flags),
              c.result);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(text, QStringLiteral("първи\nвтори"));
    std::sort(buttons.begin(), buttons.end());
    auto expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buttons, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageBoxTest,
    ::testing::Values(
        BoxCase{"StopOk", 16, QMessageBox::Critical, {QMessageBox::Ok}, QMessageBox::Ok, 1},
        BoxCase{"StopEscape", 16, QMessageBox::Critical, {QMessageBox::Ok}, QMessageBox::NoButton, 1},
        BoxCase{"InformationOk", 64, QMessageBox::Information, {QMessageBox::Ok}, QMessageBox::Ok, 1},
        BoxCase{"QuestionYes",
                51,
                QMessageBox::Warning,
                {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
                QMessageBox::Yes,
                6},
        BoxCase{"QuestionNo",
                51,
                QMessageBox::Warning,
                {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
                QMessageBox::No,
                7},
        BoxCase{"QuestionEscape",
                51,
                QMessageBox::Warning,
                {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
                QMessageBox::NoButton,
                2},
        BoxCase{"QuestionClosed",
                51,
                QMessageBox::Warning,
                {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
                QMessageBox::Close,
                2},
        BoxCase{"OkCancelQuestionIcon",
                33,
                QMessageBox::Question,
                {QMessageBox::Ok, QMessageBox::Cancel},
                QMessageBox::Cancel,
                2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputQueryTest, ReturnsTheAnswerOrCancel) {
    TQtDialogs dialogs;
    onNextModal([](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->windowTitle(), QStringLiteral("Заглавие"));
        EXPECT_EQ(input->labelText(), QStringLiteral("Въведете:"));
        input->setTextValue(QStringLiteral("нещо"));
        input->accept();
    });
    QString value;
    EXPECT_TRUE(dialogs.inputQuery(QStringLiteral("Заглавие"), QStringLiteral("Въведете:"), value));
    EXPECT_EQ(value, QStringLiteral("нещо"));

    onNextModal([](QWidget* modal) { modal->close(); });
    QString untouched = QStringLiteral("старо");
    EXPECT_FALSE(dialogs.inputQuery(QStringLiteral("Заглавие"), QStringLiteral("Въведете:"), untouched));
    EXPECT_EQ(untouched, QStringLiteral("старо"));
}

class SelectFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    // Types a folder name into the open folder dialog and presses Return.
    static void typeFolder(QWidget* modal, const QString& name) {
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QTemporaryDir dir_;
    QString previous_;
};

TEST_F(SelectFolderTest, CreatesATypedFolderOnlyAfterYes) {
    bool stayedOpen = false;
    onNextModal([&](QWidget* folderDialog) {
        EXPECT_EQ(QDir(qobject_cast<QFileDialog*>(folderDialog)->directory()).canonicalPath(),
                  QDir(dir_.path()).canonicalPath());
        // First refuse to create it, then agree.
        onNextModal(
            [&, folderDialog](QWidget* question) {
                qobject_cast<QMessageBox*>(question)->button(QMessageBox::No)->click();
                QTimer::singleShot(50, folderDialog, [&, folderDialog] {
                    stayedOpen = folderDialog->isVisible();
                    onNextModal(
                        [](QWidget* again) {
                            qobject_cast<QMessageBox*>(again)->button(QMessageBox::Yes)->click();
                        },
                        folderDialog);
                    typeFolder(folderDialog, QStringLiteral("нова/вложена"));
                });
            },
            folderDialog);
        typeFolder(folderDialog, QStringLiteral("нова/вложена"));
    });
    TQtDialogs dialogs;
    const QString chosen = dialogs.selectFolder();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(chosen, QDir::toNativeSeparators(QDir(dir_.path()).filePath(QStringLiteral("нова/вложена"))));
    EXPECT_TRUE(QFileInfo(chosen).isDir());
}

TEST_F(SelectFolderTest, StartsInTheCurrentFolderEveryTime) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("elsewhere")));
    onNextModal([&](QWidget* modal) { typeFolder(modal, QDir(dir_.path()).filePath("elsewhere")); });
    TQtDialogs dialogs;
    ASSERT_FALSE(dialogs.selectFolder().isEmpty());
    QString startedIn;
    onNextModal([&](QWidget* modal) {
        startedIn = qobject_cast<QFileDialog*>(modal)->directory().canonicalPath();
        qobject_cast<QDialog*>(modal)->reject();
    });
    dialogs.selectFolder();
    EXPECT_EQ(startedIn, QDir(dir_.path()).canonicalPath());
}

TEST_F(SelectFolderTest, CancelGivesAnEmptyPath) {
    onNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    TQtDialogs dialogs;
    EXPECT_EQ(dialogs.selectFolder(), QString());
}

} // namespace
} // namespace velto::test
