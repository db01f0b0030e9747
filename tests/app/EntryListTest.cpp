// The list of entries: removing one, telling entries apart by ID, long lists, the ID the add
// prompt offers.
#include "MainFormFixture.h"
#include "NextModal.h"
#include "WindowMessages.h"
#include "app/Translation.h"
#include "support/TestNames.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTranslator>

#include <limits>
#include <set>

namespace velto::test {
namespace {

// The least that tells entries apart in a test; other settings of an entry are left out of the XML
// and so start without a value from it.
struct Entry {
    std::int32_t id;
    QString name;
};

// A configuration of the entries; each entry's database ID is its own ID, so that the boxes show
// which entry they belong to.
QByteArray entriesXml(const std::vector<Entry>& entries) {
    // Names go into the XML as they are, so callers must not pass characters that need escaping,
    // such as & or a double quote.
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<RestServerConfiguration Version=\"3\">\n"
                                 "  <ConnectionSettings><host>H</host><CommandPort>1</CommandPort>"
                                 "<FilePort>2</FilePort><PortNo>3</PortNo></ConnectionSettings>\n"
                                 "  <DbConnections>\n");
    for (const Entry& entry : entries) {
        // The first arg() replaces both places marked %1 with the ID, attribute and DatabaseID
        // alike. The name goes in last, so a percent sign in it is not taken for a marker.
        xml += QStringLiteral("    <DbConnectionSettings ID=\"%1\" name=\"%2\"><DatabaseID>%1</DatabaseID>"
                              "</DbConnectionSettings>\n")
                   .arg(entry.id)
                   .arg(entry.name);
    }
    xml += QStringLiteral("  </DbConnections>\n</RestServerConfiguration>\n");
    return xml.toUtf8();
}

// IDs run from 0 to count - 1, and the names carry the same numbers.
std::vector<Entry> numberedEntries(int count) {
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back({i, QStringLiteral("entry %1").arg(i)});
    }
    return entries;
}

class EntryListTest : public MainFormTest {
protected:
    QString idLabel() const { return get<QLabel>("lblConfigurationId")->text(); }
    QAbstractButton* removeButton() const { return get<QAbstractButton>("btnRemoveConfigId"); }
    // The ID is the data of the selected row. With no row selected the data is null and this gives
    // 0, which is also a possible ID, so call it only while an entry is shown.
    std::int32_t shownId() const { return combo("cbConfiguration")->currentData().toInt(); }
    // The entry's boxes and list, which an entry must be shown for.
    std::vector<QWidget*> entryControls() const {
        // A sample of the controls tied to an entry; tests expect them to be enabled and disabled
        // together.
        return {edit("edtDatabaseID"), edit("edtUsername"), edit("edtPassword"), combo("cbClientMode")};
    }
};

// ---- Removing ----

struct RemoveCase {
    // Becomes the label of the test.
    const char* name;
    int selected; // the list's index of the entry to remove
    // Given to the fake dialogs as the reply to the question.
    int answer;
    // An index in the shortened list, not in the one before the removal.
    int selectedAfter; // -1: nothing removed
};

class RemoveEntryTest : public EntryListTest, public ::testing::WithParamInterface<RemoveCase> {};

// Removes one of four entries and checks that question, configuration, list, boxes and buttons
// agree. A refused removal must leave the list and the selection as they were and must not mark
// the configuration as changed.
TEST_P(RemoveEntryTest, AsksRemovesAndShowsTheNeighbour) {
    const auto& c = GetParam();
    useXml(entriesXml({{22, "entry 22"}, {35, "entry 35"}, {13, "entry 13"}, {6, "entry 6"}}));
    start();
    // The order is read from the window, since it need not be that of the XML. The expected list
    // is then built from this copy.
    const QStringList before = items("cbConfiguration");
    ASSERT_EQ(before.size(), 4);
    // The first row is already shown after the start, so only another one needs picking.
    if (c.selected > 0) {
        pick("cbConfiguration", c.selected);
    }
    // Taken before the click, because afterwards the selection may be on a neighbour.
    const std::int32_t id = shownId();
    ASSERT_EQ(text("edtDatabaseID"), QString::number(id));
    dialogs.answers = {c.answer};
    click("btnRemoveConfigId");

    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{removeEntry(before[c.selected], id)});
    // One flag drives the expectations below: 3 entries left, a changed configuration and an
    // enabled Save after a removal; 4 entries and neither of these otherwise.
    const bool removed = c.selectedAfter >= 0;
    EXPECT_EQ(config.ConfigList().Find(id) == nullptr, removed);
    EXPECT_EQ(config.ConfigList().Count(), removed ? 3u : 4u);
    QStringList expected = before;
    if (removed) {
        expected.removeAt(c.selected);
    }
    EXPECT_EQ(items("cbConfiguration"), expected);
    EXPECT_EQ(combo("cbConfiguration")->currentIndex(), removed ? c.selectedAfter : c.selected);
    // The boxes and the ID label show the entry now selected.
    EXPECT_EQ(text("edtDatabaseID"), QString::number(shownId()));
    EXPECT_EQ(idLabel(), QStringLiteral("ID: %1").arg(shownId()));
    EXPECT_EQ(form->changed(), removed);
    EXPECT_EQ(saveEnabled(), removed);
}

// Removing row 0 or 1 of four keeps the index, as the next entry moves up into it. Removing row 3
// leaves rows 0 to 2, so the selection steps back to 2.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveEntryTest,
                         ::testing::Values(RemoveCase{"EnterKeepsIt", 1, kPressEnter, -1},
                                           RemoveCase{"NoKeepsIt", 2, kAnswerNo, -1},
                                           RemoveCase{"FirstGivesTheNext", 0, kAnswerYes, 0},
                                           RemoveCase{"MiddleGivesTheNext", 1, kAnswerYes, 1},
                                           RemoveCase{"LastGivesThePrevious", 3, kAnswerYes, 2}),
                         test::NameFromLabel());

// The real question, in Bulgarian as the editor shows it: Да / Не with Не the default, and Escape
// keeps the entry. With VELTO_SHOT_DIR set, the box is saved there as remove.png (run under Xvfb
// for a real one).
TEST_F(EntryListTest, TheRealRemoveQuestionKeepsTheEntryOnEscape) {
    // Remembers the translators already there, so that the clean-up at the end takes out just
    // those this test adds.
    const QList<QTranslator*> translators = qApp->findChildren<QTranslator*>();
    if (!InstallBulgarianTranslation(*qApp)) {
        GTEST_SKIP() << "Qt's Bulgarian translation (qt6-translations-l10n) is not installed";
    }
    useXml(entriesXml({{22, "Основна база"}, {35, "Архив"}}));
    // Real message boxes are wanted here, so the window is built by hand with these dialogs
    // instead of the fixture's fake ones.
    TQtDialogs real;
    form = std::make_unique<TfrmMain>(real, config, dir.path());
    form->show();
    QApplication::processEvents();
    QString text;
    QStringList buttons;
    QString defaultButton;
    // Must be set up before the click: the modal box runs its own event loop, and click() does not
    // come back until the box has closed. The findings are therefore stored in the variables above
    // and checked afterwards.
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            // Closes an unexpected dialog, which would otherwise keep the click waiting; the empty
            // text then fails the comparison.
            modal->close();
            return;
        }
        text = box->text();
        for (QAbstractButton* button : box->buttons()) {
            // The ampersand marks the shortcut letter and is not part of the visible caption.
            buttons << button->text().remove(u'&');
        }
        if (box->defaultButton()) {
            defaultButton = box->defaultButton()->text().remove(u'&');
        }
        if (const QByteArray shots = qgetenv("VELTO_SHOT_DIR"); !shots.isEmpty()) {
            box->grab().save(QDir(QString::fromLocal8Bit(shots)).filePath(QStringLiteral("remove.png")));
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    click("btnRemoveConfigId");
    // ID 35 is shown first although 22 comes first in the XML: the question must name the entry on
    // screen, not the first in the file.
    EXPECT_EQ(text, QStringLiteral("Да бъде ли премахната конфигурацията „Архив“ (ID 35)?"));
    // Sorted so that the placing of the buttons plays no part in the comparison.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Не")}));
    EXPECT_EQ(defaultButton, QStringLiteral("Не"));
    EXPECT_NE(config.ConfigList().Find(35), nullptr);
    EXPECT_EQ(items("cbConfiguration").size(), 2);
    EXPECT_FALSE(form->changed());
    // The window belongs to the fixture and would outlive `real`, the local dialogs it was given,
    // so it has to go first.
    form.reset();
    // findChildren returns a list of its own, so deleting translators while walking it is
    // harmless. They are uninstalled before being deleted.
    for (auto* translator : qApp->findChildren<QTranslator*>()) {
        if (!translators.contains(translator)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    // The default locale is shared by the process; the tests that follow get the C locale.
    QLocale::setDefault(QLocale::c());
}

// Goes from two entries to none and back to one. At zero the entry's boxes must be emptied as well
// as disabled, or the values of the last removed entry would stay on screen.
TEST_F(EntryListTest, RemovingEveryEntryLeavesTheEntryPartEmptyAndDisabled) {
    useSample("example.xml");
    start();
    EXPECT_TRUE(removeButton()->isEnabled());
    // One reply for each of the two clicks. The first removal leaves Archive selected, so the
    // second question is about ID 2.
    dialogs.answers = {kAnswerYes, kAnswerYes};
    click("btnRemoveConfigId");
    click("btnRemoveConfigId");
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{removeEntry("Main", 1), removeEntry("Archive", 2)}));
    EXPECT_EQ(config.ConfigList().Count(), 0u);
    EXPECT_EQ(combo("cbConfiguration")->count(), 0);
    EXPECT_EQ(combo("cbConfiguration")->currentIndex(), -1);
    EXPECT_EQ(idLabel(), "");
    for (const char* box : {"edtDatabaseID", "edtUsername", "edtPassword"}) {
        EXPECT_EQ(text(box), "") << box;
    }
    EXPECT_EQ(combo("cbClientMode")->currentIndex(), -1);
    for (QWidget* control : entryControls()) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_FALSE(removeButton()->isEnabled());
    // The host belongs to the connection settings, not to an entry, so it can still be edited.
    EXPECT_TRUE(edit("edtHost")->isEnabled());
    // An edit, but nothing to save without an entry; leaving asks all the same.
    EXPECT_TRUE(form->changed());
    EXPECT_FALSE(saveEnabled());
    // Cancelling the exit question must keep the window open, which the visibility check confirms.
    dialogs.answers = {kAnswerCancel};
    click("btnExit");
    EXPECT_EQ(dialogs.calls.back(), kExitBox);
    EXPECT_TRUE(form->isVisible());

    // A new entry brings the entry part back.
    dialogs.inputs = {QString("7"), QString("Нова")};
    // Takes the two inputs in order: first the ID, then the name.
    click("btnAddConfigId");
    for (QWidget* control : entryControls()) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(removeButton()->isEnabled());
    EXPECT_EQ(idLabel(), "ID: 7");
    EXPECT_TRUE(saveEnabled());
}

// Both entries are edited before one is dropped. The removal must neither write the dropped boxes
// into the remaining entry nor lose what was typed there earlier, and the saved file is read again
// to prove it.
TEST_F(EntryListTest, ARemovedEntryIsNotSavedAndItsIdIsFreeAgain) {
    useSample("example.xml");
    start();
    type("edtUsername", "-kept");
    // Leaving the first entry stores its edit, which must come back when it is shown again.
    pick("cbConfiguration", 1);
    type("edtUsername", "-dropped");
    dialogs.answers = {kAnswerYes};
    click("btnRemoveConfigId");
    EXPECT_EQ(text("edtUsername"), "rest_user-kept") << "the entry before keeps its edits";
    click("btnSave");
    EXPECT_EQ(dialogs.calls.back(), kSavedSampleBox);
    const auto saved = reread();
    EXPECT_EQ(saved->ConfigList().Count(), 1u);
    EXPECT_EQ(saved->ConfigList().Find(2), nullptr);
    EXPECT_EQ(saved->GetDbSettings(1).UserName(), "rest_user-kept");

    // ID 2 belonged to the removed entry. With 1 the highest left, 2 is offered and must be
    // accepted, and the name may be used again as well.
    dialogs.inputs = {QString("2"), QString("Archive")};
    click("btnAddConfigId");
    EXPECT_EQ(dialogs.inputStarts.front(), "2") << "the highest ID left is 1";
    EXPECT_EQ(items("cbConfiguration"), (QStringList{"Main", "Archive"}));
    EXPECT_EQ(dialogs.messages().back(), kSavedSampleBox) << "no duplicate refused";
}

// Without a file the start gives one message and no entry can be edited or removed. The remove
// button is also compared with the add button: same size, same height in the window, and to its
// right.
TEST_F(EntryListTest, NothingToRemoveWithoutAFile) {
    start();
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{kNotLoadedBox});
    EXPECT_FALSE(removeButton()->isEnabled());
    for (QWidget* control : entryControls()) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    // This is the minus sign, not the keyboard's hyphen. Screen readers get the words below, since
    // the sign alone tells them little.
    EXPECT_EQ(removeButton()->text(), QStringLiteral("−"));
    EXPECT_EQ(removeButton()->accessibleName(), QStringLiteral("Премахване на конфигурация"));
    // Beside "+", as small.
    auto* add = get<QAbstractButton>("btnAddConfigId");
    EXPECT_EQ(removeButton()->size(), add->size());
    EXPECT_EQ(removeButton()->y(), add->y());
    EXPECT_GT(removeButton()->x(), add->x());
}

// ---- Telling entries apart ----

TEST_F(EntryListTest, EntriesOfOneNameAreToldApartByTheirIds) {
    useXml(entriesXml({{3, "Склад"}, {7, "Склад"}, {12, "Каса"}}));
    start();
    auto* list = combo("cbConfiguration");
    // A set, so that the check does not depend on the order of the rows. Two entries share a name
    // but need different tips, so three distinct tips must come out.
    std::set<QString> tips;
    for (int i = 0; i < list->count(); ++i) {
        tips.insert(list->itemData(i, Qt::ToolTipRole).toString());
    }
    EXPECT_EQ(tips, (std::set<QString>{"Склад (ID 3)", "Склад (ID 7)", "Каса (ID 12)"}));
    EXPECT_EQ(idLabel(), QStringLiteral("ID: %1").arg(shownId()));
    // Each of the two of one name shows its own ID when picked.
    for (int i = 0; i < list->count(); ++i) {
        // The entry already shown is checked without a pick; the others are picked first.
        if (i != list->currentIndex()) {
            pick("cbConfiguration", i);
        }
        EXPECT_EQ(idLabel(), QStringLiteral("ID: %1").arg(list->itemData(i).toInt()));
        EXPECT_EQ(text("edtDatabaseID"), QString::number(list->itemData(i).toInt()));
    }
    // An added entry has its tip too.
    dialogs.inputs = {QString("40"), QString("Склад")};
    click("btnAddConfigId");
    // The list had rows 0 to 2, so the added entry is row 3.
    EXPECT_EQ(list->itemData(3, Qt::ToolTipRole).toString(), "Склад (ID 40)");
    EXPECT_EQ(idLabel(), "ID: 40");
    // The label is read-only text that Tab passes by, wide enough for any ID without moving the row.
    auto* label = get<QLabel>("lblConfigurationId");
    EXPECT_FALSE(label->focusPolicy() & Qt::TabFocus);
    // 2147483647 is the largest 32-bit ID and has the full ten digits; a narrower label would cut
    // it off or push its neighbours.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QStringLiteral("ID: 2147483647")));
}

// Sixty entries are three times what the popup may show, so it has to stop at 20 rows and scroll
// for the rest.
TEST_F(EntryListTest, ALongListOpensTwentyItemsHighAndScrolls) {
    useXml(entriesXml(numberedEntries(60)));
    start();
    auto* list = combo("cbConfiguration");
    ASSERT_EQ(list->count(), 60);
    EXPECT_EQ(list->maxVisibleItems(), 20);
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(view->isVisible());
    // The height of a row depends on font and style, so it is measured instead of assumed.
    const int row = view->sizeHintForRow(0);
    ASSERT_GT(row, 0);
    const int rowsShown = view->viewport()->height() / row;
    // Whole-number division drops a partly visible row: a viewport a few pixels short of 20 rows
    // gives 19, hence the range.
    EXPECT_LE(rowsShown, 20);
    EXPECT_GE(rowsShown, 19);
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    // Above zero means that rows really lie outside the view, not just that a bar is drawn.
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    list->hidePopup();
}

struct TypeCase {
    const char* name;
    // Lower-case letters, while the names begin with capitals: the search must ignore case.
    const char* typed;
    const char* picked;
};

class TypeToPickTest : public EntryListTest, public ::testing::WithParamInterface<TypeCase> {};

// Types into the closed list and checks that the choice goes through the same steps as a pick with
// the mouse: the boxes change and the entry left behind keeps its edit.
TEST_P(TypeToPickTest, LettersInTheClosedListPickByName) {
    const auto& c = GetParam();
    // Бета and Beta look alike in meaning but differ in alphabet, so a Latin "b" has to find the
    // second. "бо" must get past Бета, which matches its first letter alone, to reach Борса.
    useXml(entriesXml({{1, "Архив"}, {2, "Бета"}, {3, "Борса"}, {4, "Главна"}, {5, "Gamma"}, {6, "Beta"}}));
    start();
    type("edtUsername", "-kept");
    auto* list = combo("cbConfiguration");
    for (QChar ch : QString::fromUtf8(c.typed)) {
        // The letter travels as the event's text with an unknown key code, because Cyrillic
        // letters have no Qt key of their own. The keys follow one another at once, so the list
        // joins "б" and "о" into one prefix.
        QTest::sendKeyEvent(QTest::Press, list, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, list, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    EXPECT_EQ(list->currentText(), QString::fromUtf8(c.picked));
    // A pick as any other: the entry is shown and the one before kept its edits.
    EXPECT_EQ(text("edtDatabaseID"), QString::number(shownId()));
    EXPECT_EQ(idLabel(), QStringLiteral("ID: %1").arg(shownId()));
    // The XML gives no user name, so the typed text is the whole value. No case picks entry 1, so
    // the check is always about an entry that was left.
    EXPECT_EQ(config.GetDbSettings(1).UserName(), "-kept");
}

INSTANTIATE_TEST_SUITE_P(Cases, TypeToPickTest,
                         ::testing::Values(TypeCase{"Cyrillic", "г", "Главна"},
                                           TypeCase{"Latin", "b", "Beta"}, TypeCase{"Prefix", "бо", "Борса"}),
                         test::NameFromLabel());

// ---- The ID the add prompt offers ----

struct OfferCase {
    // Becomes the label of the test.
    const char* name;
    std::vector<Entry> entries; // none: no file at all
    // Text, not a number, since the prompt may also start empty.
    const char* offered;
};

class OfferedIdTest : public EntryListTest, public ::testing::WithParamInterface<OfferCase> {};

// Cancels the ID prompt and looks at the text it started with. A single recorded start shows that
// the name is not asked for after a cancel.
TEST_P(OfferedIdTest, TheAddPromptStartsWithTheNextFreeId) {
    const auto& c = GetParam();
    if (!c.entries.empty()) {
        useXml(entriesXml(c.entries));
    }
    start();
    // An input without a value stands for a cancelled prompt.
    dialogs.inputs = {std::nullopt};
    click("btnAddConfigId");
    ASSERT_EQ(dialogs.inputStarts.size(), 1u);
    EXPECT_EQ(dialogs.inputStarts[0], QString::fromUtf8(c.offered));
    EXPECT_EQ(dialogs.calls.back(), refused("Невалиден идентификатор!")) << "a cancel still refuses";
}

// The offer is the highest ID plus one: 35 gives 36, though 6 is the last in the file. An empty
// table offers 0. Above 2147483647 no 32-bit ID is left, so nothing is offered instead of a number
// that wrapped round.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfferedIdTest,
    ::testing::Values(
        OfferCase{"EmptyTable", {}, "0"},
        OfferCase{"AboveTheHighestNotTheLast", {{22, "a"}, {35, "b"}, {13, "c"}, {6, "d"}}, "36"},
        OfferCase{"IdZero", {{0, "a"}}, "1"},
        OfferCase{"NoneAboveTheLargest", {{std::numeric_limits<std::int32_t>::max(), "a"}}, ""}),
    test::NameFromLabel());

// The sample's entries have IDs 1 and 2, so 3 is offered and typed back. The calls must be the two
// questions alone, with no refusal after them, and the new entry goes to the end of the list.
TEST_F(EntryListTest, TheOfferedIdIsAddedAsTyped) {
    useSample("example.xml");
    start();
    dialogs.inputs = {QString("3"), QString("Трета")};
    click("btnAddConfigId");
    EXPECT_EQ(dialogs.inputStarts, (std::vector<QString>{"3", ""})) << "the name prompt starts empty";
    EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{kIdQuestion, kNameQuestion}));
    EXPECT_EQ(items("cbConfiguration"), (QStringList{"Main", "Archive", "Трета"}));
}

} // namespace
} // namespace velto::test
