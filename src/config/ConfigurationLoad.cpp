/*
 * Reads an XML configuration file into the members of TRestServerConfiguration. LoadConfiguration
 * sets the state of the load, finds the root element and walks its children: server settings go to
 * LoadConnectionSettings, while each database entry is built by LoadDbConnectionEntry and then
 * added to FDbSettings. A missing required attribute or a bad ID ends the load with an exception,
 * but an unknown client mode is corrected and noted in the report that the caller gets back.
 */
#include "ConfigurationData.h"

#include "Errors.h"
#include "ValueLocation.h"
#include "ValueReaders.h"
#include "XmlDocument.h"

#include <filesystem>

namespace velto {

namespace {

constexpr const char* kRootName = "RestServerConfiguration";

// The root among the top-level nodes; a namespace prefix before the name is allowed.
pugi::xml_node findRoot(const pugi::xml_document& document) {
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() != pugi::node_element)
            continue;
        std::string_view name = node.name();
        // Only the part up to the first colon is dropped, so "a:RestServerConfiguration" matches
        // as well as the bare name. The comparison after it is case-sensitive, unlike the one for
        // the root's children.
        if (const auto colon = name.find(':'); colon != std::string_view::npos)
            name.remove_prefix(colon + 1);
        if (name == kRootName)
            return node;
    }
    throw EXmlError(std::string("Node \"") + kRootName + "\" not found");
}

// A missing attribute is a null value, which does not convert to text.
std::string requiredAttribute(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        throw EVariantTypeCastError("Could not convert variant of type (Null) into type (String)");
    return attribute.value();
}

} // namespace

bool TRestServerConfiguration::LoadConfiguration(const std::string& ConfigFile) {
    return LoadConfiguration(ConfigFile, TLoadOptions{}).changed;
}

TLoadReport TRestServerConfiguration::LoadConfiguration(const std::string& ConfigFile,
                                                        const TLoadOptions& options) {
    TLoadReport report;
    FProtectedValues = options.protectedValues;
    // Unlike FProtectedValues, this flag outlasts the load: ConfigFileText refuses to save while
    // it is false.
    FProtectedValuesRead = options.protectedValues == TProtectedValues::Decode;
    // Points into a local object, so it has to be null again before this call ends; the Reset
    // destructor sees to that on exceptions too.
    FCorrections = &report.clientModeCorrections;
    // Nothing of this load stays behind in the members, whether it succeeds or not.
    struct Reset {
        TRestServerConfiguration& c;
        ~Reset() {
            c.FCorrections = nullptr;
            c.FProtectedValues = TProtectedValues::Decode;
        }
    } reset{*this};
    bool& changed = report.changed;
    FVersion = 1;
    std::error_code ec;
    // With an error code, a path that can't be examined counts as not existing and gives the same
    // exception as a directory.
    if (!std::filesystem::exists(ConfigFile, ec) || std::filesystem::is_directory(ConfigFile, ec))
        throw EArgumentException("File not found: \"" + ConfigFile + "\"");
    // Cleared only once the file is known to exist, so a wrong path keeps the earlier entries. A
    // failure further down leaves the table empty or partly filled.
    FDbSettings.Clear();

    // The nodes used below are mere handles into this document, which therefore has to live until
    // the loop is done.
    const TXmlDocumentPtr document = TConfigurationParser::LoadConfigFile(ConfigFile);
    const pugi::xml_node root = findRoot(*document);
    if (const pugi::xml_attribute version = root.attribute("Version"))
        FVersion = ReadIntegerOr(version.value(), 1);
    FServerConnectionSettings.SetVersion(FVersion);

    for (const pugi::xml_node& child : root.children()) {
        if (EqualsIgnoringAsciiCase(xml::ElementName(child), "ConnectionSettings")) {
            LoadConnectionSettings(child);
        } else if (EqualsIgnoringAsciiCase(xml::ElementName(child), "DbConnections")) {
            for (const pugi::xml_node& node : child.children()) {
                // Anything else under DbConnections is taken as an entry, whatever its element
                // name, and so needs the ID and name attributes.
                if (xml::IsBlankText(node))
                    continue;
                std::int32_t id = 0;
                std::unique_ptr<TDbConnectionSettings> entry =
                    LoadDbConnectionEntry(FVersion, node, changed, id);
                // A second entry with the same ID makes Add throw, which ends the load with the
                // earlier entries still in the table.
                FDbSettings.Add(id, std::move(entry));
            }
        }
    }
    return report;
}

void TRestServerConfiguration::LoadConnectionSettings(const pugi::xml_node& Node) {
    // The shared parser takes its part of the node first; the loop then picks out the elements
    // handled here. If one of these occurs twice, the last one wins.
    TConfigurationParser::LoadServerSettings(Node, FServerConnectionSettings, FProtectedValues);
    auto& s = FServerConnectionSettings;
    for (const pugi::xml_node& child : Node.children()) {
        const std::string_view name = xml::ElementName(child);
        if (name == "RootCertFile")
            s.SetRootCertFile(xml::ElementText(child));
        else if (name == "CertFile")
            s.SetCertFile(xml::ElementText(child));
        else if (name == "KeyFile")
            s.SetKeyFile(xml::ElementText(child));
        else if (name == "PortalUrl")
            s.SetPortalUrl(xml::ElementText(child));
        else if (name == "AuthMode")
            s.SetAuthMode(ReadIntegerOr(xml::ElementText(child), 0));
        else if (name == "ServiceName")
            s.SetServiceName(xml::ElementText(child));
    }
}

// Builds one entry without touching FDbSettings; the caller adds it under the ID returned through
// Id. Changed is only ever set to true here, so one flag can gather the corrections of all
// entries.
std::unique_ptr<TDbConnectionSettings>
TRestServerConfiguration::LoadDbConnectionEntry(std::int32_t Version, const pugi::xml_node& Node,
                                                bool& Changed, std::int32_t& Id) {
    const std::optional<std::int32_t> id = ReadInteger(requiredAttribute(Node, "ID"));
    Id = id.value_or(0);
    if (!id || *id < 0)
        throw EArgumentException("Invalid attribute \"ID\" for element \"DbConnectionSettings\"");
    auto entry = std::make_unique<TDbConnectionSettings>(Id, requiredAttribute(Node, "name"));
    entry->SetVersion(Version);
    try {
        TConfigurationParser::LoadDbConnSettings(Node, *entry, FProtectedValues);
    } catch (ELocatedValue& e) {
        e.SetEntryId(Id);
        throw;
    }
    for (const pugi::xml_node& child : Node.children()) {
        if (xml::ElementName(child) != "clientMode")
            continue;
        // Text that isn't a number falls back to 0 and so becomes etWebModule without counting as
        // a correction. A stored 7 also becomes etWebModule, but sets Changed and records the pair
        // of Id and 7.
        const std::int32_t stored = ReadIntegerOr(xml::ElementText(child), 0);
        switch (stored) {
        case 0:
            entry->SetClientMode(TClientMode::etWebModule);
            break;
        case 1:
            entry->SetClientMode(TClientMode::etWebPortal);
            break;
        default:
            // The file held a mode that doesn't exist; the corrected value needs saving.
            entry->SetClientMode(TClientMode::etWebModule);
            Changed = true;
            if (FCorrections != nullptr)
                FCorrections->push_back({Id, stored});
        }
    }
    return entry;
}

} // namespace velto
