/*
 * Turns a key file into KeyMaterial, stopping at the first problem. LoadKeyFile builds a parser
 * for one file and parse() drives it: the kind and size are checked, the content is read into a
 * wiped buffer, and each line is split into a name and a value that is checked by the rule of its
 * key. Last comes a check that the required names were given. Problems leave through fail() as
 * EKeyFileError, so a caller gets complete keys or none. FSeen collects the names met so far, so a
 * parser object serves a single parse.
 */
#include "protection/KeyFile.h"

#include "platform/Files.h"
#include "protection/CodePage.h"
#include "protection/Errors.h"

#include <array>
#include <charconv>
#include <fstream>
#include <limits>
#include <string_view>

namespace velto {

namespace {

// A key file is a few hundred bytes; this is far more than any has room for.
constexpr std::uintmax_t kMaxKeyFileSize = 64 * 1024;

// Messages name the file and the key, never a value: values are key material.
class KeyFileParser {
public:
    explicit KeyFileParser(const std::filesystem::path& file) : FFile(file) {}

    KeyMaterial parse() {
        // The views made below (rest, line, name, value) point into this buffer, so it must live
        // until the last line is parsed.
        const SecretBuffer content = readAll();
        std::string_view rest(content.data(), content.size());
        // A byte order mark left in place would stick to the first line, which then would match no
        // key name or not be seen as a comment.
        if (rest.starts_with("\xEF\xBB\xBF")) {
            rest.remove_prefix(3);
        }
        KeyMaterial keys;
        std::size_t lineNumber = 0;
        while (!rest.empty()) {
            const std::size_t eol = rest.find('\n');
            std::string_view line = rest.substr(0, eol);
            // Without a final newline find gives npos and the rest is the last line. For
            // "a=1\nb=2" the first round takes "a=1" and drops 4 characters, the second takes
            // "b=2" and drops 3, which ends the loop.
            rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
            ++lineNumber;
            parseLine(line, lineNumber, keys);
        }
        for (std::size_t i = 0; i < kKeyNames.size(); ++i) {
            // The code page may be left out, since KeyMaterial already holds "windows-1251". Of
            // several missing names the first in kKeyNames order is reported.
            if (!FSeen[i] && i != kAnsiCodePage) {
                fail(TKeyFileProblemCode::KeyMissing, kKeyNames[i]);
            }
        }
        return keys;
    }

private:
    // The order must match kKeyNames: parseLine looks a name up there and uses its position both
    // in the switch and in FSeen. A new key needs an entry in both and a larger FSeen.
    enum KeyIndex { kConfigKey1, kConfigKey2, kConfigSalt1, kConfigSalt2, kLegacyPassPhrase, kAnsiCodePage };
    static constexpr std::array<std::string_view, 6> kKeyNames = {"config_key_1",       "config_key_2",
                                                                  "config_salt_1",      "config_salt_2",
                                                                  "legacy_pass_phrase", "ansi_code_page"};

    [[noreturn]] void fail(TKeyFileProblemCode code, std::string_view key = {}, std::size_t line = 0) const {
        TKeyFileProblem problem;
        problem.code = code;
        problem.file = platform::Utf8FromPath(FFile);
        problem.key = key;
        problem.line = line;
        problem.limitKiB = kMaxKeyFileSize / 1024;
        throw EKeyFileError(std::move(problem));
    }

    // Nothing else is opened: a FIFO or a device would block or never end.
    void checkKind() const {
        // The error_code overloads keep filesystem_error out, so a file that can't be looked at
        // ends as CantOpen when the stream fails to open.
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(FFile, ec);
        if (ec || !std::filesystem::exists(status)) {
            return; // opening it says what is wrong
        }
        if (std::filesystem::is_directory(status)) {
            fail(TKeyFileProblemCode::Folder);
        }
        if (!std::filesystem::is_regular_file(status)) {
            fail(TKeyFileProblemCode::NotRegular);
        }
        // A size that can't be had is let through here, because the read loop in readAll checks
        // the limit too.
        const std::uintmax_t size = std::filesystem::file_size(FFile, ec);
        if (!ec && size > kMaxKeyFileSize) {
            fail(TKeyFileProblemCode::TooLarge);
        }
    }

    // Unbuffered, so that the stream keeps no copy of the keys: every read goes straight
    // into the wiped buffer.
    SecretBuffer readAll() const {
        checkKind();
        std::ifstream in;
        // This has to come before open: a standard library may ignore a buffer change once the
        // file is open.
        in.rdbuf()->pubsetbuf(nullptr, 0);
        in.open(FFile, std::ios::binary);
        if (!in) {
            fail(TKeyFileProblemCode::CantOpen);
        }
        SecretBuffer content;
        constexpr std::size_t kChunk = 4096;
        // The buffer grows by a chunk, is read into and is cut back to what arrived. A file of
        // 5000 bytes gives 4096, then 904; the short read sets the fail state and ends the loop.
        // After exactly 4096 bytes a further read gets 0.
        for (;;) {
            const std::size_t used = content.size();
            content.resize(used + kChunk);
            in.read(content.data() + used, kChunk);
            content.resize(used + static_cast<std::size_t>(in.gcount()));
            if (!in) {
                break;
            }
            // A file that grew after it was looked at is not read on.
            if (content.size() > kMaxKeyFileSize) {
                fail(TKeyFileProblemCode::TooLarge);
            }
        }
        // The end of the file and a read error both end the loop; only the error sets the bad
        // state.
        if (in.bad()) {
            fail(TKeyFileProblemCode::CantRead);
        }
        return content;
    }

    // Dropping "\r" as well lets files with CRLF line ends parse like those with plain newlines.
    static std::string_view trim(std::string_view s) {
        const auto first = s.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) {
            // A blank string has to leave here, as substr would throw on npos.
            return {};
        }
        const auto last = s.find_last_not_of(" \t\r");
        return s.substr(first, last - first + 1);
    }

    // Decides whether an unknown name may be quoted in a message. The ranges are spelled out, so
    // the locale has no say and bytes outside ASCII fail.
    static bool looksLikeKeyName(std::string_view name) {
        for (char c : name) {
            if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '_' &&
                c != '-' && c != '.') {
                return false;
            }
        }
        return !name.empty();
    }

    // A "#" starts a comment only at the start of a line: salts may contain it.
    void parseLine(std::string_view line, std::size_t lineNumber, KeyMaterial& keys) {
        // Trimming comes first, so a "#" after leading blanks starts a comment too.
        line = trim(line);
        if (line.empty() || line.front() == '#') {
            return;
        }
        // The first "=" splits the line; later ones belong to the value.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            fail(TKeyFileProblemCode::NotNameValue, {}, lineNumber);
        }
        const std::string_view name = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        // Quotes go after the trim, which keeps the blanks inside them. The size check stops a
        // lone quote from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        std::size_t index = 0;
        while (index < kKeyNames.size() && kKeyNames[index] != name) {
            ++index;
        }
        if (index == kKeyNames.size()) {
            // A name with other characters may hold part of a value, as in "name: value=...".
            if (!looksLikeKeyName(name)) {
                fail(TKeyFileProblemCode::NotNameValue, {}, lineNumber);
            }
            fail(TKeyFileProblemCode::UnknownKey, name, lineNumber);
        }
        // A repeated name is refused even when both values are equal, so neither silently wins.
        if (FSeen[index]) {
            fail(TKeyFileProblemCode::GivenTwice, name);
        }
        FSeen[index] = true;
        switch (index) {
        case kConfigKey1:
            keys.configKey1 = parseInteger(name, value);
            break;
        case kConfigKey2:
            keys.configKey2 = parseInteger(name, value);
            break;
        case kConfigSalt1:
            keys.configSalt1 = parseSalt(name, value);
            break;
        case kConfigSalt2:
            keys.configSalt2 = parseSalt(name, value);
            break;
        case kLegacyPassPhrase:
            keys.legacyPassPhrase = parsePassPhrase(name, value);
            break;
        case kAnsiCodePage:
            keys.ansiCodePage = parseCodePage(name, value);
            break;
        }
    }

    // from_chars takes neither a leading "+" nor blanks. "12x" stops before the end and 2147483648
    // is out of range, so both are refused, while "-5" passes.
    std::int32_t parseInteger(std::string_view name, std::string_view value) const {
        std::int32_t result = 0;
        const char* end = value.data() + value.size();
        const auto [ptr, ec] = std::from_chars(value.data(), end, result);
        if (value.empty() || ec != std::errc() || ptr != end) {
            fail(TKeyFileProblemCode::NotInteger, name);
        }
        return result;
    }

    // Blanks are refused even inside quotes, since the range starts at 0x21, just above the space.
    // Bytes of UTF-8 sequences fall outside it whether char is signed or not.
    SecretBuffer parseSalt(std::string_view name, std::string_view value) const {
        bool printable = value.size() == 12;
        for (char c : value) {
            printable = printable && c >= 0x21 && c <= 0x7E;
        }
        if (!printable) {
            fail(TKeyFileProblemCode::NotSalt, name);
        }
        return SecretBuffer(value.begin(), value.end());
    }

    SecretBuffer parsePassPhrase(std::string_view name, std::string_view value) const {
        // A character outside Windows-1251 would silently turn into "?" and change the key.
        const bool kept = codepage::RoundTrips(codepage::CodePage::Windows1251, value);
        SecretBuffer bytes;
        codepage::FromUtf8(codepage::CodePage::Windows1251, value, bytes);
        // The length counts Windows-1251 bytes, but the UTF-8 text is what is returned: 55
        // Cyrillic letters pass and take 110 bytes in the result.
        if (bytes.size() != 55 || !kept) {
            fail(TKeyFileProblemCode::NotPassPhrase, name);
        }
        return SecretBuffer(value.begin(), value.end());
    }

    std::string parseCodePage(std::string_view name, std::string_view value) const {
        std::string codePage(value);
        // fail() doesn't return, so the two refusing cases can't fall through.
        switch (codepage::CheckConverterName(codePage)) {
        case codepage::ConverterFit::Fit:
            break;
        case codepage::ConverterFit::Unknown:
            fail(TKeyFileProblemCode::UnknownCodePage, name);
        case codepage::ConverterFit::ChangesAscii:
            fail(TKeyFileProblemCode::CodePageChangesAscii, name);
        }
        return codePage;
    }

    // Only a reference: the path must outlive the parser, as it does in LoadKeyFile, where the
    // parser is a temporary.
    const std::filesystem::path& FFile;
    std::array<bool, 6> FSeen{};
};

} // namespace

KeyMaterial LoadKeyFile(const std::filesystem::path& file) {
    return KeyFileParser(file).parse();
}

} // namespace velto
