// The window for a keyboard user, a screen reader and a mouse wheel.
#include "MainFormFixture.h"
#include "WindowMessages.h"
#include "support/TestNames.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace velto::test {
namespace {

// Starts the window on the sample configuration for each test. The literal expectations below,
// such as user "rest_user", host "SRV01" and the two passwords, are values of that sample and must
// change along with it.
class KeyboardAndReaderTest : public MainFormTest {
protected:
    void SetUp() override {
        useSample("example.xml");
        start();
    }
    static QString readerText(QWidget* widget, QAccessible::Text what) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(what) : QStringLiteral("<none>");
    }
    // Notches of the wheel over the list, delivered as the mouse's own (spontaneous) events are,
    // so that Qt hands an unaccepted one on to the parent.
    static void wheel(QComboBox* list, int notches) {
        const QPointF at(list->width() / 2.0, list->height() / 2.0);
        // Qt counts 120 units of angle for one notch. Positive turns move up a list and negative
        // ones down, so notches = -1 sends -120 and asks for the next item.
        QWheelEvent event(at, list->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        // Sent through the application because passing an event up to the parent happens in
        // notify, not in the widget's own handler. The call is synchronous, so callers can check
        // the outcome right after it.
        qApp->notify(list, &event);
    }
};

TEST_F(KeyboardAndReaderTest, AScreenReaderNamesEachBoxByItsOwnLabel) {
    // Each row gives the box, the label beside it and the name to be spoken. The name is checked
    // on its own as well as through the label, since the two are set separately.
    const std::vector<std::tuple<const char*, const char*, const char*>> boxes = {
        {"edtFilePath", "lblFilePath", "Конфигурационен файл"},
        {"edtHost", "lblHost", "Машина"},
        {"edtCommandPort", "lblCommandPort", "Команден порт"},
        {"edtFilePort", "lblFilePort", "Файлов порт"},
        {"cbConfiguration", "lblConfiguration", "Име"},
        {"edtDatabaseID", "lblDatabaseID", "Идентификатор на базата"},
        {"edtUsername", "lblUserName", "Потребител"},
        {"edtPassword", "lblPassword", "Парола"},
        {"cbClientMode", "lblClientMode", "Режим"},
        {"edtSysLogFile", "lblSysLogFile", "Системен журнален файл"},
        {"cbEventLogLevel", "lblEventLogLevel", "Ниво на журнала за събития"},
        {"cbAuthMode", "lblAuthMode", "Режим за вход"},
        {"edtPortNo", "lblPortNo", "Порт за връзка"},
        {"edtRootCert", "lblRootCert", "RootCert файл"},
        {"edtCertFile", "lblCertFile", "Cert файл"},
        {"edtKeyFile", "lblKeyFile", "Key файл"},
        {"edtKeyPassword", "lblKeyPassword", "Парола за Key.pem"},
    };
    for (const auto& [box, label, spoken] : boxes) {
        QWidget* control = get(box);
        EXPECT_EQ(get<QLabel>(label)->buddy(), control) << box;
        EXPECT_EQ(control->accessibleName(), QString::fromUtf8(spoken)) << box;
        // The reader's "labelled by" relation leads to the box's own label, not to its group.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        // Must be an assertion that ends the test, as the interface is dereferenced in the next
        // steps.
        ASSERT_NE(face, nullptr) << box;
        QStringList labelledBy;
        // Qt returns pairs of a related interface and the relation's kind, here filtered to
        // labels. A box inside a group may have more than one, so the check below asks that its
        // own label be among them rather than the only one.
        for (const auto& [other, relation] : face->relations(QAccessible::Label)) {
            labelledBy << other->text(QAccessible::Name);
        }
        EXPECT_TRUE(labelledBy.contains(get<QLabel>(label)->text())) << box;
        // On Linux Qt gives a drop-down list's value as its name; the relation above names it there.
        if (!qobject_cast<QComboBox*>(control)) {
            EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(spoken)) << box;
        }
    }
    // These controls have no label next to them, so the name the reader gets is compared directly.
    // It also tells apart the buttons that open a file for different boxes.
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"chbUseSSL", "Използвай SSL"},
        {"btnOpenConfigFile", "Отваряне на конфигурационен файл"},
        {"btnOpenLogFile", "Избор на системен журнален файл"},
        {"btnOpenRootCert", "Избор на RootCert файл"},
        {"btnOpenCertFile", "Избор на Cert файл"},
        {"btnOpenKeyFile", "Избор на Key файл"},
        {"btnAddConfigId", "Добавяне на конфигурация"},
        {"btnSave", "Запис"},
        {"btnExit", "Изход"},
    };
    for (const auto& [name, spoken] : buttons) {
        EXPECT_EQ(readerText(get(name), QAccessible::Name), QString::fromUtf8(spoken)) << name;
    }
}

TEST_F(KeyboardAndReaderTest, PasswordBoxesStayUnreadable) {
    for (const auto& [box, secret] :
         {std::pair{"edtPassword", "S3cret!"}, {"edtKeyPassword", "KeyPass-2024"}}) {
        // Guards against an empty pass: if the sample did not fill the box, the secret would be
        // missing from the reader's text for the wrong reason.
        ASSERT_EQ(text(box), secret);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(get(box));
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Value).contains(QLatin1String(secret))) << box;
        // A reader can get at the content by a second route, the text interface, which a widget
        // need not offer. Where it exists, its whole text is searched as well.
        if (QAccessibleTextInterface* textFace = face->textInterface()) {
            EXPECT_FALSE(textFace->text(0, textFace->characterCount()).contains(QLatin1String(secret)));
        }
    }
}

TEST_F(KeyboardAndReaderTest, TheWheelOverAListWithoutFocusScrollsTheWindowNotTheList) {
    // What reaches the group around each list: there the wheel scrolls whatever holds the window.
    int wheelsAround = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        // Returning false lets the event go on to the watched widget, so counting does not alter
        // what the wheel does.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Wheel) {
                ++*count;
            }
            return false;
        }
    } counter(&wheelsAround);
    for (const char* name : {"cbConfiguration", "cbClientMode", "cbEventLogLevel", "cbAuthMode"}) {
        auto* list = combo(name);
        // The filter sits on the parent, which sees a wheel event only after the list has left it
        // unaccepted.
        list->parentWidget()->installEventFilter(&counter);
        const int before = list->currentIndex();
        const int aroundBefore = wheelsAround;
        // One notch down and one up would bring a list that reacted back to its old index, so the
        // index alone proves little. The count settles it: both notches must arrive at the parent,
        // hence + 2.
        wheel(list, -1);
        wheel(list, 1);
        EXPECT_EQ(list->currentIndex(), before) << name;
        EXPECT_EQ(wheelsAround, aroundBefore + 2) << name << ": the wheel goes on to the window";
        // Removed before the next list, so that this parent does not add to the count when a later
        // wheel event passes through it.
        list->parentWidget()->removeEventFilter(&counter);
    }
    EXPECT_EQ(text("edtUsername"), "rest_user") << "no entry switched";
    EXPECT_FALSE(form->changed());
    // StrongFocus takes focus by Tab and click; WheelFocus would add the wheel, and a list under
    // the pointer would then start changing while the user scrolls.
    EXPECT_EQ(combo("cbAuthMode")->focusPolicy(), Qt::StrongFocus) << "the wheel gives no focus";
}

TEST_F(KeyboardAndReaderTest, TheWheelOverAFocusedListChangesIt) {
    // A widget reports focus only while its window is the active one, so the window is activated
    // before setFocus.
    QApplication::setActiveWindow(form.get());
    auto* list = combo("cbEventLogLevel");
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    const int before = list->currentIndex();
    // A notch down moves one item forward. This needs the sample's level not to be the last in the
    // list, where the index could not grow.
    wheel(list, -1);
    EXPECT_EQ(list->currentIndex(), before + 1);
}

struct EnterCase {
    const char* button;
    // Qt::Key_Return is the main key and Qt::Key_Enter the one on the number pad; the cases mix
    // them so that both are covered.
    Qt::Key key;
    const char* kind; // the dialog the button opens
};

// The base fixture already derives from the test class, so only the parameter interface is added;
// TestWithParam would bring in a second copy of it.
class EnterPressesTest : public KeyboardAndReaderTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterPressesTest, EnterOnAFocusedButtonPressesIt) {
    const auto& c = GetParam();
    auto* button = get<QPushButton>(c.button);
    // A QPushButton reacts to Enter only when it is autoDefault or the default button; otherwise
    // just the space bar presses it.
    EXPECT_TRUE(button->autoDefault());
    // An answer without a value is queued for all three sorts of dialog, because which of them is
    // asked for depends on the row.
    dialogs.files = {std::nullopt};
    dialogs.picks = {std::nullopt};
    dialogs.inputs = {std::nullopt};
    QTest::keyClick(button, c.key);
    ASSERT_FALSE(dialogs.calls.empty()) << c.button;
    EXPECT_EQ(dialogs.calls[0].kind, QString::fromUtf8(c.kind));
}

INSTANTIATE_TEST_SUITE_P(Cases, EnterPressesTest,
                         ::testing::Values(EnterCase{"btnOpenConfigFile", Qt::Key_Return, "openFile"},
                                           EnterCase{"btnOpenLogFile", Qt::Key_Enter, "chooseFileName"},
                                           EnterCase{"btnOpenKeyFile", Qt::Key_Return, "openExistingFile"},
                                           EnterCase{"btnAddConfigId", Qt::Key_Enter, "input"}),
                         test::NameFromMember(&EnterCase::button));

// Saving comes first so that the form has no unsaved change when the exit button is pressed.
TEST_F(KeyboardAndReaderTest, EnterSavesAndLeaves) {
    type("edtHost", "-2");
    QTest::keyClick(get<QPushButton>("btnSave"), Qt::Key_Return);
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedSampleBox});
    QTest::keyClick(get<QPushButton>("btnExit"), Qt::Key_Enter);
    EXPECT_FALSE(form->isVisible());
}

// ---- Keys for saving and leaving ----

class SaveKeysTest : public KeyboardAndReaderTest {
protected:
    // The base set-up must run first, as it provides the form used here. The window is made active
    // because shortcuts work in the active window, and focus goes to a text box, the place where a
    // shortcut could be mistaken for typing.
    void SetUp() override {
        KeyboardAndReaderTest::SetUp();
        QApplication::setActiveWindow(form.get());
        edit("edtHost")->setFocus();
    }
    // A key with modifiers as the keyboard sends it, to whatever has the focus.
    void press(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) const {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::sendKeyEvent(QTest::Click, target, key, text, modifiers);
    }
    // A button pressed by its letter shows itself pressed for a moment before it acts.
    static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
};

TEST_F(SaveKeysTest, CtrlSSavesOnlyWhenSavingIsEnabled) {
    // The raw bytes are compared, so even a rewrite with equal settings but different formatting
    // would count as a save.
    const QByteArray before = fileBytes();
    press(Qt::Key_S, QString(), Qt::ControlModifier);
    EXPECT_TRUE(dialogs.calls.empty()) << "nothing to save";
    EXPECT_EQ(fileBytes(), before);

    type("edtHost", "-2");
    ASSERT_TRUE(saveEnabled());
    press(Qt::Key_S, QString(), Qt::ControlModifier);
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedSampleBox});
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), "SRV01-2");
    EXPECT_FALSE(form->changed());
    EXPECT_EQ(text("edtHost"), "SRV01-2") << "the key typed nothing";
}

TEST_F(SaveKeysTest, TheButtonsHaveAltLetters) {
    // Qt reports a mnemonic as Alt plus the capital letter, whose key code is its Unicode value: З
    // is U+0417, so the expected sequence is Alt with 0x417.
    const std::vector<std::tuple<const char*, const char*, QKeySequence>> buttons = {
        {"btnSave", "Запис", QKeySequence(Qt::ALT | Qt::Key(QChar(u'З').unicode()))},
        {"btnExit", "Изход", QKeySequence(Qt::ALT | Qt::Key(QChar(u'И').unicode()))},
    };
    for (const auto& [name, shown, letter] : buttons) {
        const QString caption = get<QAbstractButton>(name)->text();
        // The ampersand marks the letter in the caption and is not displayed. It is removed from a
        // copy, because remove works in place and the next check needs the mark.
        EXPECT_EQ(QString(caption).remove(u'&'), QString::fromUtf8(shown)) << name;
        EXPECT_EQ(QKeySequence::mnemonic(caption), letter) << name;
    }
}

TEST_F(SaveKeysTest, AltLettersSaveAndLeave) {
    // Saving is disabled: its letter does nothing (on a button, which takes no text).
    get("btnOpenConfigFile")->setFocus();
    press(Qt::Key(QChar(u'З').unicode()), QStringLiteral("з"), Qt::AltModifier);
    // There is no event to wait for when nothing should happen, so a fixed pause gives a delayed
    // press time to show up.
    QTest::qWait(300);
    EXPECT_TRUE(dialogs.calls.empty());

    type("edtHost", "-3");
    // Back to the text box, where the letter could also be typed. Reading back "SRV01-3" with no
    // "з" added shows that the button got the key.
    edit("edtHost")->setFocus();
    press(Qt::Key(QChar(u'З').unicode()), QStringLiteral("з"), Qt::AltModifier);
    EXPECT_TRUE(waitFor([this] { return !dialogs.calls.empty(); }));
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kSavedSampleBox});
    EXPECT_EQ(reread()->ServerConnectionSettings().Host(), "SRV01-3");

    // Pressed only after the save has finished, so leaving meets no unsaved change.
    press(Qt::Key(QChar(u'И').unicode()), QStringLiteral("и"), Qt::AltModifier);
    EXPECT_TRUE(waitFor([this] { return !form->isVisible(); }));
}

} // namespace
} // namespace velto::test
