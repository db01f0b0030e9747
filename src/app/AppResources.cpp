/*
 * Builds icons from raw premultiplied ARGB pixels stored as program resources under a size and a
 * name. Both icon functions walk a fixed list of sizes and add what is found; a missing size is
 * skipped without an error, so an icon can hold fewer sizes or none.
 */
#include "app/AppResources.h"

#include <QPixmap>
#include <QResource>

namespace velto {

namespace {

// The sizes the build renders (src/app/CMakeLists.txt).
constexpr int kApplicationIconSizes[] = {16, 32, 64, 128};
constexpr int kButtonIconSizes[] = {24, 36, 48}; // pixel ratios 1, 1.5 and 2

void addPicture(QIcon& icon, const QString& name, int size, QIcon::Mode mode = QIcon::Normal) {
    const QImage picture = RenderedPicture(name, size);
    if (!picture.isNull()) {
        icon.addPixmap(QPixmap::fromImage(picture), mode);
    }
}

} // namespace

QImage RenderedPicture(const QString& name, int size) {
    const QResource pixels(QStringLiteral(":/icons/%1/%2.argb").arg(size).arg(name));
    const qint64 bytesPerLine = qint64(size) * 4;
    // At 24 pixels a row takes 24 * 4 = 96 bytes and the picture 96 * 24 = 2304. Compressed data
    // or another length would make the image below read wrong bytes or run past the end.
    if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression ||
        pixels.size() != bytesPerLine * size) {
        return {};
    }
    // The pixels stay where they lie in the program; the image only reads them.
    return QImage(pixels.data(), size, size, static_cast<qsizetype>(bytesPerLine),
                  QImage::Format_ARGB32_Premultiplied);
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : kApplicationIconSizes) {
        addPicture(icon, QStringLiteral("velto-config-editor"), size);
    }
    return icon;
}

QIcon ButtonIcon(const QString& name, const QString& disabledName) {
    QIcon icon;
    for (const int size : kButtonIconSizes) {
        addPicture(icon, name, size);
        if (!disabledName.isEmpty()) {
            addPicture(icon, disabledName, size, QIcon::Disabled);
        }
    }
    return icon;
}

} // namespace velto
