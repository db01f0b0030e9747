#include "app/LoadFailure.h"

#include "app/KeyFileText.h"
#include "config/xml/XmlParseError.h"
#include "protection/Errors.h"

namespace velto {

QString LoadFailureReason(const std::exception& error) {
    const QString detail = QString::fromStdString(error.what());
    if (dynamic_cast<const TLoadRefusal*>(&error)) {
        return detail;
    }
    if (const auto* keys = dynamic_cast<const EKeyFileError*>(&error)) {
        return KeyFileProblemText(keys->Problem());
    }
    if (dynamic_cast<const EEncodingError*>(&error)) {
        return QStringLiteral("Ключовият файл не отговаря на файла: защитените стойности не се разчитат.");
    }
    if (const auto* parse = dynamic_cast<const EXmlParseError*>(&error)) {
        if (const auto& position = parse->PositionInFile()) {
            return QStringLiteral("Файлът не е валиден XML: ред %1, колона %2 (%3).")
                .arg(position->line)
                .arg(position->column)
                .arg(detail);
        }
        return QStringLiteral("Файлът не е валиден XML: байт %1 от текста му в UTF-8 (%2).")
            .arg(parse->Offset())
            .arg(detail);
    }
    if (dynamic_cast<const EXmlError*>(&error)) {
        return QStringLiteral("Файлът не е валиден XML (%1).").arg(detail);
    }
    if (dynamic_cast<const EListError*>(&error)) {
        return QStringLiteral("Файлът съдържа повтарящ се идентификатор на база.");
    }
    if (dynamic_cast<const EVariantTypeCastError*>(&error)) {
        return QStringLiteral("В описанието на база липсва задължителен атрибут (ID или name).");
    }
    if (dynamic_cast<const EArgumentException*>(&error)) {
        return QStringLiteral("Невалидно съдържание (%1).").arg(detail);
    }
    if (dynamic_cast<const EInOutError*>(&error)) {
        return QStringLiteral("Файлът не може да бъде прочетен (%1).").arg(detail);
    }
    // Opening failures already speak Bulgarian, over two lines; the old encoding's failures do not.
    return detail;
}

} // namespace velto
