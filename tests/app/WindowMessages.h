#pragma once

#include "FakeDialogs.h"

namespace velto::test {

// The window's own messages, as the tests expect them.
inline const QString kNotLoaded = QStringLiteral("Не е зареден конфигурационнен файл!");
inline const QString kInit = QStringLiteral("Инициализация");
inline const QString kRefused = QStringLiteral("Отказ");
inline const QString kWarning = QStringLiteral("Предупреждение");
inline const QString kSaved = QStringLiteral("Конфигурацията е записана успешно.");
inline const QString kExitQuestion =
    QStringLiteral("Конфигурацията е променена. Желаете ли да бъде записана?");
inline const DialogCall kNotLoadedBox = message(kNotLoaded, kInit, 64);
inline const DialogCall kSavedBox = message(kSaved, QStringLiteral("Информация"), 64);
// The checks before a save list what they found that does not stop it under the success message.
inline QString checkNotes(const QStringList& found) {
    return QStringLiteral("\r\rПроверката намери (не пречи на записа):\r") + found.join(QChar('\r'));
}
inline DialogCall savedBox(const QStringList& found) {
    return message(found.isEmpty() ? kSaved : kSaved + checkNotes(found), QStringLiteral("Информация"), 64);
}
// The SSL files that example.xml names are not on this machine: errors a save of it notes.
inline const QStringList kSampleSslErrors = {QStringLiteral("RootCert файл: Файлът не съществува."),
                                             QStringLiteral("Cert файл: Файлът не съществува."),
                                             QStringLiteral("Key файл: Файлът не съществува.")};
// Its journal, C:\Logs\rest.log, is a bare file name to Linux, but to Windows a file in a folder
// that isn't there, which it warns about.
inline const QStringList kSampleJournalWarnings = {
#ifdef _WIN32
    QStringLiteral("Системен журнален файл: Папката на журналния файл не съществува."),
#endif
};
// Everything a save of example.xml notes, in the order the checks find it.
inline const QStringList kSampleSslNotes = kSampleJournalWarnings + kSampleSslErrors;
inline const DialogCall kSavedSampleBox = savedBox(kSampleSslNotes);
// The findings box's first button saves anyway.
constexpr int kSaveAnyway = 0;
// The findings of SSL turned on with no file named.
inline const QStringList kSslNotSet = {QStringLiteral("RootCert файл: Файлът не е зададен."),
                                       QStringLiteral("Cert файл: Файлът не е зададен."),
                                       QStringLiteral("Key файл: Файлът не е зададен.")};
inline const DialogCall kExitBox = message(kExitQuestion, kWarning, 51);
inline const DialogCall kIdQuestion = {QStringLiteral("input"),
                                       QStringLiteral("Въведете идентификатор (цяло число):"),
                                       QStringLiteral("Идентификатор на конфигурацията"), 0};
inline const DialogCall kNameQuestion = {QStringLiteral("input"), QStringLiteral("Въведете име:"),
                                         QStringLiteral("Име на конфигурацията"), 0};

// Answers of a message box.
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

// A validation message.
inline DialogCall refused(const char* text) {
    return message(QString::fromUtf8(text), kRefused, 16);
}

// The load-failed message with its reason on the second line.
inline DialogCall notLoaded(const QString& reason) {
    return message(kNotLoaded + QChar('\r') + reason, kInit, 64);
}

// The question before a save replaces a file that the window did not load: Yes/No, No the default.
inline DialogCall replaceForeign(const QString& path) {
    return message(
        QStringLiteral("Файлът „%1“ съществува, но не е зареден в редактора.\rДа бъде ли заменен?").arg(path),
        kWarning, 52 | 0x100);
}

// The question before a save creates again the loaded file that was deleted: Yes/No, No the default.
inline DialogCall createDeleted(const QString& path) {
    return message(
        QStringLiteral("Файлът „%1“ е изтрит от диска след зареждането му.\rДа бъде ли създаден отново?")
            .arg(path),
        kWarning, 52 | 0x100);
}

// The question before a save replaces a file that no one may write: Yes/No, No the default.
inline DialogCall replaceReadOnly(const QString& path) {
    return message(QStringLiteral("Файлът „%1“ е само за четене: никой няма право да го променя.\r"
                                  "Да бъде ли заменен въпреки това?")
                       .arg(path),
                   kWarning, 52 | 0x100);
}

// The question before a save writes a file of an older version as version 3: Yes/No, Yes the default.
inline DialogCall convertLegacy(int version) {
    return message(
        QStringLiteral("Файлът е във версия %1 на формата и ще бъде записан във версия 3.\r"
                       "Програмите, които четат само по-старите версии, няма да могат да го прочетат.\r"
                       "Да бъде ли записан във версия 3?")
            .arg(version),
        kWarning, 52);
}

// The question before the selected entry is removed: Yes/No, No the default.
inline DialogCall removeEntry(const QString& name, int id) {
    return message(QStringLiteral("Да бъде ли премахната конфигурацията „%1“ (ID %2)?").arg(name).arg(id),
                   kWarning, 52 | 0x100);
}

// The buttons of the question about a file changed on disk, by place; Отказ is the default.
constexpr int kChoiceReplace = 0;
constexpr int kChoiceDifferences = 1;
constexpr int kChoiceReload = 2;
constexpr int kChoiceKeep = 3;

// The question before a save replaces the loaded file that changed on disk since.
inline DialogCall replaceChanged(const QString& path) {
    return choice(QStringLiteral("Файлът „%1“ е променен на диска след зареждането му.\r"
                                 "Да бъде ли заменен с конфигурацията от прозореца?")
                      .arg(path),
                  kWarning, 48 | 0x300,
                  {QStringLiteral("Замяна"), QStringLiteral("Разлики"),
                   QStringLiteral("Презареждане (промените се губят)"), QStringLiteral("Отказ")});
}

} // namespace velto::test
