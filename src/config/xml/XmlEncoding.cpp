/*
 * Gets the bytes of an XML file ready for the parser. A byte order mark is looked for first and
 * leaves the bytes unchanged; otherwise the encoding named in the XML declaration decides whether
 * they pass through or are converted to UTF-8. An unsupported encoding, or bytes not valid in the
 * declared one, end in a thrown fault that carries the name.
 */
#include "config/internal/XmlDocument.h"
#include "config/xml/LoadFault.h"
#include "protection/CodePage.h"
#include "protection/Errors.h"

namespace velto::xml {

namespace {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    // substr clamps to the length of s, so a text shorter than the prefix compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

// The encoding named by an XML declaration at the very start of the bytes, or empty.
std::string declaredEncoding(std::string_view bytes) {
    if (!startsWith(bytes, "<?xml")) {
        return {};
    }
    const std::string_view decl = bytes.substr(0, bytes.find("?>"));
    std::size_t pos = decl.find("encoding");
    if (pos == std::string_view::npos) {
        return {};
    }
    // Steps over the eight letters of "encoding"; blanks may stand on both sides of the '='.
    pos += 8;
    auto skipBlanks = [&] {
        while (pos < decl.size() &&
               (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '\r' || decl[pos] == '\n')) {
            ++pos;
        }
    };
    skipBlanks();
    if (pos >= decl.size() || decl[pos] != '=') {
        return {};
    }
    ++pos;
    skipBlanks();
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) {
        return {};
    }
    const char quote = decl[pos++];
    // Only the quote that opened the value closes it: encoding='utf-8' gives utf-8.
    const std::size_t end = decl.find(quote, pos);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(decl.substr(pos, end - pos));
}

bool hasBom(std::string_view b) {
    // The explicit length 4 is needed because the literal starts with zero bytes; without it the
    // prefix would be empty and match every input.
    return startsWith(b, "\xEF\xBB\xBF") || startsWith(b, "\xFE\xFF") || startsWith(b, "\xFF\xFE") ||
           startsWith(b, std::string_view("\0\0\xFE\xFF", 4));
}

} // namespace

std::string ConvertDeclaredEncoding(std::string bytes, bool* converted) {
    *converted = false;
    if (hasBom(bytes)) {
        return bytes;
    }
    const std::string name = declaredEncoding(bytes);
    const std::string lower = lowerAscii(name);
    // The parser gets these as they are, with *converted still false, so ParseDocument lets it
    // detect the encoding.
    if (name.empty() || lower == "utf-8" || lower == "utf8" || startsWith(lower, "utf-16") ||
        startsWith(lower, "utf-32") || startsWith(lower, "ucs-")) {
        return bytes;
    }

    std::string out;
    switch (codepage::ConvertToUtf8(name, bytes, out)) {
    case codepage::Conversion::UnknownEncoding:
        throw TLoadFaultError<EXmlError>("Unsupported encoding \"" + name + "\" in the XML declaration",
                                         EncodingFault(TLoadFaultCode::UnsupportedEncoding, name));
    case codepage::Conversion::Failed:
        throw TLoadFaultError<EXmlError>("The file is not valid in its declared encoding \"" + name + "\"",
                                         EncodingFault(TLoadFaultCode::InvalidInEncoding, name));
    case codepage::Conversion::Done:
        break;
    }
    *converted = true;
    return out;
}

} // namespace velto::xml
