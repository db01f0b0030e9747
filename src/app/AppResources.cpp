#include "AppResources.h"

// Q_INIT_RESOURCE must stand outside any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(resources);
}

namespace velto {

void InitAppResources() {
    static const bool registered = (registerResources(), true);
    (void)registered;
}

QIcon ApplicationIcon() {
    InitAppResources();
    return QIcon(QStringLiteral(":/icons/velto-config-editor.svg"));
}

} // namespace velto
