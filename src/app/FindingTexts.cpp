/*
 * Looks up the wording for a finding in a fixed table keyed by the finding's code. Both public
 * functions go through the same lookup, so a code reported as having its own wording is also one
 * that gets it. A code without a row falls back to the message carried by the finding, so the user
 * still gets the check's own text. The table is constant and nothing else is kept between calls.
 */
#include "app/FindingTexts.h"

#include <string_view>
#include <utility>

namespace velto {

namespace {

// By code, as the checks name them.
constexpr std::pair<std::string_view, const char*> kFindingTexts[] = {
    {"certificate-expired", "Сертификатът е с изтекъл срок на валидност."},
    {"certificate-expires-soon", "Срокът на валидност на сертификата изтича скоро."},
    {"certificate-is-ca", "Сертификатът е на удостоверяващ орган, а не на сървър."},
    {"certificate-key-too-small", "Ключът на сертификата е твърде къс."},
    {"certificate-not-for-servers", "Сертификатът не е предназначен за сървъри."},
    {"certificate-not-yet-valid", "Сертификатът все още не е валиден."},
    {"certificate-signature-weak", "Сертификатът е подписан със слаб алгоритъм."},
    {"certificate-unreadable", "Сертификатът не може да бъде прочетен."},
    {"certificate-without-san", "Сертификатът не съдържа алтернативни имена на сървъра."},
    {"chain-broken", "Сертификатът не е подписан от основния сертификат."},
    {"client-mode-corrected", "Невалидният режим на клиента е заменен с 0 при зареждането."},
    {"database-id-not-set", "Идентификаторът на базата не е зададен (0)."},
    {"duplicate-login", "Друга конфигурация има същото потребителско име и идентификатор на база."},
    {"duplicate-name", "Друга конфигурация има същото име."},
    {"empty-name", "Името е празно."},
    {"empty-password", "Паролата е празна."},
    {"empty-user-name", "Потребителското име е празно."},
    {"host-invalid", "Името на машината не е валидно име или адрес."},
    {"host-not-set", "Името на машината не е зададено."},
    {"key-file-permissions", "Файлът на ключа може да бъде четен и от други потребители."},
    {"key-mismatch", "Ключът не съответства на сертификата."},
    {"key-not-encrypted", "Ключът не е защитен с парола."},
    {"key-password-wrong", "Паролата на ключа е грешна."},
    {"key-unreadable", "Ключът не може да бъде прочетен."},
    {"legacy-value-unreadable", "Стойността от старата версия на файла не може да бъде прочетена."},
    {"legacy-version", "Файлът е в стара версия на формата."},
    {"log-file-is-folder", "Журналният файл е папка."},
    {"log-folder-missing", "Папката на журналния файл не съществува."},
    {"log-folder-not-writable", "Услугата няма право да пише в папката на журналния файл."},
    {"no-entries", "Няма нито една конфигурация на база."},
    {"path-relative", "Пътят е относителен: услугата го търси спрямо своята папка."},
    {"port-not-set", "Портът не е зададен."},
    {"port-out-of-range", "Портът е извън допустимите стойности от 1 до 65535."},
    {"portal-url-invalid", "Адресът на портала не е пълен уеб адрес."},
    {"ports-not-distinct", "Същият порт е зададен и в друго поле."},
    {"ssl-file-empty", "Файлът е празен."},
    {"ssl-file-missing", "Файлът не съществува."},
    {"ssl-file-not-regular", "Пътят не води до обикновен файл."},
    {"ssl-file-not-set", "Файлът не е зададен."},
    {"ssl-file-too-large", "Файлът е твърде голям за сертификат или ключ."},
    {"ssl-file-unreadable", "Файлът не може да бъде прочетен."},
    {"ssl-key-iterations-too-many",
     "Отварянето на ключа изисква твърде много изчисления: паролата му не е проверена."},
    {"value-not-in-table", "Стойността не е сред допустимите."},
    {"version-newer", "Файлът е в по-нова версия на формата от познатите на редактора."},
};

// Returns the wording for the code, or null when no row has it. The pointer leads to a string
// literal, so it stays valid for the whole run and nobody has to free it.
const char* textOf(const std::string& code) {
    // The rows are searched one by one, so a new row may stand anywhere; if a code were entered
    // twice, the earlier row would win.
    for (const auto& [known, text] : kFindingTexts) {
        // Compares the characters, not addresses, and the match is exact: "port-not-set" finds its
        // row, while "Port-not-set" or "port" finds none.
        if (known == code) {
            return text;
        }
    }
    // Null, rather than an empty string, marks an unknown code, and both callers test for it.
    return nullptr;
}

} // namespace

// Answers from the table alone, without needing a finding, so a list of codes can be checked for
// rows that are still to be added.
bool HasFindingText(const std::string& code) {
    return textOf(code) != nullptr;
}

QString FindingText(const TFinding& finding) {
    // The lookup result lives just inside this condition, so null cannot reach the conversion
    // below.
    if (const char* text = textOf(finding.code)) {
        // The table holds Cyrillic as UTF-8 bytes, so it has to be decoded as UTF-8; reading it as
        // Latin-1 would garble it.
        return QString::fromUtf8(text);
    }
    // This text is in whatever language the check wrote it.
    return QString::fromStdString(finding.message);
}

} // namespace velto
