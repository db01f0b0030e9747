#pragma once

#include "app/Dialogs.h"

#include <QListWidget>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

class QComboBox;
class QWidget;

namespace velto {

// One row of a choice table.
struct TIdNamePair {
    std::int32_t Id;
    QString Name;
};

// A list box whose items carry check boxes.
class TCheckListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
};

// The items of a drop-down list or a list box. Each item's id sits in Qt::UserRole;
// an item whose id was never set carries 0.
// One item of a choice list: its text and the id it carries.
struct TChoiceItem {
    QString text;
    std::int32_t id = 0;
};

class TChoiceItems {
public:
    TChoiceItems(QComboBox* combo) : FCombo(combo) {}
    TChoiceItems(QListWidget* list) : FList(list) {}

    int count() const;
    // The id of an existing item.
    std::int32_t id(int index) const;
    void clear();
    void append(const QString& text, std::int32_t id);
    // The items in one insertion, leaving the list as appending them one by one would: a list of
    // ten thousand entries then costs one model update instead of ten thousand.
    void append(const std::vector<TChoiceItem>& items);

private:
    QComboBox* FCombo = nullptr;
    QListWidget* FList = nullptr;
};

void FillIdNameList(TChoiceItems items, std::span<const TIdNamePair> pairs, bool keepItems,
                    std::uint8_t numberWidth, std::span<const std::int32_t> excludedIds);
// Binary search; foundIndex receives the first occurrence or the insertion point.
bool IsIdInSortedArray(std::span<const std::int32_t> ids, std::int32_t id, int& foundIndex);
// -1 outside 0..count-1.
std::int32_t GetItemId(TChoiceItems items, int index);
// Index of the first item carrying the id, or -1.
int IndexOfItemId(TChoiceItems items, std::int32_t id);
// Selects the first item carrying the id; -1 (no item) clears the selection.
int SelectItemById(QComboBox* combo, std::int32_t id);
// The selected item's id of a drop-down list, list box or check-list box; -1 otherwise.
std::int32_t GetSelectedItemId(const QWidget* control);

// Shows one modal message box through the dialogs; returns the button pressed.
TMessageResult ShowMessageBox(IDialogs& dialogs, const QString& text, const QString& caption,
                              TMessageStyle style);
// The same for a question with buttons of its own; returns the place of the pressed button.
int ShowChoiceBox(IDialogs& dialogs, const QString& text, const QString& caption, TMessageStyle style,
                  const QStringList& buttons);
// The same for a long read-only text.
void ShowTextBox(IDialogs& dialogs, const QString& text, const QString& caption);

} // namespace velto
