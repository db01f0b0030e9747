#include "app/FileDifferences.h"

#include "app/LoadFailure.h"
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <string_view>

namespace velto {

namespace {

struct TFieldLabel {
    std::string_view field;
    const char* label; // UTF-8
};

// The fields as the window labels them.
constexpr TFieldLabel kFieldLabels[] = {
    {"host", "Машина"},
    {"port", "Порт за връзка"},
    {"useSSL", "Използвай SSL"},
    {"commandPort", "Команден порт"},
    {"filePort", "Файлов порт"},
    {"sslKeyPassword", "Парола за Key.pem"},
    {"sysLogFile", "Системен журнален файл"},
    {"eventLogLevel", "Ниво на журнала за събития"},
    {"rootCertFile", "RootCert файл"},
    {"certFile", "Cert файл"},
    {"keyFile", "Key файл"},
    {"portalUrl", "Url на портала"},
    {"authMode", "Режим за вход"},
    {"serviceName", "Име на service"},
    {"id", "ID"},
    {"name", "Име"},
    {"databaseId", "Идентификатор на базата"},
    {"userName", "Потребител"},
    {"password", "Парола"},
    {"clientMode", "Режим"},
};

} // namespace

QString FieldLabel(std::string_view field) {
    for (const TFieldLabel& known : kFieldLabels) {
        if (known.field == field) {
            return QString::fromUtf8(known.label);
        }
    }
    // A field the window has no label for still shows, under its own name.
    return QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
}

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A value as the window shows it: a flag as да/не, a value of a table with its name.
QString valueText(TFieldKind kind, const TFieldValue& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? QStringLiteral("да") : QStringLiteral("не");
    }
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        const auto choices = ChoicesOf(kind);
        if (const auto choice = FindChoice(choices, *number)) {
            return QStringLiteral("%1 (%2)").arg(*number).arg(fromView(choice->name));
        }
        return choices.empty() ? QString::number(*number)
                               : QStringLiteral("%1 (невалидна стойност)").arg(*number);
    }
    // Texts in quotes, with control characters escaped, so that every change is one line.
    return QString::fromStdString(FieldValueText(value));
}

QString entryText(std::int32_t id, const std::string& name) {
    return QStringLiteral("База „%1“ (ID %2)").arg(QString::fromStdString(name)).arg(id);
}

// The name of an entry in the window, or on disk when the window doesn't hold it.
std::string entryName(std::int32_t id, const TRestServerConfiguration& onDisk,
                      const TRestServerConfiguration& inWindow) {
    if (const TDbConnectionSettings* entry = inWindow.ConfigList().Find(id)) {
        return entry->Name();
    }
    const TDbConnectionSettings* entry = onDisk.ConfigList().Find(id);
    return entry ? entry->Name() : std::string();
}

QString changeLine(const TFieldChange& change, const TRestServerConfiguration& onDisk,
                   const TRestServerConfiguration& inWindow) {
    const TFieldPath path = ParseFieldPath(change.where);
    if (change.kind == TFieldChange::Kind::Added) {
        return entryText(*path.entryId, change.entryName) +
               QStringLiteral(": само в прозореца (замяната ще я добави)");
    }
    if (change.kind == TFieldChange::Kind::Removed) {
        return entryText(*path.entryId, change.entryName) +
               QStringLiteral(": само на диска (замяната ще я премахне)");
    }
    QString line;
    if (path.server != nullptr) {
        line = FieldLabel(path.server->name);
    } else {
        line = entryText(*path.entryId, entryName(*path.entryId, onDisk, inWindow)) + QStringLiteral(", ") +
               FieldLabel(path.entry->name);
    }
    if (!change.before || !change.after) {
        return line + QStringLiteral(": стойността е променена");
    }
    const TFieldKind kind = path.Kind();
    return line + QStringLiteral(": ") + valueText(kind, *change.before) + QStringLiteral(" → ") +
           valueText(kind, *change.after);
}

// The loaded file shows a corrected client mode as 0: the change is from the number it stores. The
// line goes where the comparison puts the entry's fields: before the first change of a later entry.
void addCorrections(std::vector<TFieldChange>& changes, const std::vector<TClientModeCorrection>& corrections,
                    const TRestServerConfiguration& inWindow) {
    for (const TClientModeCorrection& correction : corrections) {
        const TDbConnectionSettings* entry = inWindow.ConfigList().Find(correction.id);
        if (entry == nullptr) {
            continue; // its line says the entry goes
        }
        const std::string where = EntryFieldPath(correction.id, "clientMode");
        const auto same = std::find_if(changes.begin(), changes.end(),
                                       [&](const TFieldChange& change) { return change.where == where; });
        if (same != changes.end()) {
            same->before = TFieldValue(correction.stored);
            continue;
        }
        const auto later = std::find_if(changes.begin(), changes.end(), [&](const TFieldChange& change) {
            const std::optional<std::int32_t> id = ParseFieldPath(change.where).entryId;
            return id && *id > correction.id;
        });
        changes.insert(later, TFieldChange{TFieldChange::Kind::Changed,
                                           where,
                                           TFieldValue(correction.stored),
                                           TFieldValue(static_cast<std::int32_t>(entry->ClientMode())),
                                           {}});
    }
}

} // namespace

QString DifferencesText(const TRestServerConfiguration& onDisk, const TRestServerConfiguration& inWindow,
                        const std::vector<TClientModeCorrection>& corrections) {
    std::vector<TFieldChange> changes = CompareConfigurations(onDisk, inWindow);
    // The window always writes the current format: the file's version is no choice of the user's.
    std::erase_if(changes, [](const TFieldChange& change) { return change.where == "version"; });
    addCorrections(changes, corrections, inWindow);
    QStringList lines;
    for (const TFieldChange& change : changes) {
        lines << changeLine(change, onDisk, inWindow);
    }
    if (lines.isEmpty()) {
        return QStringLiteral("Стойностите във файла на диска и в прозореца са еднакви: файлът е променен "
                              "само по форма или е записан отново със същите стойности.");
    }
    return QStringLiteral("На диска → в прозореца (това записва замяната):\n") + lines.join(QChar('\n'));
}

QString DifferencesWithFile(const QString& path, const TRestServerConfiguration& inWindow) {
    const QString file = QStringLiteral("Файл: %1\n").arg(path);
    TRestServerConfiguration onDisk;
    TLoadReport report;
    try {
        report = onDisk.LoadConfiguration(path.toStdString(), TLoadOptions{});
    } catch (const std::exception& error) {
        return file + QStringLiteral("Файлът на диска не може да бъде зареден за сравнение.\n") +
               LoadFailureReason(error);
    }
    return file + DifferencesText(onDisk, inWindow, report.clientModeCorrections);
}

} // namespace velto
