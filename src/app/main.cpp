#include "AppResources.h"
#include "ConfigurationData.h"
#include "Dialogs.h"
#include "KeyStore.h"
#include "MainForm.h"
#include "Translation.h"

#include <QApplication>

namespace {

// Qt's own texts in Bulgarian and the editor's icon on every window, whatever the desktop's settings.
void setUpLookAndLanguage(QApplication& app) {
    velto::InstallBulgarianTranslation(app);
    QApplication::setWindowIcon(velto::ApplicationIcon());
}

// Failures no handler caught are shown under the window's own title.
void captionErrorBoxes(velto::TQtDialogs& dialogs, const QWidget& window) {
    dialogs.setErrorCaption(window.windowTitle());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    setUpLookAndLanguage(app);
    // Without keys the editor still starts; a load that needs them ends in the load-failed message.
    velto::InstallKeysFromFile(std::nullopt);

    velto::TQtDialogs dialogs;
    velto::TfrmMain window(dialogs, velto::GetRestServerConfiguration(),
                           QCoreApplication::applicationDirPath());
    captionErrorBoxes(dialogs, window);
    window.show();
    return app.exec();
}
