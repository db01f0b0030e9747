#include "app/AppResources.h"
#include "app/Dialogs.h"
#include "app/EditorStartup.h"
#include "app/MainForm.h"
#include "app/Translation.h"
#include "config/ProcessMemory.h"
#include "config/model/ConfigurationData.h"
#include "platform/Console.h"
#include "platform/ProcessSetup.h"
#include "protection/KeyStore.h"

#include <QApplication>

#ifdef VELTO_WITH_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>

namespace {

// --help and --version are answered before QApplication exists, so they need no display.
std::optional<int> answerWithoutWindow(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const auto action = velto::ParseEditorCommandLine(arguments).action;
    if (action == velto::TEditorCommandLine::TAction::ShowHelp ||
        action == velto::TEditorCommandLine::TAction::ShowVersion) {
        velto::platform::AttachToParentConsole();
    }
    switch (action) {
    case velto::TEditorCommandLine::TAction::ShowHelp:
        std::fputs(velto::EditorHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    case velto::TEditorCommandLine::TAction::ShowVersion:
        std::fputs(velto::EditorVersionText().toLocal8Bit().constData(), stdout);
        return 0;
    default:
        return std::nullopt;
    }
}

// Qt's own texts in Bulgarian and the editor's icon on every window, whatever the desktop's settings.
void setUpLookAndLanguage(QApplication& app) {
    velto::InstallBulgarianTranslation(app);
    QApplication::setWindowIcon(velto::ApplicationIcon());
}

// Failures no handler caught are shown under the window's own title.
void captionErrorBoxes(velto::TQtDialogs& dialogs, const QWidget& window) {
    dialogs.setErrorCaption(window.windowTitle());
}

// Work that needs no window, done beside QApplication's own set-up: fontconfig's configuration and
// font list, which the window's first layout needs (Qt finds them loaded), and the key file.
std::future<void> prepareInBackground() {
    return std::async(std::launch::async, [] {
#ifdef VELTO_WITH_FONTCONFIG
        FcInit();
#endif
        // Without keys the editor still starts; a load that needs them ends in the load-failed message.
        velto::InstallKeysFromFile(std::nullopt);
    });
}

} // namespace

int main(int argc, char** argv) {
    velto::platform::DisableCoreDumps();
    if (const auto code = answerWithoutWindow(argc, argv)) {
        return *code;
    }
    velto::PrepareProcessMemory();
    std::future<void> prepared = prepareInBackground();
    QApplication app(argc, argv);
    setUpLookAndLanguage(app);
    // Read again once QApplication has taken its own options out.
    const velto::TEditorCommandLine commandLine =
        velto::ParseEditorCommandLine(QCoreApplication::arguments());
    if (commandLine.action == velto::TEditorCommandLine::TAction::UsageError) {
        velto::platform::AttachToParentConsole();
        std::fprintf(stderr, "velto-config-editor: %s\nTry 'velto-config-editor --help'.\n",
                     commandLine.error.toLocal8Bit().constData());
        return 2;
    }
    prepared.get();

    velto::TQtDialogs dialogs;
    velto::TfrmMain window(dialogs, velto::GetRestServerConfiguration(),
                           QCoreApplication::applicationDirPath());
    captionErrorBoxes(dialogs, window);
    window.setStartFile(commandLine.file);
    window.show();
    velto::ShowKeyFileWarning(dialogs);
    return app.exec();
}
