#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace velto {

// What a message box shows, by name. The values are the flags of the Windows boxes the editor's
// boxes follow (buttons in bits 0-3, icon in bits 4-7), which TMessageStyle::Flags puts together.
enum class TMessageButtons {
    Ok = 0x0,
    OkCancel = 0x1,
    AbortRetryIgnore = 0x2,
    YesNoCancel = 0x3,
    YesNo = 0x4,
    RetryCancel = 0x5
};
enum class TMessageIcon { None = 0x00, Stop = 0x10, Question = 0x20, Warning = 0x30, Information = 0x40 };
// The pressed button of a message box, with the Windows result values.
enum class TMessageResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// A message box's buttons, icon and default button.
struct TMessageStyle {
    TMessageButtons buttons = TMessageButtons::Ok;
    TMessageIcon icon = TMessageIcon::None;
    // The default button's place: 0 the first, 1 the second, ...; past the last, the first.
    int defaultPlace = 0;

    // As one Windows flags value (the default button's place in bits 8-11).
    constexpr int Flags() const {
        return static_cast<int>(buttons) | static_cast<int>(icon) | (defaultPlace << 8);
    }
};

// What a list box gave: the place of the pressed button, or of the chosen item (then button is -1).
struct TListAnswer {
    int button = -1;
    int item = -1;
};

// Every modal piece of the editor's UI. The window gets one injected; tests pass a scripted fake.
class IDialogs {
public:
    virtual ~IDialogs() = default;

    // Returns the button pressed; a box closed without one gives Cancel. A carriage return in the
    // text starts a new line.
    virtual TMessageResult messageBox(const QString& text, const QString& caption, TMessageStyle style) = 0;
    // A question with buttons of its own, shown in the order given; the style gives the icon and the
    // default button's place (its buttons are these). Returns the place of the pressed button (0 the
    // first); Escape and the window's close button press the last one.
    virtual int choiceBox(const QString& text, const QString& caption, TMessageStyle style,
                          const QStringList& buttons) = 0;
    // A question about a list of items: the user presses a button or chooses an item (a double
    // click, or Enter on it), which closes the box as well. The style gives the icon and the default
    // button's place; Escape and the window's close button press the last button.
    virtual TListAnswer listBox(const QString& text, const QString& caption, TMessageStyle style,
                                const QStringList& items, const QStringList& buttons) = 0;
    // A long read-only text in a window of its own that scrolls, with a button that closes it.
    virtual void textBox(const QString& text, const QString& caption) = 0;
    // The standard error box for a failure that no handler caught.
    virtual void errorBox(const QString& message) = 0;
    // False when cancelled; value holds the starting text and receives the answer.
    virtual bool inputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // The chosen file's full path (it need not exist), nothing when cancelled. Filters read
    // "Name (*.a *.b)", the first one chosen at the start.
    virtual std::optional<QString> openFile(const QString& startDir, const QStringList& filters) = 0;
    // An existing file's full path, nothing when cancelled. Filters read "Name (*.a *.b)".
    virtual std::optional<QString> openExistingFile(const QString& caption, const QString& startDir,
                                                    const QStringList& filters) = 0;
    // The full path of a file to be written later: an existing one, or a new name in an existing
    // folder (a folder typed that does not exist is created after a question). Nothing when cancelled.
    virtual std::optional<QString> chooseFileName(const QString& caption, const QString& startDir,
                                                  const QStringList& filters) = 0;
};

// The real dialogs of Qt. Boxes are owned by the active window and modal for the application.
// File dialogs are Qt's own on Linux, in the editor's language; on Windows they are Windows' own,
// but for the journal picker, which asks about a missing folder before it closes.
class TQtDialogs final : public IDialogs {
public:
    // The caption of the error box; the application's name until set.
    void setErrorCaption(const QString& caption) { FErrorCaption = caption; }

    TMessageResult messageBox(const QString& text, const QString& caption, TMessageStyle style) override;
    int choiceBox(const QString& text, const QString& caption, TMessageStyle style,
                  const QStringList& buttons) override;
    TListAnswer listBox(const QString& text, const QString& caption, TMessageStyle style,
                        const QStringList& items, const QStringList& buttons) override;
    void textBox(const QString& text, const QString& caption) override;
    void errorBox(const QString& message) override;
    bool inputQuery(const QString& caption, const QString& prompt, QString& value) override;
    std::optional<QString> openFile(const QString& startDir, const QStringList& filters) override;
    std::optional<QString> openExistingFile(const QString& caption, const QString& startDir,
                                            const QStringList& filters) override;
    std::optional<QString> chooseFileName(const QString& caption, const QString& startDir,
                                          const QStringList& filters) override;

private:
    QString FErrorCaption;
};

} // namespace velto
