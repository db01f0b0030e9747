/*
 * Words the warning and the question about protected values that decode to unreadable text. Both
 * hand their places to the same list builder, which groups neighbouring places by entry, looks up
 * each entry's name in the configuration and cuts a long list short. The configuration must
 * therefore be the one the places were found in. Values themselves are not touched, only field
 * labels, names and IDs.
 */
#include "app/UnreadableValues.h"

#include "app/FileDifferences.h"
#include "config/model/ConfigurationData.h"

#include <QStringList>

#include <cstddef>
#include <optional>

namespace velto {

namespace {

// A long list says enough with its first lines.
constexpr qsizetype kListedEntries = 5;

// The field's name as the window labels it, within a sentence.
QString fieldName(std::string_view field) {
    QString label = FieldLabel(field);
    // A field without a label gives an empty string, which has no first letter to change.
    if (!label.isEmpty()) {
        label[0] = label[0].toLower();
    }
    return label;
}

// One line per entry (the connection settings first), in the order of the places.
QStringList placeLines(const std::vector<TValueLocation>& places, const TRestServerConfiguration& config) {
    QStringList lines;
    // Two levels: the outer one is empty before the first line, the inner one for the connection
    // settings, which have no ID. With one level, a first place in those settings would look like
    // a continuation of a line that doesn't exist.
    std::optional<std::optional<std::int32_t>> lineOf; // the entry of the last line
    for (const TValueLocation& place : places) {
        // Only neighbours are joined: IDs 4, 4, 7 give two lines, but 4, 7, 4 would give three.
        if (lineOf && *lineOf == place.entryId) {
            lines.last() += QStringLiteral(", ") + fieldName(place.field);
            continue;
        }
        lineOf = place.entryId;
        QString owner = QStringLiteral("Параметри за SSL връзка");
        if (place.entryId) {
            const TDbConnectionSettings* entry = config.ConfigList().Find(*place.entryId);
            // An ID that the configuration doesn't hold still gets its line, with an empty name.
            owner = QStringLiteral("База „%1“ (ID %2)")
                        .arg(entry ? QString::fromStdString(entry->Name()) : QString())
                        .arg(*place.entryId);
        }
        lines << owner + QStringLiteral(": ") + fieldName(place.field);
    }
    if (lines.size() > kListedEntries) {
        // Six lines become five and the singular ending; eight become five and an ending that
        // counts 3.
        const qsizetype more = lines.size() - kListedEntries;
        lines.resize(kListedEntries);
        lines << (more == 1 ? QStringLiteral("и още една база") : QStringLiteral("и още %1 бази").arg(more));
    }
    return lines;
}

QString listed(const std::vector<TValueLocation>& places, const TRestServerConfiguration& config) {
    return placeLines(places, config).join(QChar('\r'));
}

} // namespace

QString UnreadableValuesWarning(const std::vector<TValueLocation>& places,
                                const TRestServerConfiguration& config) {
    return QStringLiteral("Файлът е във формат, по-стар от версия 3, и тези защитени стойности се разчитат "
                          "като нечетим текст (управляващи знаци):\r") +
           listed(places, config) +
           QStringLiteral("\rВероятно ключовият файл не отговаря на този файл: паролата му за старите "
                          "стойности е друга. Проверете стойностите, преди да запишете.");
}

QString UnreadableValuesQuestion(const std::vector<TValueLocation>& places,
                                 const TRestServerConfiguration& config) {
    return QStringLiteral("Тези защитени стойности от файл, по-стар от версия 3, се разчитат като нечетим "
                          "текст (управляващи знаци):\r") +
           listed(places, config) +
           QStringLiteral(
               "\rВероятно ключовият файл не отговаря на файла. Да бъдат ли записани въпреки това?");
}

} // namespace velto
