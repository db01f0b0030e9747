/*
 * Opens the Qt dialogs behind TQtDialogs and plays the user who answers them. A dialog call
 * returns only when its dialog closes, so a test first arms onNextModal() and then makes the call.
 * The callback runs inside the dialog's own event loop, copies what it sees into locals of the
 * test and closes the dialog; the checks on those locals follow after the return. A callback acts
 * once, so each further dialog needs a new one. For a box that opens on top of a dialog, the outer
 * callback arms the inner one and excludes the outer dialog.
 */
#include "NextModal.h"
#include "QtTempFolder.h"
#include "app/Dialogs.h"
#include "app/Translation.h"
#include "support/TestNames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace velto::test {
namespace {

constexpr TMessageStyle kStop{TMessageButtons::Ok, TMessageIcon::Stop};
constexpr TMessageStyle kInformation{TMessageButtons::Ok, TMessageIcon::Information};
constexpr TMessageStyle kYesNoCancel{TMessageButtons::YesNoCancel, TMessageIcon::Warning};
constexpr TMessageStyle kOkCancelQuestion{TMessageButtons::OkCancel, TMessageIcon::Question};
// A choice box's style: the warning icon and the default button's place.
constexpr TMessageStyle warningWithDefault(int place) {
    // The Ok here puts no button on a choice box: its buttons come from the list of texts alone.
    return {TMessageButtons::Ok, TMessageIcon::Warning, place};
}

struct BoxCase {
    const char* name;
    TMessageStyle style;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton press; // NoButton: Escape, Close: the window's close button
    TMessageResult result;
};

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, MapsFlagsAndAnswers) {
    const auto& c = GetParam();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QString text;
    // The locals captured by reference outlive the callback, because messageBox() below does not
    // return until the box is closed.
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        text = box->text();
        for (auto* button : box->buttons()) {
            buttons.append(box->standardButton(button));
        }
        // NoButton and Close are used as signals, since no case expects either as a button on the
        // box.
        if (c.press == QMessageBox::NoButton) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (c.press == QMessageBox::Close) {
            // close() sends a close event, as the title bar's button does, and so takes another
            // way than Escape.
            box->close();
        } else {
            box->button(c.press)->click();
        }
    });
    TQtDialogs dialogs;
    // The \r in the text is the caller's line break; the box must receive \n in its place, which
    // the check on text below looks at.
    EXPECT_EQ(dialogs.messageBox(QStringLiteral("първи\rвтори"), QStringLiteral("Заглавие"), c.style),
              c.result);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(text, QStringLiteral("първи\nвтори"));
    // The order in which buttons() lists them is not what this test is about, so both lists are
    // sorted and compared as sets. The expected list is copied first since the parameter is const.
    std::sort(buttons.begin(), buttons.end());
    auto expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buttons, expected);
}

// Escape and closing give Cancel where the box has a Cancel button. Where Ok is the only button
// Escape gives Ok, so the caller of a plain message needs no case for a dismissed box.
INSTANTIATE_TEST_SUITE_P(Cases, MessageBoxTest,
                         ::testing::Values(BoxCase{"StopOk",
                                                   kStop,
                                                   QMessageBox::Critical,
                                                   {QMessageBox::Ok},
                                                   QMessageBox::Ok,
                                                   TMessageResult::Ok},
                                           BoxCase{"StopEscape",
                                                   kStop,
                                                   QMessageBox::Critical,
                                                   {QMessageBox::Ok},
                                                   QMessageBox::NoButton,
                                                   TMessageResult::Ok},
                                           BoxCase{"InformationOk",
                                                   kInformation,
                                                   QMessageBox::Information,
                                                   {QMessageBox::Ok},
                                                   QMessageBox::Ok,
                                                   TMessageResult::Ok},
                                           BoxCase{"QuestionYes",
                                                   kYesNoCancel,
                                                   QMessageBox::Warning,
                                                   {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
                                                   QMessageBox::Yes,
                                                   TMessageResult::Yes},
                                           BoxCase{"QuestionNo",
                                                   kYesNoCancel,
                                                   QMessageBox::Warning,
                                                   {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
                                                   QMessageBox::No,
                                                   TMessageResult::No},
                                           BoxCase{"QuestionEscape",
                                                   kYesNoCancel,
                                                   QMessageBox::Warning,
                                                   {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
                                                   QMessageBox::NoButton,
                                                   TMessageResult::Cancel},
                                           BoxCase{"QuestionClosed",
                                                   kYesNoCancel,
                                                   QMessageBox::Warning,
                                                   {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
                                                   QMessageBox::Close,
                                                   TMessageResult::Cancel},
                                           BoxCase{"OkCancelQuestionIcon",
                                                   kOkCancelQuestion,
                                                   QMessageBox::Question,
                                                   {QMessageBox::Ok, QMessageBox::Cancel},
                                                   QMessageBox::Cancel,
                                                   TMessageResult::Cancel}),
                         test::NameFromLabel());

// The style may name a default place, counted from 0 in the order Yes, No, Cancel.
struct DefaultCase {
    const char* name;
    TMessageStyle style;
    QMessageBox::StandardButton button; // the default, which Enter presses
    TMessageResult result;
};

class DefaultButtonTest : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultButtonTest, EnterPressesTheButtonTheFlagsChoose) {
    const auto& c = GetParam();
    QMessageBox::StandardButton chosen = QMessageBox::NoButton;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // Kept apart from the answer, so the test tells a wrong default from an Enter that does
        // not reach it. It is read before the key press because that closes the box.
        chosen = box->standardButton(box->defaultButton());
        QTest::keyClick(box, Qt::Key_Return);
    });
    TQtDialogs dialogs;
    EXPECT_EQ(dialogs.messageBox(QStringLiteral("Въпрос?"), QStringLiteral("Заглавие"), c.style), c.result);
    EXPECT_EQ(chosen, c.button);
}

// Place 1 of Yes and No is No, and place 2 with Cancel added is Cancel. Place 3 with two buttons
// points past the end and falls back to the first, Yes, rather than to no default.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultButtonTest,
    ::testing::Values(DefaultCase{"YesNoFirst",
                                  {TMessageButtons::YesNo, TMessageIcon::Warning},
                                  QMessageBox::Yes,
                                  TMessageResult::Yes},
                      DefaultCase{"YesNoSecond",
                                  {TMessageButtons::YesNo, TMessageIcon::Warning, 1},
                                  QMessageBox::No,
                                  TMessageResult::No},
                      DefaultCase{"YesNoCancelThird",
                                  {TMessageButtons::YesNoCancel, TMessageIcon::Warning, 2},
                                  QMessageBox::Cancel,
                                  TMessageResult::Cancel},
                      DefaultCase{"PastTheLastIsTheFirst",
                                  {TMessageButtons::YesNo, TMessageIcon::Warning, 3},
                                  QMessageBox::Yes,
                                  TMessageResult::Yes},
                      DefaultCase{"OkAlone", kInformation, QMessageBox::Ok, TMessageResult::Ok}),
    test::NameFromLabel());

// ---- A question with buttons of its own ----

const QStringList kChoices = {QStringLiteral("Замяна"), QStringLiteral("Разлики"),
                              QStringLiteral("Презареждане"), QStringLiteral("Отказ")};

// The box's buttons from left to right.
QList<QPushButton*> buttonsOnScreen(QMessageBox* box) {
    QList<QPushButton*> buttons;
    for (auto* button : box->buttons()) {
        buttons.append(qobject_cast<QPushButton*>(button));
    }
    // buttons() need not follow the screen, so they are sorted by their left edges. A button's own
    // x() counts from its parent widget, and mapTo() turns it into a position within the box.
    std::sort(buttons.begin(), buttons.end(), [box](QPushButton* a, QPushButton* b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    return buttons;
}

// Negative values of press stand for keys and closing, because 0 to 3 are places in kChoices.
struct ChoiceCase {
    const char* name;
    TMessageStyle style; // the icon and the default button's place
    int press;           // the place of the button clicked; -1 Enter, -2 Escape, -3 the window's close button
    int expected;        // the place returned
};

class ChoiceBoxTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceBoxTest, ShowsTheButtonsInOrderAndReturnsThePressedOnesPlace) {
    const auto& c = GetParam();
    QStringList shown;
    QString defaultText;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        icon = box->icon();
        // Sorted before anything is pressed, so that the places in press mean what a user sees. A
        // layout that moved the buttons about would fail on shown.
        const auto buttons = buttonsOnScreen(box);
        for (auto* button : buttons) {
            shown << button->text();
        }
        // A box without a default button gives an empty text here, which matches none of the
        // choices and fails the check.
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (c.press == -1) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (c.press == -2) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (c.press == -3) {
            box->close();
        } else {
            buttons.at(c.press)->click();
        }
    });
    TQtDialogs dialogs;
    EXPECT_EQ(
        dialogs.choiceBox(QStringLiteral("първи\rвтори"), QStringLiteral("Заглавие"), c.style, kChoices),
        c.expected);
    EXPECT_EQ(text, QStringLiteral("първи\nвтори"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(shown, kChoices);
    EXPECT_EQ(defaultText, kChoices.value(c.style.defaultPlace, kChoices.first()));
}

// Escape and closing return 3, the last place, even where the default is 0 or 1. In the click
// cases the clicked button is never the default one, so returning the default by mistake would
// fail: ClickThird has default 3 and must return 2.
INSTANTIATE_TEST_SUITE_P(Cases, ChoiceBoxTest,
                         ::testing::Values(ChoiceCase{"EnterPressesTheFourth", warningWithDefault(3), -1, 3},
                                           ChoiceCase{"EnterPressesTheSecond", warningWithDefault(1), -1, 1},
                                           ChoiceCase{"WithoutAPlaceEnterPressesTheFirst",
                                                      warningWithDefault(0), -1, 0},
                                           ChoiceCase{"EscapePressesTheLast", warningWithDefault(1), -2, 3},
                                           ChoiceCase{"ClosingPressesTheLast", warningWithDefault(0), -3, 3},
                                           ChoiceCase{"ClickFirst", warningWithDefault(3), 0, 0},
                                           ChoiceCase{"ClickSecond", warningWithDefault(3), 1, 1},
                                           ChoiceCase{"ClickThird", warningWithDefault(3), 2, 2},
                                           ChoiceCase{"ClickLast", warningWithDefault(0), 3, 3}),
                         test::NameFromLabel());

// The text has a line break, an arrow and Bulgarian quotes, all of which must come back from the
// view unaltered.
TEST(TextBoxTest, ShowsTheTextReadOnlyAndEnterClosesIt) {
    const QString text =
        QStringLiteral("Порт за връзка: 8888 → 9443\nБаза „Main“ (ID 1), Парола: стойността е "
                       "променена");
    QString title;
    QString shown;
    bool readOnly = false;
    bool stillOpen = false;
    onNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        auto* view = modal->findChild<QPlainTextEdit*>(QStringLiteral("txtText"));
        ASSERT_NE(view, nullptr);
        shown = view->toPlainText();
        readOnly = view->isReadOnly();
        // Enter where the text has the focus, as after a click into it.
        view->setFocus();
        // A text view might keep Enter to itself, so the key goes to the view and not to the
        // dialog.
        QTest::keyClick(view, Qt::Key_Return);
        // Runs only when the dialog outlives the key.
        QTimer::singleShot(500, modal, [&stillOpen, modal] {
            // Reached only after half a second with the dialog still there. modal is the timer's
            // context, so a dialog destroyed earlier cancels this. Otherwise closing it here lets
            // textBox() return, and the test fails instead of hanging.
            stillOpen = true;
            modal->close();
        });
    });
    TQtDialogs dialogs;
    dialogs.textBox(text, QStringLiteral("Разлики"));
    EXPECT_EQ(title, QStringLiteral("Разлики"));
    EXPECT_EQ(shown, text);
    EXPECT_TRUE(readOnly);
    EXPECT_FALSE(stillOpen) << "Enter closes it";
}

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

    // The first callback is used up, so a second one closes the next prompt without accepting it.
    onNextModal([](QWidget* modal) { modal->close(); });
    // A cancelled prompt must leave the caller's variable alone; an old value makes an overwrite
    // visible.
    QString untouched = QStringLiteral("старо");
    EXPECT_FALSE(dialogs.inputQuery(QStringLiteral("Заглавие"), QStringLiteral("Въведете:"), untouched));
    EXPECT_EQ(untouched, QStringLiteral("старо"));
}

class FilePickerTest : public ::testing::Test {
protected:
    // Types a name into the open file dialog and presses Return.
    static void typeName(QWidget* modal, const QString& name) {
        // fileNameEdit is the object name inside Qt's own widget-based file dialog. A native
        // dialog has no such child, so these tests depend on Qt's dialog being the one shown.
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString inDir(const QString& name) const { return QDir(dir.path()).filePath(name); }

    QtTempFolder dir;
    const QStringList filters = {QStringLiteral("Сертификати (*.pem *.crt)"),
                                 QStringLiteral("Всички файлове (*)")};
};

TEST_F(FilePickerTest, LogFileNameMayBeNewAndItsMissingFolderIsCreatedOnlyAfterYes) {
    bool stayedOpen = false;
    // The name is entered, the question gets No, the file dialog is looked at, the name is entered
    // again and the second question gets Yes. Each inner callback is armed before the key press
    // that opens its question, because that press may not return until the question is closed.
    onNextModal([&](QWidget* fileDialog) {
        // First refuse to create the folder, then agree.
        onNextModal(
            [&, fileDialog](QWidget* question) {
                // This callback is told to ignore fileDialog, which is itself modal and stays the
                // active one until the question opens.
                EXPECT_EQ(question->windowTitle(), QStringLiteral("Журнал"));
                qobject_cast<QMessageBox*>(question)->button(QMessageBox::No)->click();
                // Gives the question time to close before looking. fileDialog is captured by value
                // since the outer callback may have ended by then. It is also the timer's context,
                // so nothing runs for a dialog that is gone.
                QTimer::singleShot(50, fileDialog, [&, fileDialog] {
                    stayedOpen = fileDialog->isVisible();
                    onNextModal(
                        [](QWidget* again) {
                            qobject_cast<QMessageBox*>(again)->button(QMessageBox::Yes)->click();
                        },
                        fileDialog);
                    typeName(fileDialog, QStringLiteral("нова/вложена/rest.log"));
                });
            },
            fileDialog);
        typeName(fileDialog, QStringLiteral("нова/вложена/rest.log"));
    });
    TQtDialogs dialogs;
    const auto chosen = dialogs.chooseFileName(QStringLiteral("Журнал"), dir.path(), filters);
    EXPECT_TRUE(stayedOpen);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, QDir::toNativeSeparators(inDir(QStringLiteral("нова/вложена/rest.log"))));
    // Both levels of the path were missing; one Yes creates them both.
    EXPECT_TRUE(QFileInfo(inDir(QStringLiteral("нова/вложена"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(*chosen)) << "choosing a name writes nothing";
}

TEST_F(FilePickerTest, LogFileNameInAnExistingFolderAsksNothing) {
    QFile existing(inDir(QStringLiteral("rest.log")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // No callback is armed for a question. Were one asked, for instance about overwriting
    // rest.log, nothing would answer it and the call would not return.
    for (const QString& name : {QStringLiteral("rest.log"), QStringLiteral("new.log")}) {
        onNextModal([&](QWidget* modal) { typeName(modal, name); });
        TQtDialogs dialogs;
        EXPECT_EQ(dialogs.chooseFileName(QStringLiteral("Журнал"), dir.path(), filters),
                  QDir::toNativeSeparators(inDir(name)));
    }
}

TEST_F(FilePickerTest, CertificateMustBeAnExistingFile) {
    QFile existing(inDir(QStringLiteral("root.pem")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    bool refusedMissing = false;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Избор на RootCert файл"));
        EXPECT_EQ(dialog->nameFilters(), filters);
        // Qt answers a missing name with a box of its own and keeps the dialog open.
        onNextModal(
            [&, modal](QWidget* warning) {
                // The warning is on top while this runs, so a visible file dialog means the
                // missing name did not close it.
                refusedMissing = modal->isVisible();
                qobject_cast<QMessageBox*>(warning)->accept();
                // The existing name is typed after a pause that lets the warning close; this
                // second entry is what ends the dialog.
                QTimer::singleShot(50, modal, [modal] { typeName(modal, QStringLiteral("root.pem")); });
            },
            modal);
        typeName(modal, QStringLiteral("missing.pem"));
    });
    TQtDialogs dialogs;
    EXPECT_EQ(dialogs.openExistingFile(QStringLiteral("Избор на RootCert файл"), dir.path(), filters),
              QDir::toNativeSeparators(inDir(QStringLiteral("root.pem"))));
    EXPECT_TRUE(refusedMissing);
}

TEST_F(FilePickerTest, StartsInTheGivenFolderAndCancelGivesNothing) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    // A folder of its own below the test's folder, so a picker that ignored its argument would be
    // caught.
    const QString start = inDir(QStringLiteral("elsewhere"));
    TQtDialogs dialogs;
    using Picker = std::function<std::optional<QString>()>;
    // The three calls differ in arguments, with openFile() taking no caption, so lambdas give them
    // one signature for the loop.
    const std::vector<std::pair<const char*, Picker>> pickers = {
        {"openExistingFile", [&] { return dialogs.openExistingFile(QStringLiteral("А"), start, filters); }},
        {"chooseFileName", [&] { return dialogs.chooseFileName(QStringLiteral("Б"), start, filters); }},
        {"openFile", [&] { return dialogs.openFile(start, filters); }},
    };
    for (const auto& [name, pick] : pickers) {
        QString startedIn;
        QStringList offered;
        onNextModal([&](QWidget* modal) {
            // Canonical paths on both sides, because a temporary folder may be reached through a
            // symbolic link.
            startedIn = qobject_cast<QFileDialog*>(modal)->directory().canonicalPath();
            offered = qobject_cast<QFileDialog*>(modal)->nameFilters();
            qobject_cast<QDialog*>(modal)->reject();
        });
        EXPECT_EQ(pick(), std::nullopt) << name;
        EXPECT_EQ(startedIn, QDir(start).canonicalPath()) << name;
        EXPECT_EQ(offered, filters) << name;
    }
}

TEST(ErrorBoxTest, CaptionedAsSet) {
    TQtDialogs dialogs;
    // The order matters: the first round runs before a caption is set and expects the
    // application's name, the second sets one on the same object.
    for (const QString& caption : {QString(), QStringLiteral("Velto Rest Configuration Editor")}) {
        if (!caption.isEmpty()) {
            dialogs.setErrorCaption(caption);
        }
        QString title, text;
        onNextModal([&](QWidget* modal) {
            title = modal->windowTitle();
            text = qobject_cast<QMessageBox*>(modal)->text();
            qobject_cast<QMessageBox*>(modal)->accept();
        });
        dialogs.errorBox(QStringLiteral("Cannot save"));
        EXPECT_EQ(title, caption.isEmpty() ? QCoreApplication::applicationName() : caption);
        EXPECT_EQ(text, QStringLiteral("Cannot save"));
    }
}

TEST(InputQueryTest, WideEnoughForItsWholeCaption) {
    const QString caption = QStringLiteral("Идентификатор на конфигурацията");
    int width = 0;
    onNextModal([&](QWidget* modal) {
        width = modal->width();
        modal->close();
    });
    TQtDialogs dialogs;
    QString value;
    dialogs.inputQuery(caption, QStringLiteral("Въведете идентификатор (цяло число):"), value);
    // The title bar is drawn by the window system, so its font is estimated with the application's
    // font in bold.
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The caption and the title bar's icon and three buttons.
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption) + 120);
}

// Qt's own texts in Bulgarian, as the editor installs them; removed again after each test.
class BulgarianTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The translators already there are noted before installing, so that TearDown() removes
        // only those that came with this test.
        before = qApp->findChildren<QTranslator*>();
        // Skipping in SetUp() leaves out the test body but still runs TearDown(), which clears
        // away whatever was installed up to then.
        if (!InstallBulgarianTranslation(*qApp)) {
            GTEST_SKIP() << "Qt's Bulgarian translation (qt6-translations-l10n) is not installed";
        }
    }
    void TearDown() override {
        // findChildren() returns a list of its own, so deleting in the loop does not disturb it.
        // Left in place, a translator would turn the buttons of later tests Bulgarian.
        for (auto* translator : qApp->findChildren<QTranslator*>()) {
            if (!before.contains(translator)) {
                QCoreApplication::removeTranslator(translator);
                delete translator;
            }
        }
        // Installing also makes Bulgarian the default locale, as the first test below checks; this
        // sets the C locale for the tests that follow.
        QLocale::setDefault(QLocale::c());
    }

    QList<QTranslator*> before;
};

TEST_F(BulgarianTest, MessageBoxButtonsReadDaNeOtkaz) {
    QStringList texts;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // The buttons are asked for one by one instead of in the box's order, so texts does not
        // depend on the platform's layout.
        for (auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
            // The ampersand marks the shortcut letter and is not part of the visible text.
            texts << box->button(button)->text().remove(u'&');
        }
        box->button(QMessageBox::Cancel)->click();
    });
    TQtDialogs dialogs;
    dialogs.messageBox(QStringLiteral("Конфигурацията е променена."), QStringLiteral("Предупреждение"),
                       kYesNoCancel);
    EXPECT_EQ(texts, (QStringList{"Да", "Не", "Отказ"}));
    EXPECT_EQ(QLocale().language(), QLocale::Bulgarian);
}

TEST_F(BulgarianTest, PromptsAndFileDialogsSpeakBulgarian) {
    QStringList prompt;
    onNextModal([&](QWidget* modal) {
        for (auto* button : modal->findChildren<QAbstractButton*>()) {
            prompt << button->text();
        }
        modal->close();
    });
    TQtDialogs dialogs;
    QString value;
    dialogs.inputQuery(QStringLiteral("Име на конфигурацията"), QStringLiteral("Въведете име:"), value);
    prompt.sort();
    EXPECT_EQ(prompt, (QStringList{"Добре", "Отказ"}));

    QString title;
    QStringList buttons;
    onNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        for (auto* button : modal->findChildren<QPushButton*>()) {
            // The file dialog may hold buttons that are not shown; only those the user can see
            // count.
            if (button->isVisible()) {
                buttons << button->text().remove(u'&');
            }
        }
        qobject_cast<QDialog*>(modal)->reject();
    });
    dialogs.openFile(QDir::tempPath(), {});
    EXPECT_EQ(title, QStringLiteral("Отваряне"));
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Отваряне", "Отказ"}));

    // The list is used again and would still hold the first dialog's labels.
    buttons.clear();
    onNextModal([&](QWidget* modal) {
        for (auto* button : modal->findChildren<QPushButton*>()) {
            if (button->isVisible()) {
                buttons << button->text().remove(u'&');
            }
        }
        qobject_cast<QDialog*>(modal)->reject();
    });
    dialogs.chooseFileName(QStringLiteral("Журнал"), QDir::tempPath(), {});
    buttons.sort();
    // Choosing a name has its own label for accepting, unlike opening, where the button reads
    // Отваряне.
    EXPECT_EQ(buttons, (QStringList{"Избиране", "Отказ"}));
    // Where Qt's translation has no text, the editor's own: the type of a folder in the file list.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("Папка"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Drive"), QStringLiteral("Диск"));
}

} // namespace
} // namespace velto::test
