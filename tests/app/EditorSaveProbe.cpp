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
    int messageBox(const QString& text, const QString& caption, int flags) override {
        print("message", caption, text, flags);
        // The results of the buttons of the flags, in the order the real box shows them.
        static const std::vector<std::vector<int>> kResults = {{1},       {1, 2}, {3, 4, 5},
                                                               {6, 7, 2}, {6, 7}, {4, 2}};
        const auto kind = static_cast<std::size_t>(flags & 0xF);
        if (kind >= kResults.size()) {
            return 1;
        }
        const auto& results = kResults[kind];
        const auto place = static_cast<std::size_t>((flags >> 8) & 0xF);
        return place < results.size() ? results[place] : results.front();
    }
    int choiceBox(const QString& text, const QString& caption, int flags,
                  const QStringList& buttons) override {
        print("choice", caption, text + QStringLiteral("\n") + buttons.join(QStringLiteral(" | ")), flags);
        const int place = (flags >> 8) & 0xF;
        return place < buttons.size() ? place : 0;
    }
    void textBox(const QString& text, const QString& caption) override { print("text", caption, text, 0); }
    void errorBox(const QString& message) override { print("error", {}, message, 0); }
    bool inputQuery(const QString& caption, const QString& prompt, QString&) override {
        print("input", caption, prompt, 0);
        return false;
    }
    std::optional<QString> openFile(const QString&) override { return std::nullopt; }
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
