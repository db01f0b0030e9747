#pragma once

#ifndef VELTO_CONFIG_INTERNALS
#error "An internal header of the config layer: other layers include its public headers only"
#endif

#include "config/internal/XmlDocument.h"
#include "config/model/ConfigFields.h"
#include "config/xml/StoredValues.h"

#include <memory>
#include <string>
#include <string_view>

namespace velto {

class TRestServerConnectionSettings;
class TDbConnectionSettings;

struct TXmlDocumentDeleter {
    void operator()(TXmlDocument* document) const noexcept;
};
using TXmlDocumentPtr = std::unique_ptr<TXmlDocument, TXmlDocumentDeleter>;

// Reads and writes the value elements of the connection settings and of an entry, as the table
// of fields (ConfigFields.h) describes them.
class TConfigurationParser {
public:
    TConfigurationParser() = delete;

    // Opens and parses the file. Throws Exception when it cannot be opened, EXmlError when
    // it is not well-formed or names an encoding that can't be converted.
    static TXmlDocumentPtr LoadConfigFile(const std::string& ConfigFile);
    // Reads the counted fields of a "ConnectionSettings" element: its first elements that name
    // one, as many as there are such fields. A protected value that can't be read throws a
    // TLocatedValueError (ValueLocation.h) naming the field.
    static void LoadServerSettings(const pugi::xml_node& ConfigRootNode,
                                   TRestServerConnectionSettings& Settings,
                                   TProtectedValues protectedValues = TProtectedValues::Decode);
    // Writes every field, in the table's order.
    static void SaveServerSettings(const TRestServerConnectionSettings& ServerSettings,
                                   const pugi::xml_node& ConfigNode);
    // The counted fields of an entry element, as LoadServerSettings; the caller adds the entry's
    // ID to an error.
    static void LoadDbConnSettings(const pugi::xml_node& ConfigRootNode, TDbConnectionSettings& Settings,
                                   TProtectedValues protectedValues = TProtectedValues::Decode);
    // Writes every field that is an element, in the table's order.
    static void SaveDbConnSettings(const TDbConnectionSettings& DbSettings, const pugi::xml_node& ConfigNode);
    // The value of a field's element: its text read for the kind, a protected value decoded
    // unless protectedValues is Skip. `field` names it in the error of a value that can't be read.
    static TFieldValue ReadElement(const pugi::xml_node& Element, TFieldKind Kind, std::int32_t Fallback,
                                   std::int32_t Version, TProtectedValues protectedValues,
                                   std::string_view field);
};

class TXmlElementConvertor {
public:
    TXmlElementConvertor() = delete;

    // Appends ElementName after the existing children of XmlNode, holding ElementText.
    static void CreateChildElementAndText(const pugi::xml_node& XmlNode, std::string_view ElementName,
                                          std::string_view ElementText);
};

} // namespace velto
