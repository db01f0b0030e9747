/*
 * Fills real Qt combo boxes, list widgets and check lists through TChoiceItems and reads their
 * rows back, so that one set of expectations holds for the three kinds of control. Table-driven
 * suites cover filling and the sorted search; plain tests cover ids, selection and the message
 * box. Where Qt acts by itself, as when a combo box selects the first row put into it, the tests
 * set the starting state by hand. The message box test goes through a fake that records its calls,
 * so no window waits for a user.
 */
#include "app/ChoiceLists.h"
#include "FakeDialogs.h"
#include "app/MainFormTables.h"
#include "support/ChoiceNames.h"
#include "support/TestNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velto::test {
namespace {

// One row as read back from a control. Text and id are compared together, so a right text under a
// wrong id fails.
struct Item {
    QString text;
    int id;
    bool operator==(const Item&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison shows text and id
// instead of raw bytes.
void PrintTo(const Item& item, std::ostream* out) {
    *out << "{\"" << item.text.toStdString() << "\", " << item.id << "}";
}

// Ids come through GetItemId for any of the controls, but the text is read by the caller's
// function, because QComboBox and QListWidget offer it differently. A widget's address converts to
// TChoiceItems at the call.
std::vector<Item> itemsOf(TChoiceItems items, const std::function<QString(int)>& textAt) {
    std::vector<Item> all;
    for (int i = 0; i < items.count(); ++i) {
        all.push_back({textAt(i), GetItemId(items, i)});
    }
    return all;
}

// `name` becomes the test's label. A `width` of 0 leaves the names plain, and 3 puts the id in
// front of them; `excluded` holds the ids that must not reach the list.
struct FillCase {
    const char* name;
    std::vector<TIdNamePair> pairs;
    bool keepItems;
    std::uint8_t width;
    std::vector<std::int32_t> excluded;
    std::vector<Item> expected; // the list starts with one item {"old", 9}
};

class FillIdNameListTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillIdNameListTest, FillsComboListAndCheckList) {
    const auto& c = GetParam();
    QComboBox combo;
    QListWidget list;
    TCheckListBox checks;
    // The old row goes in before the fill, so that a fill that should clear and one that should
    // keep give different lists.
    for (TChoiceItems items : {TChoiceItems(&combo), TChoiceItems(&list), TChoiceItems(&checks)}) {
        items.append(QStringLiteral("old"), 9);
        FillIdNameList(items, c.pairs, c.keepItems, c.width, c.excluded);
    }
    EXPECT_EQ(itemsOf(&combo, [&](int i) { return combo.itemText(i); }), c.expected);
    EXPECT_EQ(itemsOf(&list, [&](int i) { return list.item(i)->text(); }), c.expected);
    EXPECT_EQ(itemsOf(&checks, [&](int i) { return checks.item(i)->text(); }), c.expected);
    // Rows made by the fill must still have a box to tick, which comparing texts and ids would not
    // show.
    for (int i = 0; i < checks.count(); ++i) {
        EXPECT_TRUE(checks.item(i)->flags() & Qt::ItemIsUserCheckable);
    }
}

// With width 3 the ids 7, -5 and 123 give "7. ", "-5. " and "123. ": no blanks or zeros remain in
// front of the shorter ones. Trimming takes tabs and line ends as well as blanks, and the id in
// the row stays the pair's own. Excluding 1 and 3 from the authentication modes leaves 0 and 2 in
// their order.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillIdNameListTest,
    ::testing::Values(FillCase{"EmptyPairsClear", {}, false, 0, {}, {}},
                      FillCase{"EmptyPairsKeep", {}, true, 0, {}, {{"old", 9}}},
                      FillCase{"KeepAppends", {{1, "a"}}, true, 0, {}, {{"old", 9}, {"a", 1}}},
                      FillCase{"TrimsBlanksAndControls", {{4, "  \tИме \r\n"}}, false, 0, {}, {{"Име", 4}}},
                      FillCase{"NumberedDropsPadding",
                               {{7, "Грешки"}, {-5, "Минус"}, {123, "Три"}},
                               false,
                               3,
                               {},
                               {{"7. Грешки", 7}, {"-5. Минус", -5}, {"123. Три", 123}}},
                      FillCase{"ExcludedIds",
                               std::vector<TIdNamePair>(std::begin(AuthModeNames), std::end(AuthModeNames)),
                               false,
                               0,
                               {1, 3},
                               {{"Потребител от AD с авт. вход", 0}, {"Стандартен потребител", 2}}}),
    test::NameFromLabel());

// `index` is checked for a missing id too, where it is the place at which the id would have to be
// inserted.
struct SearchCase {
    std::vector<std::int32_t> ids;
    std::int32_t id;
    bool found;
    int index;
};

class IsIdInSortedArrayTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(IsIdInSortedArrayTest, FindsFirstOccurrenceOrInsertionPoint) {
    const auto& c = GetParam();
    // No case expects -99, so a search that returns without setting the index fails.
    int index = -99;
    EXPECT_EQ(IsIdInSortedArray(c.ids, c.id, index), c.found);
    EXPECT_EQ(index, c.index);
}

// In {1, 3, 3, 3, 5} the search for 3 must give 1, the start of the run, not whichever 3 it meets
// first. In {1, 3, 5} a missing 4 gives 2, and 9 gives 3, one past the end. The last case holds
// both ends of the 32-bit range, where comparing by subtraction would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsIdInSortedArrayTest,
    ::testing::Values(SearchCase{{}, 5, false, 0}, SearchCase{{1, 3, 3, 3, 5}, 3, true, 1},
                      SearchCase{{1, 3, 5}, 4, false, 2}, SearchCase{{1, 3, 5}, 0, false, 0},
                      SearchCase{{1, 3, 5}, 9, false, 3}, SearchCase{{-2, 0, 7}, -2, true, 0},
                      SearchCase{{INT32_MIN, 0, INT32_MAX}, INT32_MAX, true, 2}));

// The window lists the model's choices under their names, to the character.
TEST(ChoiceTablesTest, AreTheModelsChoicesWithTheirNames) {
    const auto expectTable = [](std::span<const TIdNamePair> names, std::span<const TChoice> choices,
                                std::span<const std::string_view> texts) {
        // A failed ASSERT leaves just this lambda: the loop never indexes past a shorter table,
        // and the tables after it are still compared.
        ASSERT_EQ(names.size(), choices.size());
        ASSERT_EQ(names.size(), texts.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(names[i].Id, choices[i].id);
            EXPECT_EQ(names[i].Id, static_cast<std::int32_t>(i)) << "display order is id order";
            EXPECT_EQ(names[i].Name.toStdString(), texts[i]);
        }
    };
    expectTable(AuthModeNames, AuthModeChoices, test::kAuthModeNames);
    expectTable(EventLogLevelNames, EventLogLevelChoices, test::kEventLogLevelNames);
    expectTable(ClientModeNames, ClientModeChoices, test::kClientModeNames);
}

// Row 0 is added by Qt's own call and carries no data, which reads as id 0, so looking for 0 finds
// it. An index outside the rows gives -1 instead. Rows 1 and 2 share id 5, and the lookup returns
// the first, 1.
TEST(ChoiceItemsTest, IdsByIndexAndIndexById) {
    QComboBox combo;
    combo.addItem(QStringLiteral("no id"));
    TChoiceItems items(&combo);
    items.append(QStringLiteral("a"), 5);
    items.append(QStringLiteral("b"), 5);
    EXPECT_EQ(GetItemId(&combo, 0), 0);
    EXPECT_EQ(GetItemId(&combo, 2), 5);
    EXPECT_EQ(GetItemId(&combo, 3), -1);
    EXPECT_EQ(GetItemId(&combo, -1), -1);
    EXPECT_EQ(IndexOfItemId(&combo, 5), 1);
    EXPECT_EQ(IndexOfItemId(&combo, 0), 0);
    EXPECT_EQ(IndexOfItemId(&combo, 6), -1);
}

// Appending many at once leaves the list as appending one by one does, in one model update.
TEST(ChoiceItemsTest, ManyAppendedAtOnceAsOneByOne) {
    // The ids are out of order and "a" comes twice, so sorting or merging the entries would show.
    const std::vector<TChoiceItem> entries = {
        {QStringLiteral("a"), 7}, {QStringLiteral("b"), 3}, {QStringLiteral("a"), 9}};
    for (const bool selectedBefore : {false, true}) {
        QComboBox oneByOne;
        QComboBox atOnce;
        for (QComboBox* combo : {&oneByOne, &atOnce}) {
            combo->addItem(QStringLiteral("first"), 1);
            // Qt has already selected "first" when it went into the empty box, so the unselected
            // state must be set explicitly.
            combo->setCurrentIndex(selectedBefore ? 0 : -1);
        }
        for (const TChoiceItem& entry : entries) {
            TChoiceItems(&oneByOne).append(entry.text, entry.id);
        }
        // Created after the first row is in, so that it counts the insertions of the append alone.
        QSignalSpy inserted(atOnce.model(), &QAbstractItemModel::rowsInserted);
        TChoiceItems(&atOnce).append(entries);
        EXPECT_EQ(inserted.count(), 1);
        ASSERT_EQ(atOnce.count(), oneByOne.count());
        for (int i = 0; i < atOnce.count(); ++i) {
            EXPECT_EQ(atOnce.itemText(i), oneByOne.itemText(i));
            EXPECT_EQ(atOnce.itemData(i), oneByOne.itemData(i));
        }
        EXPECT_EQ(atOnce.currentIndex(), oneByOne.currentIndex()) << "selected before: " << selectedBefore;
    }
    QComboBox empty;
    TChoiceItems(&empty).append(entries);
    EXPECT_EQ(empty.currentIndex(), -1) << "a filled list starts without a selection";
    EXPECT_EQ(GetItemId(&empty, 2), 9);
}

// The result is the row's index. An unknown id such as 7 gives -1 and also drops the earlier
// selection, rather than leaving row 2 chosen.
TEST(ChoiceItemsTest, SelectItemByIdSelectsOrClears) {
    QComboBox combo;
    FillIdNameList(&combo, EventLogLevelNames, false, 0, {});
    EXPECT_EQ(combo.currentIndex(), -1) << "a filled list starts without a selection";
    EXPECT_EQ(SelectItemById(&combo, 2), 2);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Грешки"));
    EXPECT_EQ(SelectItemById(&combo, 7), -1);
    EXPECT_EQ(combo.currentIndex(), -1);
}

// The ids 10 and 20 differ from the row numbers 0 and 1, so returning an index by mistake would
// fail. Controls without a list, the line edit and the check box, answer -1 just as a list with
// nothing selected does.
TEST(ChoiceItemsTest, SelectedIdOfEachKindOfControl) {
    QComboBox combo;
    QListWidget list;
    TCheckListBox checks;
    QLineEdit edit;
    QCheckBox box;
    for (TChoiceItems items : {TChoiceItems(&combo), TChoiceItems(&list), TChoiceItems(&checks)}) {
        items.append(QStringLiteral("a"), 10);
        items.append(QStringLiteral("b"), 20);
    }
    combo.setCurrentIndex(-1);
    EXPECT_EQ(GetSelectedItemId(&combo), -1);
    EXPECT_EQ(GetSelectedItemId(&list), -1);
    combo.setCurrentIndex(1);
    list.setCurrentRow(1);
    checks.setCurrentRow(0);
    EXPECT_EQ(GetSelectedItemId(&combo), 20);
    EXPECT_EQ(GetSelectedItemId(&list), 20);
    EXPECT_EQ(GetSelectedItemId(&checks), 10);
    EXPECT_EQ(GetSelectedItemId(&edit), -1);
    EXPECT_EQ(GetSelectedItemId(&box), -1);
}

TEST(ShowMessageBoxTest, PassesTheBoxOnAndResetsTheBusyPointer) {
    TFakeDialogs dialogs;
    dialogs.answers = {7};
    // Qt keeps override cursors on a stack. Two are pushed, so restoring just one would leave the
    // wait cursor and fail the null check below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    bool pendingRan = false;
    // A queued call runs only when events are processed, so the flag tells whether that happened
    // inside ShowMessageBox.
    QMetaObject::invokeMethod(
        qApp, [&] { pendingRan = true; }, Qt::QueuedConnection);
    EXPECT_EQ(ShowMessageBox(dialogs, QStringLiteral("ред 1\rред 2"), QStringLiteral("Въпрос"),
                             {TMessageButtons::YesNoCancel, TMessageIcon::Warning}),
              TMessageResult::No);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(pendingRan) << "pending events are processed before returning";
    // The carriage return reaches the dialog unchanged, and buttons and icon arrive as one number,
    // 51.
    EXPECT_EQ(dialogs.calls, std::vector<DialogCall>{message("ред 1\rред 2", "Въпрос", 51)});
}

} // namespace
} // namespace velto::test
