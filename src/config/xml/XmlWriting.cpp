#include "config/internal/XmlDocument.h"

namespace velto::xml {

namespace {

struct StringWriter : pugi::xml_writer {
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

void appendEscaped(std::string& out, const char* text, bool attribute) {
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // A raw CR would come back as LF from the reader.
        case '\r':
            out += "&#13;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        // Raw line breaks and tabs in attributes would come back as blanks.
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            out += *p;
        }
    }
}

void appendAttributes(std::string& out, const pugi::xml_node& node) {
    for (const pugi::xml_attribute& a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        appendEscaped(out, a.value(), true);
        out += '"';
    }
}

void appendElement(std::string& out, const pugi::xml_node& element, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out += indent;
    out += '<';
    out += element.name();
    appendAttributes(out, element);
    out += '>';
    const pugi::xml_node first = element.first_child();
    if (first && !first.next_sibling() && first.type() == pugi::node_pcdata) {
        appendEscaped(out, first.value(), false);
    } else if (first) {
        out += '\n';
        for (const pugi::xml_node& child : element.children()) {
            if (child.type() == pugi::node_element) {
                appendElement(out, child, depth + 1);
            } else if (child.type() == pugi::node_pi) {
                out += child.value();
            }
        }
        out += indent;
    }
    out += "</";
    out += element.name();
    out += ">\n";
}

// Kept content nested deeper than this is written without indentation.
constexpr int kMaxIndentedLevels = 64;

// Whether the node holds elements more than `levels` levels below it; walks without recursion and
// stops at the first one found.
bool nestedDeeperThan(const pugi::xml_node& top, int levels) {
    int depth = 0;
    pugi::xml_node node = top.first_child();
    if (node) {
        depth = 1;
    }
    while (node) {
        if (depth > levels) {
            return true;
        }
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (node && node != top && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (!node || node == top) {
            break;
        }
        node = node.next_sibling();
    }
    return false;
}

} // namespace

std::string SerializeDocument(const pugi::xml_document& document) {
    std::string out;
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() == pugi::node_declaration) {
            out += "<?xml";
            appendAttributes(out, node);
            out += "?>\n";
        } else if (node.type() == pugi::node_element) {
            appendElement(out, node, 0);
        } else if (node.type() == pugi::node_pi) {
            out += node.value();
        }
    }
    return out;
}

std::string NodeText(const pugi::xml_node& node, int depth) {
    // Indentation grows with the nesting: a hostile file's deep nesting would make it quadratic.
    const bool indented = !nestedDeeperThan(node, kMaxIndentedLevels);
    StringWriter writer;
    node.print(writer, "  ",
               (indented ? pugi::format_indent : pugi::format_raw) | pugi::format_no_empty_element_tags,
               pugi::encoding_utf8, static_cast<unsigned>(depth));
    std::string& text = writer.text;
    if (indented && node.type() != pugi::node_pcdata && node.type() != pugi::node_cdata) {
        return std::move(text);
    }
    // The printer puts neither indentation nor a line break around a text, a CDATA section or
    // anything printed raw.
    std::size_t begin = 0;
    std::size_t end = text.size();
    if (node.type() == pugi::node_pcdata) {
        constexpr const char* kBlanks = " \t\r\n";
        begin = text.find_first_not_of(kBlanks);
        end = begin == std::string::npos ? begin : text.find_last_not_of(kBlanks) + 1;
        if (begin == std::string::npos) {
            return {};
        }
    }
    std::string out(static_cast<std::size_t>(depth) * 2, ' ');
    out.append(text, begin, end - begin);
    out += '\n';
    return out;
}

} // namespace velto::xml
