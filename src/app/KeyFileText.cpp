/*
 * Words key file problems and warnings in Bulgarian. For a problem, the code selects one sentence,
 * built from shared openings: one makes the file the subject, another places the fault inside its
 * contents. For a warning, the exposure flags decide which lines appear, and each line ends with
 * the command that remedies it. All values come from the structure passed in, and nothing is kept
 * between calls.
 */
#include "app/KeyFileText.h"

#include <QDir>
#include <QStringList>

namespace velto {

namespace {

// Puts Bulgarian quotation marks around a name or command exactly as given; paths go through
// shownFile instead, which also adapts their separators.
QString quoted(const std::string& text) {
    return QStringLiteral("„%1“").arg(QString::fromStdString(text));
}

QString shownFile(const std::string& path) {
    return QStringLiteral("„%1“").arg(QDir::toNativeSeparators(QString::fromStdString(path)));
}

// "The key file „FILE“" with what named it, when something did.
QString theFile(const TKeyFileProblem& problem) {
    // The result has no verb, so the caller's sentence must go on with one, such as "не
    // съществува".
    QString text = QStringLiteral("Файлът с ключове %1").arg(shownFile(problem.file));
    if (!problem.namedBy.empty()) {
        // The commas on both sides close the inserted clause: with namedBy "X" the sentence reads
        // "Файлът с ключове „F“, посочен чрез „X“, не съществува."
        text += QStringLiteral(", посочен чрез %1,").arg(quoted(problem.namedBy));
    }
    return text;
}

// Opening for faults in the contents; it leaves out what named the file.
QString inTheFile(const TKeyFileProblem& problem) {
    return QStringLiteral("Във файла с ключове %1").arg(shownFile(problem.file));
}

// Builds the sentence for a value of the wrong form. It names the key and what is required, but
// does not show the value found, which may be secret.
QString valueOf(const TKeyFileProblem& problem, const QString& mustBe) {
    return QStringLiteral("%1 стойността на %2 трябва да е %3.")
        .arg(inTheFile(problem), quoted(problem.key), mustBe);
}

} // namespace

// Picks the sentence by code. Fields that a code does not use are ignored, so they need not be
// filled in for it.
QString KeyFileProblemText(const TKeyFileProblem& problem) {
    using C = TKeyFileProblemCode;
    switch (problem.code) {
    case C::NoneFound: {
        // Collects the ways to name a key file. Here problem.file is a place where the file could
        // be put, not a file that was found.
        QString ways = QStringLiteral("задайте пътя му в променливата на средата „VELTO_KEYS_FILE“");
        // With no option name given, the advice mentions just the environment variable and the two
        // places.
        if (!problem.keysOption.empty()) {
            ways += QStringLiteral(", посочете го с %1").arg(quoted(problem.keysOption));
        }
        return QStringLiteral("Не е намерен файл с ключове: %1 или поставете „velto-keys.conf“ до програмата "
                              "или в %2.")
            .arg(ways, shownFile(problem.file));
    }
    case C::NotFound:
        return QStringLiteral("%1 не съществува.").arg(theFile(problem));
    case C::Folder:
        return QStringLiteral("%1 е папка, а не обикновен файл.").arg(theFile(problem));
    case C::NotRegular:
        return QStringLiteral("%1 не е обикновен файл.").arg(theFile(problem));
    case C::TooLarge:
        // The sentence has its own subject, so it uses the bare path. The number shown is the
        // limit, not the file's size.
        return QStringLiteral("Файлът %1 не е файл с ключове: по-голям е от %2 КиБ.")
            .arg(shownFile(problem.file))
            .arg(problem.limitKiB);
    case C::CantOpen:
        return QStringLiteral("%1 не може да бъде отворен.").arg(theFile(problem));
    case C::CantRead:
        return QStringLiteral("%1 не може да бъде прочетен.").arg(theFile(problem));
    case C::NotNameValue:
        // The line is given by number and its text is not quoted.
        return QStringLiteral("%1 ред %2 не е във вида „име = стойност“.")
            .arg(inTheFile(problem))
            .arg(problem.line);
    case C::UnknownKey:
        return QStringLiteral("%1 на ред %2 има непознат ключ %3.")
            .arg(inTheFile(problem))
            .arg(problem.line)
            .arg(quoted(problem.key));
    case C::KeyMissing:
        return QStringLiteral("%1 липсва ключът %2.").arg(inTheFile(problem), quoted(problem.key));
    case C::GivenTwice:
        return QStringLiteral("%1 ключът %2 е зададен два пъти.")
            .arg(inTheFile(problem), quoted(problem.key));
    case C::NotInteger:
        return valueOf(problem, QStringLiteral("цяло десетично число със знак, което се побира в 32 бита"));
    case C::NotSalt:
        return valueOf(problem,
                       QStringLiteral("точно 12 печатими латински букви, цифри или знаци, без интервали"));
    case C::NotPassPhrase:
        return valueOf(problem, QStringLiteral("текст от точно 55 знака в кодовата таблица „Windows-1251“"));
    case C::UnknownCodePage:
        return QStringLiteral("%1 %2 назовава кодова таблица, която тук не е известна.")
            .arg(inTheFile(problem), quoted(problem.key));
    case C::CodePageChangesAscii:
        return QStringLiteral("%1 %2 назовава кодова таблица, която променя латинските букви и цифрите.")
            .arg(inTheFile(problem), quoted(problem.key));
    case C::ValuesNotRead:
        // This concerns the configuration, not the key file: it was loaded without keys, so its
        // protected values are unknown and saving is refused. No file is named.
        return QStringLiteral("Защитените стойности на тази конфигурация не бяха прочетени, защото при "
                              "зареждането ѝ нямаше ключове, затова тя не може да бъде записана.");
    }
    // Covers a code that matches no case above.
    return QStringLiteral("Файлът с ключове %1 не е валиден.").arg(shownFile(problem.file));
}

// Gives up to two lines, one for access rights and one for the owner, or an empty string when none
// of the flags is set.
QString KeyFileWarningText(const TKeyFileWarning& warning) {
    const platform::TExposure& exposure = warning.exposure;
    QStringList lines;
    if (exposure.othersMayRead || exposure.othersMayWrite) {
        // The outer condition guarantees at least one flag, so the last branch means writing
        // alone. Read without write gives "четен", both give "четен и променян".
        const QString how = exposure.othersMayRead && exposure.othersMayWrite
                                ? QStringLiteral("четен и променян")
                            : exposure.othersMayRead ? QStringLiteral("четен")
                                                     : QStringLiteral("променян");
        lines << QStringLiteral("Файлът с ключове %1 може да бъде %2 от групата си или от други потребители "
                                "(права %3). Оставете го само на собственика му: %4.")
                     .arg(shownFile(warning.file), how, quoted(exposure.permissions),
                          quoted(exposure.restrictCommand));
    }
    // Tested apart from the rights, because a file can be closed to others and still belong to a
    // foreign owner; then both lines or either may appear.
    if (exposure.foreignOwner) {
        lines << QStringLiteral("Файлът с ключове %1 принадлежи на %2, който не е нито администраторът, нито "
                                "вие, и може да промени ключовете. Дайте го на администратора: %3.")
                     .arg(shownFile(warning.file), quoted(exposure.owner), quoted(exposure.giveCommand));
    }
    // The break is a lone carriage return placed between lines, so a single line has none at its
    // end.
    return lines.join(QLatin1Char('\r'));
}

} // namespace velto
