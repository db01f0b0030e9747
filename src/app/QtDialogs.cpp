#include "Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace velto {

namespace {

QMessageBox::Icon iconOf(int flags) {
    switch ((flags >> 4) & 0xF) {
    case 1:
        return QMessageBox::Critical;
    case 2:
        return QMessageBox::Question;
    case 3:
        return QMessageBox::Warning;
    case 4:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The button sets of the Windows flags, in their on-screen order.
QList<QMessageBox::StandardButton> buttonsOf(int flags) {
    switch (flags & 0xF) {
    case 1:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case 2:
        return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case 3:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case 4:
        return {QMessageBox::Yes, QMessageBox::No};
    case 5:
        return {QMessageBox::Retry, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok};
    }
}

int resultOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return 1;
    case QMessageBox::Abort:
        return 3;
    case QMessageBox::Retry:
        return 4;
    case QMessageBox::Ignore:
        return 5;
    case QMessageBox::Yes:
        return 6;
    case QMessageBox::No:
        return 7;
    default:
        return 2; // Cancel, and a box closed without a button
    }
}

// A folder dialog that offers to create a typed folder that does not exist yet.
class TFolderDialog : public QFileDialog {
public:
    explicit TFolderDialog(QWidget* parent) : QFileDialog(parent) {
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::ShowDirsOnly);
        setFileMode(QFileDialog::Directory);
        // Qt would start in the folder last visited by any file dialog; this one starts where the process is.
        setDirectory(QDir::currentPath());
    }

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo folder(files.first());
            if (!folder.exists()) {
                const auto answer =
                    QMessageBox::question(this, windowTitle(),
                                          QStringLiteral("Папката „%1“ не съществува. Да бъде ли създадена?")
                                              .arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
                if (answer != QMessageBox::Yes)
                    return;
                // Whether this worked shows in the dialog's own check that follows.
                QDir().mkpath(folder.absoluteFilePath());
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

int TQtDialogs::messageBox(const QString& text, const QString& caption, int flags) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));

    QMessageBox box(QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(caption);
    box.setText(shown);
    box.setIcon(iconOf(flags));
    const auto buttons = buttonsOf(flags);
    for (auto button : buttons)
        box.addButton(button);
    box.setDefaultButton(buttons.first());
    if (buttons.contains(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.size() == 1)
        box.setEscapeButton(buttons.first());

    box.exec();
    return resultOf(box.standardButton(box.clickedButton()));
}

void TQtDialogs::errorBox(const QString& message) {
    QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(), message);
}

bool TQtDialogs::inputQuery(const QString& caption, const QString& prompt, QString& value) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

std::optional<QString> TQtDialogs::openFile(const QString& startDir) {
    QFileDialog dialog(QApplication::activeWindow(), QString(), startDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a name that does not exist is accepted
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

QString TQtDialogs::selectFolder() {
    TFolderDialog dialog(QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

} // namespace velto
