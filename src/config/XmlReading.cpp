#include "Errors.h"
#include "XmlDocument.h"
#include "XmlParseError.h"

#include <cstring>
#include <new>

namespace velto::xml {

void ParseDocument(pugi::xml_document& document, std::string bytes) {
    bool converted = false;
    std::string data = ConvertDeclaredEncoding(std::move(bytes), &converted);
    // The document takes over a buffer of its own and parses it in place, so that the
    // bytes of a large file are held once while its nodes are built.
    void* buffer = pugi::get_memory_allocation_function()(data.size() + 1);
    if (buffer == nullptr)
        throw std::bad_alloc();
    std::memcpy(buffer, data.data(), data.size());
    const std::size_t size = data.size();
    std::string().swap(data);
    // A value element that holds only blanks keeps them as its text. References are resolved by
    // CheckWellFormed, and text after the root is kept so that it can be refused there.
    const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_comments |
                             pugi::parse_pi | pugi::parse_ws_pcdata_single | pugi::parse_fragment;
    const pugi::xml_parse_result result = document.load_buffer_inplace_own(
        buffer, size, options, converted ? pugi::encoding_utf8 : pugi::encoding_auto);
    if (!result)
        throw EXmlParseError(result.description(), result.offset,
                             !converted && result.encoding == pugi::encoding_utf8);
    CheckWellFormed(document);
}

std::string ElementText(const pugi::xml_node& element) {
    const pugi::xml_node first = element.first_child();
    if (!first)
        return {};
    if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
        throw EXmlError(std::string("Element \"") + element.name() +
                        "\" does not contain a single text node");
    return first.value();
}

std::string_view ElementName(const pugi::xml_node& node) {
    return node.type() == pugi::node_element ? std::string_view(node.name()) : std::string_view();
}

bool IsBlankText(const pugi::xml_node& node) {
    if (node.type() != pugi::node_pcdata)
        return false;
    for (const char* p = node.value(); *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    return true;
}

} // namespace velto::xml
