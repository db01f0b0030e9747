// Opens one configuration file in the main window, headless, and saves it through the window's
// own Save action, answering every question with the box's default button. Prints each box the
// window showed, so that a script can compare what the editor writes and says between two builds:
//   editor_save_probe FILE KEYS
#include "app/Dialogs.h"
#include "app/MainForm.h"
#include "config/model/ConfigurationData.h"
#include "protection/KeyStore.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <map>
#include <vector>

namespace {

void print(const char* kind, const QString& caption, const QString& text, int flags) {
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::printf("%s [%s] flags=%d\n%s\n--\n", kind, caption.toUtf8().constData(), flags,
                shown.toUtf8().constData());
}

// Presses Enter on every box and cancels every file dialog.
class TDefaultAnswers final : public velto::IDialogs {
public:
    velto::TMessageResult messageBox(const QString& text, const QString& caption,
                                     velto::TMessageStyle style) override {
        print("message", caption, text, style.Flags());
        // The results of the buttons, in the order the real box shows them.
        static const std::map<velto::TMessageButtons, std::vector<velto::TMessageResult>> kResults = {
            {velto::TMessageButtons::Ok, {velto::TMessageResult::Ok}},
            {velto::TMessageButtons::OkCancel, {velto::TMessageResult::Ok, velto::TMessageResult::Cancel}},
            {velto::TMessageButtons::AbortRetryIgnore,
             {velto::TMessageResult::Abort, velto::TMessageResult::Retry, velto::TMessageResult::Ignore}},
            {velto::TMessageButtons::YesNoCancel,
             {velto::TMessageResult::Yes, velto::TMessageResult::No, velto::TMessageResult::Cancel}},
            {velto::TMessageButtons::YesNo, {velto::TMessageResult::Yes, velto::TMessageResult::No}},
            {velto::TMessageButtons::RetryCancel,
             {velto::TMessageResult::Retry, velto::TMessageResult::Cancel}},
        };
        const auto& results = kResults.at(style.buttons);
        const auto place = static_cast<std::size_t>(style.defaultPlace);
        return place < results.size() ? results[place] : results.front();
    }
    int choiceBox(const QString& text, const QString& caption, velto::TMessageStyle style,
                  const QStringList& buttons) override {
        print("choice", caption, text + QStringLiteral("\n") + buttons.join(QStringLiteral(" | ")),
              style.Flags());
        return style.defaultPlace < buttons.size() ? style.defaultPlace : 0;
    }
    velto::TListAnswer listBox(const QString& text, const QString& caption, velto::TMessageStyle style,
                               const QStringList& items, const QStringList& buttons) override {
        print("list", caption,
              text + QStringLiteral("\n") + items.join(QStringLiteral("\n")) + QStringLiteral("\n") +
                  buttons.join(QStringLiteral(" | ")),
              style.Flags());
        return {style.defaultPlace < buttons.size() ? style.defaultPlace : 0, -1};
    }
    void textBox(const QString& text, const QString& caption) override { print("text", caption, text, 0); }
    void errorBox(const QString& message) override { print("error", {}, message, 0); }
    bool inputQuery(const QString& caption, const QString& prompt, QString&) override {
        print("input", caption, prompt, 0);
        return false;
    }
    std::optional<QString> openFile(const QString&, const QStringList&) override { return std::nullopt; }
    std::optional<QString> openExistingFile(const QString&, const QString&, const QStringList&) override {
        return std::nullopt;
    }
    std::optional<QString> chooseFileName(const QString&, const QString&, const QStringList&) override {
        return std::nullopt;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc != 3) {
        std::fputs("usage: editor_save_probe FILE KEYS\n", stderr);
        return 2;
    }
    velto::InstallKeysFromFile(std::filesystem::path(argv[2]));
    QApplication app(argc, argv);
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

    TDefaultAnswers dialogs;
    velto::TRestServerConfiguration config;
    velto::TfrmMain window(dialogs, config, QFileInfo(file).absolutePath());
    window.setStartFile(file);
    window.show();
    // Saved whether or not the window counts anything as edited: the probe wants the bytes a save writes.
    auto* save = window.findChild<QAction*>(QStringLiteral("aSave"));
    if (save == nullptr) {
        std::fputs("editor_save_probe: no Save action\n", stderr);
        return 1;
    }
    save->setEnabled(true);
    save->trigger();
    std::printf("changed after save: %d\n", window.changed() ? 1 : 0);
    return 0;
}
