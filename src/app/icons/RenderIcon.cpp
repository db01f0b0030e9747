// Build step: renders one of the editor's SVG pictures with the renderer the editor used to draw
// them at run time.
//
//     velto_render_icon SVG SIZE OUTPUT       one square size, its pixels as they lie in memory
//                                             (premultiplied ARGB, 32 bits each, this machine's
//                                             byte order, rows top to bottom)
//     velto_render_icon SVG SIZE,... OUT.ico  a Windows icon holding each size as a PNG image
//
// The editor shows the raw pixels without decoding anything: it starts without the SVG renderer,
// its icon plugin and the image readers. The .ico is the Windows program's own icon (its resource).
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

std::optional<QImage> render(QSvgRenderer& renderer, int size) {
    if (size <= 0) {
        return std::nullopt;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

void appendLittleEndian(QByteArray& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

// ICONDIR, one ICONDIRENTRY per image, then the images; a PNG image is taken by Windows Vista and
// later at every size.
std::optional<QByteArray> iconFile(const std::vector<QImage>& images) {
    std::vector<QByteArray> pngs;
    for (const QImage& image : images) {
        if (image.width() > 256) {
            return std::nullopt;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) {
            return std::nullopt;
        }
        pngs.push_back(png);
    }
    QByteArray bytes;
    appendLittleEndian(bytes, 0, 2); // reserved
    appendLittleEndian(bytes, 1, 2); // an icon, not a cursor
    appendLittleEndian(bytes, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        appendLittleEndian(bytes, size == 256 ? 0 : static_cast<std::uint32_t>(size), 1); // 0 means 256
        appendLittleEndian(bytes, size == 256 ? 0 : static_cast<std::uint32_t>(size), 1);
        appendLittleEndian(bytes, 0, 1);  // no palette
        appendLittleEndian(bytes, 0, 1);  // reserved
        appendLittleEndian(bytes, 1, 2);  // planes
        appendLittleEndian(bytes, 32, 2); // bits per pixel
        appendLittleEndian(bytes, static_cast<std::uint32_t>(pngs[i].size()), 4);
        appendLittleEndian(bytes, offset, 4);
        offset += static_cast<std::uint32_t>(pngs[i].size());
    }
    for (const QByteArray& png : pngs) {
        bytes.append(png);
    }
    return bytes;
}

bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile output(name);
    return output.open(QIODevice::WriteOnly | QIODevice::Truncate) && output.write(bytes) == bytes.size() &&
           output.flush();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SVG SIZE OUTPUT | %s SVG SIZE,... OUTPUT.ico\n", argv[0], argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    const QString output = QString::fromLocal8Bit(argv[3]);
    std::vector<QImage> images;
    for (const QString& size : QString::fromLocal8Bit(argv[2]).split(QLatin1Char(','))) {
        bool number = false;
        const std::optional<QImage> image = render(renderer, size.toInt(&number));
        if (!renderer.isValid() || !number || !image) {
            std::fprintf(stderr, "%s: cannot render %s at %s pixels\n", argv[0], argv[1], argv[2]);
            return 1;
        }
        images.push_back(*image);
    }

    QByteArray bytes;
    if (output.endsWith(QStringLiteral(".ico"))) {
        const std::optional<QByteArray> icon = iconFile(images);
        if (!icon) {
            std::fprintf(stderr, "%s: cannot encode %s\n", argv[0], argv[3]);
            return 1;
        }
        bytes = *icon;
    } else if (images.size() == 1) {
        bytes = QByteArray(reinterpret_cast<const char*>(images.front().constBits()),
                           static_cast<qsizetype>(images.front().sizeInBytes()));
    } else {
        std::fprintf(stderr, "%s: raw pixels are written for one size only\n", argv[0]);
        return 2;
    }
    if (!writeFile(output, bytes)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
