/*
 * Sets Bulgarian as Qt's default locale and puts two translators on the application. Qt asks the
 * last installed translator first, so Qt's own file answers before the small table, which fills in
 * only what the file leaves untranslated. If the file can't be loaded, the locale and the table
 * stay in force.
 */
#include "Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace velto {

namespace {

// Texts that Qt's own Bulgarian translation leaves in English (the type column of file dialogs).
class TMissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        struct Text {
            const char* context;
            const char* english;
            const char* bulgarian;
        };
        static const Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "Drive", "Диск"},
            {"QAbstractFileIconProvider", "Alias", "Връзка"},
            {"QAbstractFileIconProvider", "Unknown", "Неизвестен"},
        };
        for (const Text& text : texts)
            if (std::strcmp(context, text.context) == 0 && std::strcmp(sourceText, text.english) == 0)
                return QString::fromUtf8(text.bulgarian);
        // A null string tells Qt that this translator has no answer, so the search goes on.
        return {};
    }
    // A translator without a loaded file counts as empty to Qt; this one's texts are in the table,
    // so it must say otherwise.
    bool isEmpty() const override { return false; }
};

} // namespace

bool InstallBulgarianTranslation(QCoreApplication& app) {
    const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
    QLocale::setDefault(bulgarian);
    QCoreApplication::installTranslator(new TMissingQtTexts(&app));
    auto* translator = new QTranslator(&app);
    if (!translator->load(bulgarian, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // It was never installed, so it goes now instead of living as long as the application.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace velto
