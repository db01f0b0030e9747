/*
 * Turns a file failure into one Bulgarian sentence for the user. The failure's code picks the
 * sentence, and the paths, error number, file kind, owner or waiting time stored beside it fill
 * the gaps. Sentences that depend on the system's reason embed a lower-case phrase looked up by
 * error number, which other error texts can also use. Nothing is stored between calls, so the same
 * failure gives the same text.
 */
#include "app/FileFailureText.h"

#include <QDir>

namespace velto {

namespace {

// Decodes the path as UTF-8 and shows it with the platform's own separators, so on Windows
// c:/a/b.xml appears as c:\a\b.xml. The result is for display, not for opening files.
QString shown(const std::string& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

// Gives a noun phrase that fits after "а" in the sentences for files that are not regular.
QString kindText(platform::TFileKind kind) {
    switch (kind) {
    case platform::TFileKind::Folder:
        return QStringLiteral("папка");
    case platform::TFileKind::Link:
        return QStringLiteral("символна връзка");
    case platform::TFileKind::Pipe:
        return QStringLiteral("именуван канал");
    case platform::TFileKind::Device:
        return QStringLiteral("устройство");
    case platform::TFileKind::Socket:
        return QStringLiteral("гнездо за връзка между програми");
    // Regular and Other have no noun of their own and leave the switch for the general phrase
    // below.
    case platform::TFileKind::Regular:
    case platform::TFileKind::Other:
        break;
    }
    return QStringLiteral("файл от особен вид");
}

} // namespace

// Returns a phrase without a capital or full stop, because callers put it after a colon or in
// brackets inside their own sentence.
QString SystemErrorText(platform::TError error) {
    const std::pair<platform::TError, const char*> known[] = {
        {platform::kNoSuchFile, "файлът или папката не съществува"},
        {platform::kFileExists, "файлът вече съществува"},
        {platform::kIsAFolder, "пътят води до папка"},
        {platform::kNotAFolder, "част от пътя не е папка"},
        {platform::kTooManyLinks, "по пътя има твърде много символни връзки"},
        {platform::kWouldBlock, "файлът е зает"},
        {platform::kAccessDenied, "нямате права за достъп"},
        {platform::kNotPermitted, "операцията не е разрешена"},
        {platform::kNoSpace, "на диска няма свободно място"},
        {platform::kReadOnlyFileSystem, "дискът е само за четене"},
    };
    // The first row with the number wins, so if two constants share a value on some platform, the
    // earlier wording is used.
    for (const auto& [number, text] : known) {
        if (number == error) {
            return QString::fromUtf8(text);
        }
    }
    // A number outside the table is still shown, so error 99, if not listed, reads "системна
    // грешка 99".
    return QStringLiteral("системна грешка %1").arg(error);
}

QString FileFailureText(const TFileFailure& failure) {
    const QString file = shown(failure.file);
    switch (failure.code) {
    case TFileFailureCode::System:
        // One code covers both directions: the reading flag decides whether the sentence speaks of
        // reading or of saving.
        if (failure.reading) {
            return QStringLiteral("Файлът „%1“ не може да бъде прочетен: %2.")
                .arg(file, SystemErrorText(failure.error));
        }
        // On a save the file itself need not exist beforehand, so a missing path is reported as a
        // missing folder. When reading, the same number goes through the general wording above.
        if (failure.error == platform::kNoSuchFile) {
            return QStringLiteral("Папката на файла „%1“ не съществува.").arg(file);
        }
        return QStringLiteral("Файлът „%1“ не може да бъде записан: %2.")
            .arg(file, SystemErrorText(failure.error));
    case TFileFailureCode::NotRegular:
        return QStringLiteral("„%1“ не е обикновен файл, а %2: записват се само обикновени файлове.")
            .arg(file, kindText(failure.kind));
    case TFileFailureCode::UntrustedLink:
        return QStringLiteral("Пътят „%1“ минава през символна връзка, която могат да променят и други "
                              "потребители: при запис такава връзка не се следва.")
            .arg(file);
    case TFileFailureCode::OwnerNotKept:
        // The text mentions %2 and %3 before %1, but the arguments follow the numbers: file,
        // owner, group, reason. Passing them in one call replaces all four in a single pass, so a
        // percent sign in a name is not taken for a placeholder.
        return QStringLiteral("Собственикът „%2“ и групата „%3“ на конфигурационния файл не могат да бъдат "
                              "дадени на новия файл „%1“ (%4). Запишете като потребител, който има право "
                              "да ги предаде (например администратор).")
            .arg(file, QString::fromStdString(failure.owner), QString::fromStdString(failure.group),
                 SystemErrorText(failure.error));
    case TFileFailureCode::LockFileIsLink:
        // The lock file codes name the lock file, not the configuration file, since that is the
        // path the user has to look at.
        return QStringLiteral(
                   "Заключващият файл „%1“ е символна връзка, а такава връзка никога не се следва.")
            .arg(shown(failure.lockFile));
    case TFileFailureCode::LockFileNotRegular:
        return QStringLiteral("Заключващият файл „%1“ не е обикновен файл, а %2.")
            .arg(shown(failure.lockFile), kindText(failure.kind));
    case TFileFailureCode::LockFileFailed:
        return QStringLiteral("Заключващият файл „%1“ не може да бъде използван: %2.")
            .arg(shown(failure.lockFile), SystemErrorText(failure.error));
    case TFileFailureCode::Locked:
        return QStringLiteral("Друга програма е заключила файла „%1“ (заключващ файл „%2“) и не го освободи "
                              "за %3 секунди.")
            .arg(file, shown(failure.lockFile))
            .arg(failure.seconds);
    case TFileFailureCode::Changed:
        return QStringLiteral("Файлът „%1“ е променен на диска след прочитането му.").arg(file);
    case TFileFailureCode::CreatedMeanwhile:
        return QStringLiteral("Файлът „%1“ е създаден от друг след прочитането на конфигурацията.").arg(file);
    case TFileFailureCode::Deleted:
        return QStringLiteral("Файлът „%1“ е изтрит от диска след прочитането му.").arg(file);
    case TFileFailureCode::ReadOnly:
        return QStringLiteral("Файлът „%1“ е само за четене: никой няма право да го променя.").arg(file);
    }
    // Reached when the code matches no case above; the wording assumes a save.
    return QStringLiteral("Файлът „%1“ не може да бъде записан.").arg(file);
}

} // namespace velto
