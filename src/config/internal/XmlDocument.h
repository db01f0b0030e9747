#pragma once

#ifndef VELTO_CONFIG_INTERNALS
#error "An internal header of the config layer: other layers include its public headers only"
#endif

// Internal to the configuration layer: the only header that exposes pugixml.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace velto {

// A document parsed in place: its names and values point into the text it keeps, so it is
// never copied or moved (a short text would move out from under them).
class TXmlDocument : public pugi::xml_document {
public:
    TXmlDocument() = default;
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    std::string text;
};

} // namespace velto

namespace velto::xml {

// Bytes of a file in any encoding it announces, as UTF-8. A byte-order mark wins over the
// declaration; UTF-8, UTF-16 and UTF-32 are left to the parser, other encodings named in the
// XML declaration are converted here. Throws EXmlError for an encoding that can't be opened.
// *converted tells whether the result is converted UTF-8 (the declaration then no longer fits).
std::string ConvertDeclaredEncoding(std::string bytes, bool* converted);

// Parses a document with comments and processing instructions visible, so that a value
// element holding one fails, then checks it with CheckWellFormed. The document keeps the bytes
// (converted to UTF-8 where they are declared otherwise) and is parsed in them, so that the text
// of a large file is held once and never copied. Throws EXmlError with the parser's description.
void ParseDocument(TXmlDocument& document, std::string bytes);

// Whether the text is valid UTF-8 of characters that XML 1.0 allows (no control characters
// but tab, line feed and carriage return).
bool HoldsOnlyXmlCharacters(std::string_view text);

// Refuses what the parser lets through but XML forbids (undefined entity references, repeated
// attributes, '<' in an attribute value, "]]>" in text, "--" in a comment, characters outside
// XML's set or broken UTF-8, no or several document elements, text outside the document element) and resolves
// the references in texts and attribute values. Throws EXmlError naming the element and attribute.
void CheckWellFormed(pugi::xml_document& document);

// The one text or CDATA node of a value element, empty without content. Throws EXmlError
// "Element "NAME" does not contain a single text node" for anything else.
std::string ElementText(const pugi::xml_node& element);

// The name of an element, empty for any other node: a processing instruction carries its
// target as its name and must never be taken for the element of that name.
std::string_view ElementName(const pugi::xml_node& node);

// Text between elements that carries no meaning.
bool IsBlankText(const pugi::xml_node& node);

// The file form of a document: declaration, then the root on the next line, two spaces per
// level, value elements on one line, LF line breaks. A processing instruction in the document
// stands for a node kept from a file (NodeText): its value is written as it stands.
std::string SerializeDocument(const pugi::xml_document& document);

// A node of a parsed file in file form, at the indentation of `depth` levels and ending with a
// line break, as pugixml's printer lays it out. The blanks around a text are dropped: the layout
// puts its own there.
std::string NodeText(const pugi::xml_node& node, int depth);

} // namespace velto::xml
