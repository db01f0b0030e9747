#include "config/internal/XmlDocument.h"
#include "config/xml/LoadFault.h"
#include "config/xml/XmlParseError.h"
#include "protection/Errors.h"

namespace velto::xml {

namespace {

TXmlParseStatus parseStatus(pugi::xml_parse_status status) {
    using S = TXmlParseStatus;
    switch (status) {
    case pugi::status_file_not_found:
        return S::FileNotFound;
    case pugi::status_io_error:
        return S::InputOutput;
    case pugi::status_out_of_memory:
        return S::OutOfMemory;
    case pugi::status_unrecognized_tag:
        return S::UnrecognizedTag;
    case pugi::status_bad_pi:
        return S::BadProcessingInstruction;
    case pugi::status_bad_comment:
        return S::BadComment;
    case pugi::status_bad_cdata:
        return S::BadCdata;
    case pugi::status_bad_doctype:
        return S::BadDoctype;
    case pugi::status_bad_pcdata:
        return S::BadText;
    case pugi::status_bad_start_element:
        return S::BadStartElement;
    case pugi::status_bad_attribute:
        return S::BadAttribute;
    case pugi::status_bad_end_element:
        return S::BadEndElement;
    case pugi::status_end_element_mismatch:
        return S::EndElementMismatch;
    case pugi::status_append_invalid_root:
        return S::AppendInvalidRoot;
    case pugi::status_no_document_element:
        return S::NoDocumentElement;
    case pugi::status_ok:
    case pugi::status_internal_error:
        break;
    }
    return S::Internal;
}

} // namespace

void ParseDocument(TXmlDocument& document, std::string bytes) {
    bool converted = false;
    document.text = ConvertDeclaredEncoding(std::move(bytes), &converted);
    // A value element that holds only blanks keeps them as its text. References are resolved by
    // CheckWellFormed, and text after the root is kept so that it can be refused there. A document
    // type declaration is kept, like comments, to be written back.
    const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_comments |
                             pugi::parse_pi | pugi::parse_ws_pcdata_single | pugi::parse_fragment |
                             pugi::parse_doctype;
    const pugi::xml_encoding encoding = converted ? pugi::encoding_utf8 : pugi::encoding_auto;
    // The parser takes the text's last byte for its own end mark; handing it the terminating
    // zero as well keeps a last character after the root (text that must be refused).
    pugi::xml_parse_result result =
        document.load_buffer_inplace(document.text.data(), document.text.size() + 1, options, encoding);
    // UTF-16 and UTF-32 are converted into a buffer of the parser's own, with its own end mark,
    // so their text is not needed; the zero is left out where it would complete a unit with a
    // stray last byte. Any other encoding may have been read in place.
    std::size_t unit = 0;
    switch (result.encoding) {
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be:
        unit = 2;
        break;
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be:
        unit = 4;
        break;
    default:
        break;
    }
    if (unit != 0 && (document.text.size() + 1) % unit == 0) {
        result = document.load_buffer_inplace(document.text.data(), document.text.size(), options, encoding);
    }
    if (!result) {
        throw EXmlParseError(result.description(), parseStatus(result.status), result.offset,
                             !converted && result.encoding == pugi::encoding_utf8);
    }
    if (unit != 0) {
        std::string().swap(document.text);
    }
    CheckWellFormed(document);
}

std::string ElementText(const pugi::xml_node& element) {
    const pugi::xml_node first = element.first_child();
    if (!first) {
        return {};
    }
    if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) {
        throw TLoadFaultError<EXmlError>(std::string("Element \"") + element.name() +
                                             "\" does not contain a single text node",
                                         FaultAt(TLoadFaultCode::NotSingleText, element.name()));
    }
    return first.value();
}

std::string_view ElementName(const pugi::xml_node& node) {
    return node.type() == pugi::node_element ? std::string_view(node.name()) : std::string_view();
}

bool IsBlankText(const pugi::xml_node& node) {
    if (node.type() != pugi::node_pcdata) {
        return false;
    }
    for (const char* p = node.value(); *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            return false;
        }
    }
    return true;
}

} // namespace velto::xml
