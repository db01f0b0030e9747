// The editor on generated files of 5,000 and 50,000 entries, in-process with Qt's offscreen
// platform, the way a user meets it:
//   BM_EditorStartUp   the window shown with its file loaded into the form
//   BM_EditorSwitch    the shown entry switched with a key in the closed list (the boxes refilled)
//   BM_EditorSave      one field changed and Запис pressed: the checks, the backup and the write
// Every question is answered with its first button ("Запис въпреки това" for the findings box).
// usage: editor_bench [benchmark options]; QT_QPA_PLATFORM defaults to offscreen.

#include "BenchMain.h"
#include "ChildProcess.h"

#include "app/Dialogs.h"
#include "app/MainForm.h"
#include "config/model/ConfigurationData.h"
#include "protection/KeyFile.h"
#include "protection/KeyStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace velto;
using namespace velto::bench;

class TFirstAnswerDialogs final : public IDialogs {
public:
    TMessageResult messageBox(const QString&, const QString&, TMessageStyle) override {
        return TMessageResult::Yes;
    }
    int choiceBox(const QString&, const QString&, TMessageStyle, const QStringList&) override { return 0; }
    TListAnswer listBox(const QString&, const QString&, TMessageStyle, const QStringList&,
                        const QStringList&) override {
        return {0, -1};
    }
    void textBox(const QString&, const QString&) override {}
    void errorBox(const QString&) override { failed = true; }
    bool inputQuery(const QString&, const QString&, QString&) override { return false; }
    std::optional<QString> openFile(const QString&, const QStringList&) override { return std::nullopt; }
    std::optional<QString> openExistingFile(const QString&, const QString&, const QStringList&) override {
        return std::nullopt;
    }
    std::optional<QString> chooseFileName(const QString&, const QString&, const QStringList&) override {
        return std::nullopt;
    }

    bool failed = false;
};

// A folder per size holding the generated file as the editor's default file.
QString editorFolder(std::int64_t entries) {
    const fs::path folder = WorkFolder() / ("editor-" + std::to_string(entries));
    const fs::path file = folder / "RestServerConfig.xml";
    if (!fs::exists(file)) {
        fs::create_directories(folder);
        fs::copy_file(GeneratedFile(entries), file);
    }
    return QString::fromStdString(folder.string());
}

struct TOpenEditor {
    TFirstAnswerDialogs dialogs;
    TRestServerConfiguration config;
    std::unique_ptr<TfrmMain> form;

    explicit TOpenEditor(const QString& folder) : form(std::make_unique<TfrmMain>(dialogs, config, folder)) {
        form->show();
    }
    template <class T> T* get(const char* name) const { return form->findChild<T*>(QLatin1String(name)); }
};

bool prepared(benchmark::State& state) {
    if (GeneratedFile(state.range(0)).empty()) {
        state.SkipWithError("app_make_config failed");
        return false;
    }
    return true;
}

void BM_EditorStartUp(benchmark::State& state) {
    if (!prepared(state)) {
        return;
    }
    const QString folder = editorFolder(state.range(0));
    for (auto _ : state) {
        TOpenEditor editor(folder);
        benchmark::DoNotOptimize(editor.form.get());
        state.PauseTiming();
        const bool loaded = editor.get<QComboBox>("cbConfiguration")->count() == state.range(0);
        state.ResumeTiming();
        if (!loaded || editor.dialogs.failed) {
            state.SkipWithError("the file did not load");
            return;
        }
    }
}

void BM_EditorSwitch(benchmark::State& state) {
    if (!prepared(state)) {
        return;
    }
    TOpenEditor editor(editorFolder(state.range(0)));
    QComboBox* list = editor.get<QComboBox>("cbConfiguration");
    bool down = true;
    for (auto _ : state) {
        QTest::keyClick(list, down ? Qt::Key_Down : Qt::Key_Up);
        down = !down;
    }
    if (list->currentIndex() > 1) {
        state.SkipWithError("the keys did not switch the entry");
    }
}

void BM_EditorSave(benchmark::State& state) {
    if (!prepared(state)) {
        return;
    }
    TOpenEditor editor(editorFolder(state.range(0)));
    QLineEdit* host = editor.get<QLineEdit>("edtHost");
    QAbstractButton* save = editor.get<QAbstractButton>("btnSave");
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        host->setText(QStringLiteral("bench-host-%1").arg(run++));
        state.ResumeTiming();
        save->click();
        if (save->isEnabled() || editor.dialogs.failed) {
            state.SkipWithError("the save did not complete");
            return;
        }
    }
}

void onEntryCounts(benchmark::internal::Benchmark* b) {
    b->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_EditorStartUp)->Apply(onEntryCounts);
BENCHMARK(BM_EditorSwitch)->Apply(onEntryCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorSave)->Apply(onEntryCounts);

} // namespace

int main(int argc, char** argv) {
    NameWorkFolder("velto-editor-bench");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The offscreen platform says so each time the window asks to be raised: noise between the rows.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.contains(QLatin1String("does not support raise()"))) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
    });
    QApplication app(argc, argv);
    InstallKeys(LoadKeyFile(KeyFile()));
    return RunBenchmarks(argc, argv, WorkFolder());
}
