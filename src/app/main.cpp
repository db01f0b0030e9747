#include "ConfigurationData.h"
#include "Dialogs.h"
#include "KeyStore.h"
#include "MainForm.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without keys the editor still starts; a load that needs them ends in the load-failed message.
    velto::InstallKeysFromFile(std::nullopt);

    velto::TQtDialogs dialogs;
    velto::TfrmMain window(dialogs, velto::GetRestServerConfiguration(),
                           QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}
