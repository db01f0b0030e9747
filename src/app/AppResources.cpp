#include "AppResources.h"

namespace velto {

namespace {

// The pictures are drawn as SVG and rendered at these sizes by the build (src/app/CMakeLists.txt):
// starting the editor then needs neither the SVG renderer nor Qt's SVG icon plugin.
constexpr int kApplicationIconSizes[] = {16, 32, 64, 128};
constexpr int kButtonIconSizes[] = {24, 36, 48}; // pixel ratios 1, 1.5 and 2

QString rendered(const QString& name, int size) {
    return QStringLiteral(":/icons/%1/%2.png").arg(size).arg(name);
}

} // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : kApplicationIconSizes)
        icon.addFile(rendered(QStringLiteral("velto-config-editor"), size), QSize(size, size));
    return icon;
}

QIcon ButtonIcon(const QString& name, const QString& disabledName) {
    QIcon icon;
    for (const int size : kButtonIconSizes) {
        icon.addFile(rendered(name, size), QSize(size, size), QIcon::Normal);
        if (!disabledName.isEmpty())
            icon.addFile(rendered(disabledName, size), QSize(size, size), QIcon::Disabled);
    }
    return icon;
}

} // namespace velto
