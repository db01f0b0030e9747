#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace velto {

// Every modal piece of the editor's UI. The window gets one injected; tests pass a scripted fake.
class IDialogs {
public:
    virtual ~IDialogs() = default;

    // Windows-style flags (buttons in bits 0-3, icon in bits 4-7, the default button's place in bits
    // 8-11: 0 the first, 1 the second, ...); returns 1 OK, 2 Cancel, 6 Yes, 7 No.
    // A carriage return in the text starts a new line.
    virtual int messageBox(const QString& text, const QString& caption, int flags) = 0;
    // A question with buttons of its own, shown in the order given; flags give the icon and the
    // default button's place as for messageBox. Returns the place of the pressed button (0 the
    // first); Escape and the window's close button press the last one.
    virtual int choiceBox(const QString& text, const QString& caption, int flags,
                          const QStringList& buttons) = 0;
    // A long read-only text in a window of its own that scrolls, with a button that closes it.
    virtual void textBox(const QString& text, const QString& caption) = 0;
    // The standard error box for a failure that no handler caught.
    virtual void errorBox(const QString& message) = 0;
    // False when cancelled; value holds the starting text and receives the answer.
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // The chosen file's full path (it need not exist), nothing when cancelled.
    virtual std::optional<QString> openFile(const QString& startDir) = 0;
    // An existing file's full path, nothing when cancelled. Filters read "Name (*.a *.b)".
    virtual std::optional<QString> openExistingFile(const QString& caption, const QString& startDir,
                                                    const QStringList& filters) = 0;
    // The full path of a file to be written later: an existing one, or a new name in an existing
    // folder (a folder typed that does not exist is created after a question). Nothing when cancelled.
    virtual std::optional<QString> chooseFileName(const QString& caption, const QString& startDir,
                                                  const QStringList& filters) = 0;
};

// The real dialogs of Qt. Boxes are owned by the active window and modal for the application.
// File dialogs are Qt's own, never the desktop's, so that they speak the editor's language.
class TQtDialogs final : public IDialogs {
public:
    // The caption of the error box; the application's name until set.
    void setErrorCaption(const QString& caption) { FErrorCaption = caption; }

    int messageBox(const QString& text, const QString& caption, int flags) override;
    int choiceBox(const QString& text, const QString& caption, int flags,
                  const QStringList& buttons) override;
    void textBox(const QString& text, const QString& caption) override;
    void errorBox(const QString& message) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
    std::optional<QString> openFile(const QString& startDir) override;
    std::optional<QString> openExistingFile(const QString& caption, const QString& startDir,
                                            const QStringList& filters) override;
    std::optional<QString> chooseFileName(const QString& caption, const QString& startDir,
                                          const QStringList& filters) override;

private:
    QString FErrorCaption;
};

} // namespace velto
