#pragma once

class QCoreApplication;

namespace velto {

// Makes Qt speak Bulgarian whatever the system's language: loads Qt's own translation (message-box
// buttons, prompts, file dialogs) and sets Bulgarian as the default locale. False when Qt's
// translation is not installed; Qt's texts then stay English.
bool InstallBulgarianTranslation(QCoreApplication& app);

} // namespace velto
