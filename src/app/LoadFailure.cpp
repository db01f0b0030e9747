/*
 * Turns the exception that stopped a load into one Bulgarian message. The exception's type is
 * tested in a fixed order and the first match returns, so detailed types come before the broad
 * ones that get a fixed sentence. Exceptions that carry data hand it to a builder for their kind:
 * parser status, document fault, old-format value, key file problem or file failure. An exception
 * of no listed type still gets a general sentence.
 */
#include "app/LoadFailure.h"

#include "app/FileDifferences.h"
#include "app/FileFailureText.h"
#include "app/KeyFileText.h"
#include "config/files/SafeFile.h"
#include "config/model/ValueLocation.h"
#include "config/xml/LoadFault.h"
#include "config/xml/XmlParseError.h"
#include "protection/Errors.h"

#include <QDir>

namespace velto {

namespace {

// Decodes text as UTF-8; names of elements, attributes and encodings pass through here before they
// are quoted.
QString fromFile(const std::string& text) {
    return QString::fromStdString(text);
}

// Gives the parser's status as a lower-case phrase without a full stop, because the caller puts it
// in brackets after the position.
QString parseStatusText(TXmlParseStatus status) {
    using S = TXmlParseStatus;
    switch (status) {
    case S::FileNotFound:
        return QStringLiteral("файлът не е намерен");
    case S::InputOutput:
        return QStringLiteral("четенето на файла се провали");
    case S::OutOfMemory:
        return QStringLiteral("паметта не стига");
    // Internal leaves the switch and shares the text below with any status that has no case.
    case S::Internal:
        break;
    case S::UnrecognizedTag:
        return QStringLiteral("след знака „<“ няма познат вид таг");
    case S::BadProcessingInstruction:
        return QStringLiteral("грешка в инструкция за обработка или в декларацията в началото на файла");
    case S::BadComment:
        return QStringLiteral("грешка в коментар");
    case S::BadCdata:
        return QStringLiteral("грешка в раздел с буквален текст");
    case S::BadDoctype:
        return QStringLiteral("грешка в декларацията за тип на документа");
    case S::BadText:
        return QStringLiteral("грешка в текста на елемент");
    case S::BadStartElement:
        return QStringLiteral("грешка в отварящ таг");
    case S::BadAttribute:
        return QStringLiteral("грешка в атрибут");
    case S::BadEndElement:
        return QStringLiteral("грешка в затварящ таг");
    case S::EndElementMismatch:
        return QStringLiteral("затварящият таг не съответства на отварящия");
    case S::AppendInvalidRoot:
        return QStringLiteral("съдържанието не може да бъде добавено към документа");
    case S::NoDocumentElement:
        return QStringLiteral("в документа няма елемент");
    }
    return QStringLiteral("вътрешна грешка при разбора на файла");
}

// Where in the document a fault sits, as the end of a sentence.
QString placeText(const TLoadFault& fault) {
    // The attribute is tested first because it is the most exact place, and its sentence names the
    // element too. Each result starts with a space, so callers join it without adding one.
    if (!fault.attribute.empty()) {
        return QStringLiteral(" в атрибута „%1“ на елемента „%2“")
            .arg(fromFile(fault.attribute), fromFile(fault.element));
    }
    // kDoctypePlace stands in the element field as a marker, so it must be recognised before that
    // field is quoted as an element name.
    if (fault.element == kDoctypePlace) {
        return QStringLiteral(" в декларацията за тип на документа");
    }
    // An empty element name means the fault lies outside the elements, not that the place is
    // unknown.
    if (fault.element.empty()) {
        return QStringLiteral(" извън елементите на документа");
    }
    return QStringLiteral(" в елемента „%1“").arg(fromFile(fault.element));
}

// Wraps a reason in the common sentence for XML that is not well formed. The reason must be a
// phrase without a full stop, since one is added here.
QString notWellFormed(const QString& reason) {
    return QStringLiteral("Файлът не е валиден XML: %1.").arg(reason);
}

// Chooses the sentence by the fault's code. Breaches of XML's own rules go through notWellFormed;
// trouble with opening, encoding or the configuration's structure gets a full sentence of its own.
QString loadFaultText(const TLoadFault& fault) {
    using C = TLoadFaultCode;
    const QString file = QDir::toNativeSeparators(fromFile(fault.file));
    switch (fault.code) {
    case C::OpenFailed:
        // The system's reason uses the same wording as failures from the files layer.
        return QStringLiteral("Конфигурационният файл „%1“ не може да бъде отворен: %2.")
            .arg(file, SystemErrorText(fault.error));
    case C::FileNotFound:
        return QStringLiteral("Файлът „%1“ не съществува.").arg(file);
    case C::UnsupportedEncoding:
        return QStringLiteral("Кодировката „%1“, посочена в началото на файла, не се поддържа.")
            .arg(fromFile(fault.encoding));
    case C::InvalidInEncoding:
        return QStringLiteral("Файлът съдържа байтове, които не са допустими в посочената в началото му "
                              "кодировка „%1“.")
            .arg(fromFile(fault.encoding));
    case C::NoDocumentElement:
        return notWellFormed(QStringLiteral("в него няма нито един елемент"));
    case C::SecondDocumentElement:
        return notWellFormed(QStringLiteral("основният елемент не е единствен на най-горно ниво"));
    case C::DoctypeAfterRoot:
        return notWellFormed(QStringLiteral("декларацията за тип на документа е след основния елемент"));
    case C::SecondDoctype:
        return notWellFormed(QStringLiteral("декларацията за тип на документа се среща повече от веднъж"));
    case C::TextOutsideRoot:
        return notWellFormed(QStringLiteral("извън основния елемент има текст"));
    case C::CommentDashesOutsideRoot:
        return notWellFormed(QStringLiteral("коментар извън основния елемент съдържа „--“"));
    case C::InvalidCharacter:
        // The place is appended straight to the phrase: for element "a" the reason becomes
        // "недопустим знак в елемента „a“".
        return notWellFormed(QStringLiteral("недопустим знак") + placeText(fault));
    case C::UndefinedEntity:
        return notWellFormed(QStringLiteral("препратка към недефиниран обект") + placeText(fault));
    case C::InvalidCharacterReference:
        return notWellFormed(QStringLiteral("препратка към недопустим или грешно записан знак") +
                             placeText(fault));
    case C::CdataEndInText:
        return notWellFormed(
            QStringLiteral("поредицата „]]>“ в текста на елемента „%1“").arg(fromFile(fault.element)));
    case C::CommentDashes:
        // There is no space before %1 because the place brings its own; for element "a" this reads
        // "коментар в елемента „a“ съдържа „--“".
        return notWellFormed(QStringLiteral("коментар%1 съдържа „--“").arg(placeText(fault)));
    case C::LessThanInAttribute:
        return notWellFormed(QStringLiteral("знак „<“%1").arg(placeText(fault)));
    case C::DuplicateAttribute:
        return notWellFormed(QStringLiteral("атрибутът „%1“ се повтаря в елемента „%2“")
                                 .arg(fromFile(fault.attribute), fromFile(fault.element)));
    case C::RootNotFound:
        // Here the element is the one that was looked for and not found, unlike the other codes,
        // where it is where the fault sits.
        return QStringLiteral("Файлът не е конфигурационен: в него няма елемент „%1“.")
            .arg(fromFile(fault.element));
    case C::NotSingleText:
        return QStringLiteral("Елементът „%1“ трябва да съдържа само текст.").arg(fromFile(fault.element));
    case C::InvalidEntryId:
        return QStringLiteral("Атрибутът „%1“ на елемент „%2“ трябва да е цяло число, 0 или по-голямо.")
            .arg(fromFile(fault.attribute), fromFile(fault.element));
    }
    return QStringLiteral("Файлът не може да бъде зареден.");
}

// A value of the old format whose header is damaged.
QString legacyValueText(const TValueLocation& location) {
    // Tests whether an ID is present, not its value, so a database with ID 0 is still named as a
    // database. Without an ID the value belongs to the connection parameters.
    const QString owner = location.entryId
                              ? QStringLiteral("базата с идентификатор %1").arg(*location.entryId)
                              : QStringLiteral("параметрите за връзка");
    // The field's table name is replaced by the label the window shows, so the user can find it
    // there.
    return QStringLiteral("Стойността „%1“ на %2 е от старата версия на файла и не може да бъде декодирана.")
        .arg(FieldLabel(location.field), owner);
}

} // namespace

// The order of the tests matters: dynamic_cast also matches a base class, so a type must be tested
// before any type it derives from, or its detailed message would be lost to the general one. A new
// exception type has to be placed with that in mind.
QString LoadFailureReason(const std::exception& error) {
    const QString detail = QString::fromStdString(error.what());
    // A refusal's own message is shown unchanged; for the other types what() is not passed on.
    if (dynamic_cast<const TLoadRefusal*>(&error)) {
        return detail;
    }
    // The problem stored in the exception supplies the text, so key file trouble reads the same
    // here as wherever that text is used.
    if (const auto* keys = dynamic_cast<const EKeyFileError*>(&error)) {
        return KeyFileProblemText(keys->Problem());
    }
    // Protected values that do not decode are put down to keys that do not belong to this file.
    if (dynamic_cast<const EEncodingError*>(&error)) {
        return QStringLiteral("Ключовият файл не отговаря на файла: защитените стойности не се разчитат.");
    }
    if (const auto* parse = dynamic_cast<const EXmlParseError*>(&error)) {
        const QString reason = parseStatusText(parse->Status());
        // The position in the file is optional. When it is known, the user gets a line and column
        // to go to in an editor.
        if (const auto& position = parse->PositionInFile()) {
            return QStringLiteral("Файлът не е валиден XML: ред %1, колона %2 (%3).")
                .arg(position->line)
                .arg(position->column)
                .arg(reason);
        }
        // Without a position there is just an offset, and it counts bytes of the text after
        // conversion to Unicode. In a file with another encoding it can differ from the offset on
        // disk, so the message says what is counted.
        return QStringLiteral("Файлът не е валиден XML: байт %1 от текста му, превърнат в Уникод (%2).")
            .arg(parse->Offset())
            .arg(reason);
    }
    if (const auto* fault = dynamic_cast<const ELoadFault*>(&error)) {
        return loadFaultText(fault->Fault());
    }
    // Both conditions must hold: a located value that is not from the old format goes on to the
    // tests below, and its location is not shown.
    if (const auto* located = dynamic_cast<const ELocatedValue*>(&error); located && located->Legacy()) {
        return legacyValueText(located->Location());
    }
    if (const auto* file = dynamic_cast<const EFileFailure*>(&error)) {
        return FileFailureText(file->Failure());
    }
    // Catches XML errors that carry neither a parser status nor a fault, so it has to stay below
    // those two tests.
    if (dynamic_cast<const EXmlError*>(&error)) {
        return QStringLiteral("Файлът не е валиден XML.");
    }
    // During a load, a list error is taken to mean that two databases have the same ID.
    if (dynamic_cast<const EListError*>(&error)) {
        return QStringLiteral("Файлът съдържа повтарящ се идентификатор на база.");
    }
    // A failed variant conversion is reported as a missing attribute; the exception does not tell
    // which, so the text names both.
    if (dynamic_cast<const EVariantTypeCastError*>(&error)) {
        return QStringLiteral("В описанието на база липсва задължителен атрибут („ID“ или „name“).");
    }
    if (dynamic_cast<const EArgumentException*>(&error)) {
        return QStringLiteral("Файлът има невалидно съдържание.");
    }
    if (dynamic_cast<const EInOutError*>(&error)) {
        return QStringLiteral("Файлът не може да бъде прочетен.");
    }
    // The last resort for any other exception, such as running out of memory outside the parser;
    // its English text is not shown.
    return QStringLiteral("Файлът не може да бъде зареден поради неочаквана грешка.");
}

} // namespace velto
