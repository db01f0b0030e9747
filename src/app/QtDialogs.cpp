/*
 * Shows the program's modal dialogs with Qt widgets and reduces the user's action to a plain
 * result: an enum value, a button or item index, a text or a path. The public methods build on the
 * active window, block until the dialog closes and read the answer before the dialog is destroyed
 * on return. Message boxes go through prepareBox, and file dialogs through makeQtFileDialog before
 * and chosenPath after they run. Closing a dialog without choosing counts as the cancelling
 * answer: the last custom button, an empty optional or false.
 */
#include "app/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace velto {

namespace {

// None, like a value outside the enum, leaves the switch and gives a box without a picture.
// pixmapOf draws the same distinctions for listBox, so a new icon needs a case in both.
QMessageBox::Icon iconOf(TMessageIcon icon) {
    switch (icon) {
    case TMessageIcon::Stop:
        return QMessageBox::Critical;
    case TMessageIcon::Question:
        return QMessageBox::Question;
    case TMessageIcon::Warning:
        return QMessageBox::Warning;
    case TMessageIcon::Information:
        return QMessageBox::Information;
    case TMessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A message box's picture, for a box of the editor's own.
std::optional<QStyle::StandardPixmap> pixmapOf(TMessageIcon icon) {
    switch (icon) {
    case TMessageIcon::Stop:
        return QStyle::SP_MessageBoxCritical;
    case TMessageIcon::Question:
        return QStyle::SP_MessageBoxQuestion;
    case TMessageIcon::Warning:
        return QStyle::SP_MessageBoxWarning;
    case TMessageIcon::Information:
        return QStyle::SP_MessageBoxInformation;
    case TMessageIcon::None:
        break;
    }
    // An empty result makes listBox leave out the picture label altogether, so the text starts at
    // the left edge.
    return std::nullopt;
}

// The button sets, in their on-screen order.
QList<QMessageBox::StandardButton> buttonsOf(TMessageButtons buttons) {
    // The position in the returned list is what a style's defaultPlace counts: for YesNoCancel,
    // place 1 is No. Reordering a set therefore moves the default button of its callers. The list
    // is never empty, which messageBox relies on when it calls first().
    switch (buttons) {
    case TMessageButtons::OkCancel:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case TMessageButtons::AbortRetryIgnore:
        return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case TMessageButtons::YesNoCancel:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case TMessageButtons::YesNo:
        return {QMessageBox::Yes, QMessageBox::No};
    case TMessageButtons::RetryCancel:
        return {QMessageBox::Retry, QMessageBox::Cancel};
    case TMessageButtons::Ok:
        break;
    }
    return {QMessageBox::Ok};
}

// Maps back each button that buttonsOf can hand out; a button added there needs a case here, or it
// would be reported as Cancel.
TMessageResult resultOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return TMessageResult::Ok;
    case QMessageBox::Abort:
        return TMessageResult::Abort;
    case QMessageBox::Retry:
        return TMessageResult::Retry;
    case QMessageBox::Ignore:
        return TMessageResult::Ignore;
    case QMessageBox::Yes:
        return TMessageResult::Yes;
    case QMessageBox::No:
        return TMessageResult::No;
    default:
        return TMessageResult::Cancel; // Cancel, and a box closed without a button
    }
}

// Windows' own file dialog there, in the system's language; elsewhere Qt's, in the editor's
// language, as the desktops' own differ from one another.
void makeQtFileDialog(QFileDialog& dialog, const QStringList& filters) {
#ifndef _WIN32
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    // Open mode also serves names that do not exist yet; whether they are accepted depends on the
    // file mode, which callers set themselves.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
}

// Runs the dialog and returns the first selected file as an absolute path with the platform's
// separators, so on Windows C:/data/a.txt comes back as C:\data\a.txt. Cancelling, or accepting
// with nothing selected, gives an empty optional.
std::optional<QString> chosenPath(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

// Picks the name of a file that the service writes later: an existing file or a new name. The
// folder must exist; one typed that does not is created after a question, and answering no
// keeps the dialog open.
class TFileNameDialog : public QFileDialog {
public:
    TFileNameDialog(QWidget* parent, const QString& caption, const QString& startDir)
        : QFileDialog(parent, caption, startDir) {
        // Qt's own everywhere: only it lets the missing folder be asked about before it closes.
        setOption(QFileDialog::DontUseNativeDialog);
        // AnyFile lets a name through that no file has yet; an existing-file mode would refuse it.
        setFileMode(QFileDialog::AnyFile);
        // The file is not replaced by choosing it, so there is nothing to confirm.
        setOption(QFileDialog::DontConfirmOverwrite);
        setLabelText(QFileDialog::Accept, QStringLiteral("Избиране"));
    }

    // Runs when the user confirms a name. Returning without calling the base method keeps the
    // dialog open with its contents, which is how both a refused and a failed folder creation let
    // the user correct the path.
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo file(files.first());
            const QString folder = file.absolutePath();
            // A selected directory skips the question, as the base method opens it instead of
            // taking it as the answer. For a file name, only its parent folder is checked: with
            // /a/b/c.txt the question is about /a/b.
            if (!file.isDir() && !QFileInfo(folder).isDir()) {
                const auto answer =
                    QMessageBox::question(this, windowTitle(),
                                          QStringLiteral("Папката „%1“ не съществува. Да бъде ли създадена?")
                                              .arg(QDir::toNativeSeparators(folder)));
                if (answer != QMessageBox::Yes) {
                    return;
                }
                // mkpath creates the missing parent folders too, so a path several levels deep
                // needs just one question.
                if (!QDir().mkpath(folder)) {
                    QMessageBox::warning(this, windowTitle(),
                                         QStringLiteral("Папката „%1“ не може да бъде създадена.")
                                             .arg(QDir::toNativeSeparators(folder)));
                    return;
                }
            }
        }
        QFileDialog::accept();
    }
};

// Wide enough to show the whole caption in the title bar: the caption in a bold face with room
// for the window manager's icon and buttons.
int widthForCaption(const QString& caption) {
    // Measured in bold because a title bar may draw its text wider than the application's normal
    // font. A caption 300 pixels wide gives 460.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + 160;
}

// What every message box shares: owner, modality, caption, text (a carriage return starts a line)
// and the icon.
void prepareBox(QMessageBox& box, const QString& text, const QString& caption, TMessageIcon icon) {
    QString shown = text;
    // The pairs go first: replacing single carriage returns before them would turn one Windows
    // line end into two line feeds and show an empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(caption);
    box.setText(shown);
    box.setIcon(iconOf(icon));
}

} // namespace

// Adds the buttons of the chosen set, runs the box and translates the clicked button through
// resultOf.
TMessageResult TQtDialogs::messageBox(const QString& text, const QString& caption, TMessageStyle style) {
    QMessageBox box(QApplication::activeWindow());
    prepareBox(box, text, caption, style.icon);
    const auto buttons = buttonsOf(style.buttons);
    for (auto button : buttons) {
        box.addButton(button);
    }
    // A place past the last button leaves the first as the default.
    box.setDefaultButton(buttons.value(style.defaultPlace, buttons.first()));
    // Escape and the window's close button act as Cancel where the set has it, or as the only
    // button of a one-button set. For the remaining sets the choice is left to Qt's own detection.
    if (buttons.contains(QMessageBox::Cancel)) {
        box.setEscapeButton(QMessageBox::Cancel);
    } else if (buttons.size() == 1) {
        box.setEscapeButton(buttons.first());
    }

    box.exec();
    // With no clicked button, standardButton gives NoButton, which resultOf turns into Cancel.
    return resultOf(box.standardButton(box.clickedButton()));
}

// Returns the index in the given list of the button pressed. The last button is the cancelling
// one: Escape and closing the window count as pressing it, so callers must put the harmless choice
// there. An empty list returns -1 without showing anything.
int TQtDialogs::choiceBox(const QString& text, const QString& caption, TMessageStyle style,
                          const QStringList& buttons) {
    QMessageBox box(QApplication::activeWindow());
    prepareBox(box, text, caption, style.icon);
    // One role for all but the last keeps every platform's button order the order given.
    QList<QPushButton*> pushButtons;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const bool last = i + 1 == buttons.size();
        pushButtons.append(
            box.addButton(buttons[i], last ? QMessageBox::RejectRole : QMessageBox::ActionRole));
    }
    if (pushButtons.isEmpty()) {
        return -1;
    }
    // A defaultPlace outside the list falls back to the first button, as in messageBox.
    box.setDefaultButton(pushButtons.value(style.defaultPlace, pushButtons.first()));
    box.setEscapeButton(pushButtons.last());

    box.exec();
    // indexOf gives -1 when no button of the list was clicked, and that becomes the last index: 2
    // for three buttons.
    const auto pressed = pushButtons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return static_cast<int>(pressed < 0 ? pushButtons.size() - 1 : pressed);
}

// Shows a list above a row of buttons and reports which of the two ended the dialog: an activated
// item gives button -1 and its row, a button gives its index. The answer is collected by the
// handlers below, not taken from the result of exec.
TListAnswer TQtDialogs::listBox(const QString& text, const QString& caption, TMessageStyle style,
                               const QStringList& items, const QStringList& buttons) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("dlgList"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(caption);
    // The layouts and widgets made with new end up owned by the dialog and are deleted with it.
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout();
    const std::optional<QStyle::StandardPixmap> icon = pixmapOf(style.icon);
    if (icon) {
        auto* picture = new QLabel(&dialog);
        const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
        picture->setPixmap(dialog.style()->standardIcon(*icon, nullptr, &dialog).pixmap(size, size));
        picture->setAlignment(Qt::AlignTop);
        top->addWidget(picture);
    }
    QString shown = text;
    // The same line end conversion as in prepareBox, again with the pairs first.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    auto* label = new QLabel(shown, &dialog);
    label->setWordWrap(true);
    top->addWidget(label, 1);
    layout->addLayout(top);
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstItems"));
    list->addItems(items);
    label->setBuddy(list);
    layout->addWidget(list);
    auto* box = new QDialogButtonBox(&dialog);
    QList<QPushButton*> pushButtons;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const bool last = i + 1 == buttons.size();
        pushButtons.append(box->addButton(buttons[i], last ? QDialogButtonBox::RejectRole
                                                           : QDialogButtonBox::ActionRole));
    }
    layout->addWidget(box);

    TListAnswer answer;
    // Set before the dialog runs, so it stands when no handler does: the last button's index, or
    // -1 when there are no buttons.
    answer.button = static_cast<int>(buttons.size()) - 1; // Escape and the close button
    QObject::connect(list, &QListWidget::itemActivated, &dialog, [&](QListWidgetItem* item) {
        // Enter in the list can activate an item and then also click the default button. The first
        // item recorded wins, and the button handler leaves the answer alone once an item is set.
        // Both checks need TListAnswer's item to start out negative.
        if (answer.item < 0) {
            answer = {-1, list->row(item)};
        }
        dialog.accept();
    });
    for (qsizetype i = 0; i < pushButtons.size(); ++i) {
        // The index is captured by value because each button needs its own; the references are to
        // locals that outlive exec.
        QObject::connect(pushButtons[i], &QPushButton::clicked, &dialog, [&, i] {
            if (answer.item < 0) {
                answer.button = static_cast<int>(i);
            }
            dialog.accept();
        });
    }
    // Clicking the last button also emits rejected because of its role, so both accept and reject
    // may be called. That is harmless to the answer, since the dialog's result code is not read.
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Without buttons the inner value(0) is null, and then no default is set.
    if (QPushButton* preferred = pushButtons.value(style.defaultPlace, pushButtons.value(0))) {
        preferred->setDefault(true);
        preferred->setFocus();
    }
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const QString& item : items) {
        widest = std::max(widest, metrics.horizontalAdvance(item));
    }
    // Leaves 80 pixels beside the widest item for frame, margins and scroll bar, within limits: an
    // item of 500 gives a width of 580, one of 100 gives 420 and one of 1000 gives 900.
    dialog.resize(std::clamp(widest + 80, 420, 900), 320);
    dialog.exec();
    return answer;
}

void TQtDialogs::textBox(const QString& text, const QString& caption) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("dlgText"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QPlainTextEdit(&dialog);
    view->setObjectName(QStringLiteral("txtText"));
    view->setReadOnly(true);
    // Long lines stay whole and scroll sideways, which is why the width is measured from the lines
    // below.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setPlainText(text);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(&dialog);
    // The reject role routes the button through the box's rejected signal, so it closes the dialog
    // the same way as Escape.
    auto* close = buttons->addButton(QStringLiteral("Затваряне"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Wide enough for the lines of the text without scrolling sideways (the first ones tell), within
    // what a screen shows.
    const QFontMetrics metrics(view->font());
    const QStringList lines = text.split(QChar('\n'));
    int widest = 0;
    // Measuring stops after 200 lines, so a very long text does not delay the dialog; a wider line
    // further down is reached by scrolling.
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 200); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(lines[i]));
    }
    dialog.resize(std::clamp(widest + 80, 480, 900), 360);
    dialog.exec();
}

// The application's name stands in as the title while FErrorCaption is empty.
void TQtDialogs::errorBox(const QString& message) {
    QMessageBox::critical(QApplication::activeWindow(),
                          FErrorCaption.isEmpty() ? QCoreApplication::applicationName() : FErrorCaption,
                          message);
}

// The value goes in as the initial text and is overwritten only on acceptance; after a cancel it
// is unchanged and the result is false.
bool TQtDialogs::inputQuery(const QString& caption, const QString& prompt, QString& value) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    // The dialog's layout fixes its size to what its contents need: widen the contents.
    if (auto* box = dialog.findChild<QLineEdit*>()) {
        // The layout's side margins are taken off because they are added around the field again:
        // for a target of 460 and margins of 11 each, the field gets 438.
        const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
        box->setMinimumWidth(widthForCaption(caption) - margins.left() - margins.right());
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    value = dialog.textValue();
    return true;
}

// The empty caption leaves the title to the dialog itself. Since a missing file can be returned,
// callers must check for existence themselves.
std::optional<QString> TQtDialogs::openFile(const QString& startDir, const QStringList& filters) {
    QFileDialog dialog(QApplication::activeWindow(), QString(), startDir);
    makeQtFileDialog(dialog, filters);
    dialog.setFileMode(QFileDialog::AnyFile); // a name that does not exist is accepted
    return chosenPath(dialog);
}

std::optional<QString> TQtDialogs::openExistingFile(const QString& caption, const QString& startDir,
                                                    const QStringList& filters) {
    QFileDialog dialog(QApplication::activeWindow(), caption, startDir);
    makeQtFileDialog(dialog, filters);
    // Unlike openFile, the dialog itself refuses a name that does not exist.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenPath(dialog);
}

std::optional<QString> TQtDialogs::chooseFileName(const QString& caption, const QString& startDir,
                                                  const QStringList& filters) {
    TFileNameDialog dialog(QApplication::activeWindow(), caption, startDir);
    // Adds just the accept mode and the filters here; it does not undo the constructor's choice of
    // Qt's own dialog, which the overridden accept depends on.
    makeQtFileDialog(dialog, filters);
    return chosenPath(dialog);
}

} // namespace velto
