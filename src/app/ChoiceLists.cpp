/*
 * Fills and searches drop-down lists and list boxes through one wrapper that forwards to whichever
 * widget it holds, and shows modal boxes in front of the application's windows. Items are
 * identified by the number kept with them, not by text or row, and a search by id walks the rows
 * and takes the first match. The three box functions share one helper, which lowers the windows
 * that stay on top, runs the box and then raises them again.
 */
#include "app/ChoiceLists.h"

#include "app/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QStandardItemModel>
#include <QWidget>

#include <functional>
#include <vector>

namespace velto {

namespace {

std::int32_t idOf(const QVariant& data) {
    return data.isValid() ? data.toInt() : 0;
}

// Blanks and control characters, as stripped from both ends of a listed name.
QString trimControls(const QString& text) {
    // Codes up to 32 are cut, so a no-break space (160) stays. A text of blanks alone ends with
    // first equal to last and gives an empty string.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32) {
        ++first;
    }
    while (last > first && text[last - 1].unicode() <= 32) {
        --last;
    }
    return text.mid(first, last - first);
}

} // namespace

int TChoiceItems::count() const {
    return FCombo ? FCombo->count() : FList->count();
}

std::int32_t TChoiceItems::id(int index) const {
    // The index must be in range: a list box gives a null item outside its rows. GetItemId checks
    // this before it calls here.
    return idOf(FCombo ? FCombo->itemData(index) : FList->item(index)->data(Qt::UserRole));
}

void TChoiceItems::clear() {
    if (FCombo) {
        FCombo->clear();
    } else {
        FList->clear();
    }
}

void TChoiceItems::append(const QString& text, std::int32_t id) {
    if (FCombo) {
        // Adding to a list without a selection leaves it without one.
        const bool unselected = FCombo->currentIndex() < 0;
        FCombo->addItem(text, id);
        // Qt selects the first item added to an empty combo box by itself, which would look like a
        // choice the user made.
        if (unselected) {
            FCombo->setCurrentIndex(-1);
        }
        return;
    }
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, id);
    // Qt draws a check box only for an item that has a check state, so it has to be set even when
    // unchecked.
    if (qobject_cast<TCheckListBox*>(FList)) {
        item->setCheckState(Qt::Unchecked);
    }
    FList->addItem(item);
}

void TChoiceItems::append(const std::vector<TChoiceItem>& items) {
    // The fast way needs the standard model a combo box has by default; list boxes and combo boxes
    // with another model get their items one by one.
    auto* model = FCombo ? qobject_cast<QStandardItemModel*>(FCombo->model()) : nullptr;
    if (model == nullptr || items.empty()) {
        for (const TChoiceItem& item : items) {
            append(item.text, item.id);
        }
        return;
    }
    // The rows QComboBox::addItem would make, given to the model at once.
    QList<QStandardItem*> rows;
    rows.reserve(static_cast<qsizetype>(items.size()));
    for (const TChoiceItem& item : items) {
        auto* row = new QStandardItem(item.text);
        row->setData(item.id, Qt::UserRole);
        rows.append(row);
    }
    const bool unselected = FCombo->currentIndex() < 0;
    // The model takes ownership of the rows here, so they are not deleted in this method.
    model->invisibleRootItem()->appendRows(rows);
    if (unselected) {
        FCombo->setCurrentIndex(-1);
    }
}

// excludedIds must be in ascending order, as it is searched by halves. Any numberWidth above 0
// puts the id before the name: id 7 named Main is listed as "7. Main".
void FillIdNameList(TChoiceItems items, std::span<const TIdNamePair> pairs, bool keepItems,
                    std::uint8_t numberWidth, std::span<const std::int32_t> excludedIds) {
    if (!keepItems) {
        items.clear();
    }
    for (const auto& pair : pairs) {
        int found = 0;
        if (IsIdInSortedArray(excludedIds, pair.Id, found)) {
            continue;
        }
        QString text = pair.Name;
        if (numberWidth > 0) {
            text = QStringLiteral("%1. %2").arg(pair.Id, numberWidth).arg(pair.Name);
        }
        items.append(trimControls(text), pair.Id);
    }
}

bool IsIdInSortedArray(std::span<const std::int32_t> ids, std::int32_t id, int& foundIndex) {
    bool found = false;
    int low = 0;
    int high = static_cast<int>(ids.size()) - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        if (ids[middle] < id) {
            low = middle + 1;
        } else {
            // A match does not end the search: it goes on to the left, so low stops at the first
            // of equal ids. In {2, 5, 5, 9}, looking for 5 hits place 1, then rules out place 0
            // and gives 1; looking for 6 gives false and place 3, where it would be inserted.
            high = middle - 1;
            if (ids[middle] == id) {
                found = true;
            }
        }
    }
    foundIndex = low;
    return found;
}

std::int32_t GetItemId(TChoiceItems items, int index) {
    if (index < 0 || index >= items.count()) {
        return -1;
    }
    return items.id(index);
}

int IndexOfItemId(TChoiceItems items, std::int32_t id) {
    for (int i = 0; i < items.count(); ++i) {
        if (items.id(i) == id) {
            return i;
        }
    }
    return -1;
}

int SelectItemById(QComboBox* combo, std::int32_t id) {
    const int index = IndexOfItemId(combo, id);
    combo->setCurrentIndex(index);
    return index;
}

std::int32_t GetSelectedItemId(const QWidget* control) {
    // The casts drop const only because the wrapper takes plain pointers; nothing is changed. With
    // no current item the index is -1, and so is the result.
    if (auto* combo = qobject_cast<const QComboBox*>(control)) {
        return GetItemId(const_cast<QComboBox*>(combo), combo->currentIndex());
    }
    if (auto* list = qobject_cast<const QListWidget*>(control)) { // plain and check-list boxes
        return GetItemId(const_cast<QListWidget*>(list), list->currentRow());
    }
    return -1;
}

namespace {

// Runs a modal box in front of the application's windows; afterwards the windows repaint with the
// normal mouse pointer before the caller goes on.
int inFront(const std::function<int()>& box) {
    if (auto* active = QApplication::activeWindow()) {
        active->raise();
    }

    // Windows that stay on top would hide the box: lower them for its duration.
    std::vector<QPointer<QWidget>> onTop;
    for (auto* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            // Guarded pointers, because a window may be destroyed while the box is open. Changing
            // a window flag hides the window, so it must be shown again both here and after the
            // box.
            onTop.emplace_back(window);
            window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            window->show();
        }
    }

    const int result = box();

    for (auto& window : onTop) {
        if (window) {
            window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            window->show();
        }
    }
    // Empties the whole stack of override cursors: a wait cursor set before the box does not come
    // back after it.
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
    // Pending events run here, so other handlers may do their work before the caller continues.
    QCoreApplication::processEvents();
    return result;
}

} // namespace

TMessageResult ShowMessageBox(IDialogs& dialogs, const QString& text, const QString& caption,
                              TMessageStyle style) {
    return static_cast<TMessageResult>(
        inFront([&] { return static_cast<int>(dialogs.messageBox(text, caption, style)); }));
}

int ShowChoiceBox(IDialogs& dialogs, const QString& text, const QString& caption, TMessageStyle style,
                  const QStringList& buttons) {
    return inFront([&] { return dialogs.choiceBox(text, caption, style, buttons); });
}

void ShowTextBox(IDialogs& dialogs, const QString& text, const QString& caption) {
    inFront([&] {
        dialogs.textBox(text, caption);
        return 0;
    });
}

} // namespace velto
