#include "config/internal/XmlDocument.h"
#include "config/xml/LoadFault.h"
#include "protection/Errors.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

// pugixml is lenient where XML is not: it keeps unknown entity references as text, accepts
// repeated attributes, '<' in attribute values, "]]>" in text, "--" in comments, control
// characters and broken UTF-8, and drops text after the root. A file like that is not what its author meant,
// so it is refused here rather than loaded with a changed meaning (and written back "repaired" on the next
// save). The parser leaves references alone; they are checked and resolved here.

namespace velto::xml {

namespace {

// Where a fault sits, for the message: an element's text or one of its attributes.
struct Place {
    const char* element;
    const char* attribute; // nullptr for the element's text

    [[noreturn]] void fail(TLoadFaultCode code, std::string_view what) const {
        std::string message(what);
        if (attribute != nullptr) {
            message += std::string(" in attribute \"") + attribute + "\" of element \"" + element + "\"";
        } else {
            message += std::string(" in element \"") + element + "\"";
        }
        throw TLoadFaultError<EXmlError>(message,
                                         FaultAt(code, element, attribute != nullptr ? attribute : ""));
    }
};

[[noreturn]] void topLevelFault(TLoadFaultCode code, const char* message) {
    throw TLoadFaultError<EXmlError>(message, FaultAt(code));
}

bool isXmlChar(UChar32 c) {
    if (c < 0x20) {
        return c == '\t' || c == '\n' || c == '\r';
    }
    return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void checkCharacters(std::string_view text, const Place& place) {
    if (!HoldsOnlyXmlCharacters(text)) {
        place.fail(TLoadFaultCode::InvalidCharacter, "Invalid character");
    }
}

// The value of "&#...;" or "&#x...;" (the text between the '#' and the ';'); -1 if malformed.
UChar32 characterReference(std::string_view digits) {
    int base = 10;
    if (!digits.empty() && digits.front() == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    // Unsigned, so that from_chars takes no sign; overflow counts as malformed.
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > 0x10FFFF) {
        return -1;
    }
    return static_cast<UChar32>(value);
}

void appendUtf8(std::string& out, UChar32 c) {
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c); // c is a checked XML character
    out.append(buffer, static_cast<std::size_t>(length));
}

// The text with its references resolved. Only the five predefined entities and character
// references exist here: the parser reads no DTD, so any other name is undefined.
std::string resolveReferences(std::string_view raw, const Place& place) {
    std::string out;
    out.reserve(raw.size());
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t amp = raw.find('&', pos);
        out.append(raw.substr(pos, amp - pos));
        if (amp == std::string_view::npos) {
            break;
        }
        const std::size_t semicolon = raw.find(';', amp);
        if (semicolon == std::string_view::npos) {
            place.fail(TLoadFaultCode::UndefinedEntity, "Undefined entity reference");
        }
        const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "apos") {
            out += '\'';
        } else if (name == "quot") {
            out += '"';
        } else if (!name.empty() && name.front() == '#') {
            const UChar32 c = characterReference(name.substr(1));
            if (c < 0 || !isXmlChar(c)) {
                place.fail(TLoadFaultCode::InvalidCharacterReference, "Invalid character reference");
            }
            appendUtf8(out, c);
        } else {
            place.fail(TLoadFaultCode::UndefinedEntity, "Undefined entity reference");
        }
        pos = semicolon + 1;
    }
    return out;
}

// Checks a text or attribute value and hands back its resolved form when that differs.
template <typename Setter> void finishValue(const char* raw, const Place& place, Setter set) {
    const std::string_view text(raw);
    checkCharacters(text, place);
    if (text.find('&') != std::string_view::npos) {
        set(resolveReferences(text, place));
    }
}

void checkTopLevel(const pugi::xml_document& document) {
    int elements = 0;
    int doctypes = 0;
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() == pugi::node_element) {
            ++elements;
        } else if (node.type() == pugi::node_doctype) {
            // Written back as it stands, so it must be where XML allows it: once, before the root.
            if (elements > 0) {
                topLevelFault(TLoadFaultCode::DoctypeAfterRoot,
                              "Document type declaration after the document element");
            }
            if (++doctypes > 1) {
                topLevelFault(TLoadFaultCode::SecondDoctype, "More than one document type declaration");
            }
            checkCharacters(node.value(), Place{kDoctypePlace, nullptr});
        } else if ((node.type() == pugi::node_pcdata && !IsBlankText(node)) ||
                   node.type() == pugi::node_cdata) {
            topLevelFault(TLoadFaultCode::TextOutsideRoot, "Text outside the document element");
        }
    }
    if (elements == 0) {
        topLevelFault(TLoadFaultCode::NoDocumentElement, "No document element found");
    }
    if (elements > 1) {
        topLevelFault(TLoadFaultCode::SecondDocumentElement, "More than one document element");
    }
}

// Visits every node; the attribute names of one element at a time are kept in a buffer
// that is reused, so the check allocates nothing per element.
class WellFormedWalker : public pugi::xml_tree_walker {
public:
    bool for_each(pugi::xml_node& node) override {
        switch (node.type()) {
        case pugi::node_element:
            checkAttributes(node);
            break;
        case pugi::node_pcdata:
            checkText(node);
            finishValue(node.value(), Place{node.parent().name(), nullptr},
                        [&](const std::string& v) { node.set_value(v.c_str()); });
            break;
        case pugi::node_comment:
            checkComment(node);
            break;
        case pugi::node_cdata:
            checkCharacters(node.value(), Place{node.parent().name(), nullptr});
            break;
        // Written back as they stand (they mean nothing to the reader).
        case pugi::node_pi:
            checkCharacters(node.name(), Place{node.parent().name(), nullptr});
            checkCharacters(node.value(), Place{node.parent().name(), nullptr});
            break;
        default:
            break;
        }
        return true;
    }

private:
    // "]]>" may only close a CDATA section; in text it must be written "]]&gt;".
    static void checkText(const pugi::xml_node& text) {
        if (std::strstr(text.value(), "]]>") != nullptr) {
            Place{text.parent().name(), nullptr}.fail(TLoadFaultCode::CdataEndInText, "Sequence \"]]>\"");
        }
    }

    // A comment may not hold "--" nor end in "-" (as in "--->").
    static void checkComment(const pugi::xml_node& comment) {
        const std::string_view text = comment.value();
        if (text.find("--") == std::string_view::npos && !text.ends_with('-')) {
            return;
        }
        const pugi::xml_node parent = comment.parent();
        if (parent.type() != pugi::node_element) {
            topLevelFault(TLoadFaultCode::CommentDashesOutsideRoot,
                          "Sequence \"--\" in a comment outside the document element");
        }
        Place{parent.name(), nullptr}.fail(TLoadFaultCode::CommentDashes, "Sequence \"--\" in a comment");
    }

    void checkAttributes(const pugi::xml_node& element) {
        FNames.clear();
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            const Place place{element.name(), attribute.name()};
            if (std::strchr(attribute.value(), '<') != nullptr) {
                place.fail(TLoadFaultCode::LessThanInAttribute, "Character '<'");
            }
            finishValue(attribute.value(), place,
                        [&](const std::string& v) { attribute.set_value(v.c_str()); });
            FNames.emplace_back(attribute.name());
        }
        // Sorted rather than compared pairwise: a hostile element may carry thousands.
        std::sort(FNames.begin(), FNames.end());
        const auto repeated = std::adjacent_find(FNames.begin(), FNames.end());
        if (repeated != FNames.end()) {
            throw TLoadFaultError<EXmlError>(
                "Duplicate attribute \"" + std::string(*repeated) + "\" in element \"" + element.name() +
                    "\"",
                FaultAt(TLoadFaultCode::DuplicateAttribute, element.name(), std::string(*repeated)));
        }
    }

    std::vector<std::string_view> FNames;
};

} // namespace

bool HoldsOnlyXmlCharacters(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            // Plain ASCII is most of every file; only the control characters need a look.
            if (bytes[i] < 0x20 && !isXmlChar(bytes[i])) {
                return false;
            }
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || !isXmlChar(c)) {
            return false;
        }
    }
    return true;
}

void CheckWellFormed(pugi::xml_document& document) {
    checkTopLevel(document);
    // pugixml's traversal is not recursive, so a deeply nested hostile file is no danger here.
    WellFormedWalker walker;
    document.traverse(walker);
}

} // namespace velto::xml
