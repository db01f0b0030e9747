#include "config/model/ConfigurationData.h"

#include "config/internal/ConfigurationParser.h"
#include "config/internal/ValueReaders.h"
#include "config/internal/XmlDocument.h"
#include "config/model/ConfigFields.h"
#include "config/model/ValueLocation.h"
#include "config/xml/LoadFault.h"
#include "platform/Files.h"
#include "protection/Errors.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <unordered_map>

namespace velto {

namespace {

constexpr const char* kRootName = "RestServerConfiguration";

// The root among the top-level nodes; a namespace prefix before the name is allowed.
pugi::xml_node findRoot(const pugi::xml_document& document) {
    for (const pugi::xml_node& node : document.children()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        std::string_view name = node.name();
        if (const auto colon = name.find(':'); colon != std::string_view::npos) {
            name.remove_prefix(colon + 1);
        }
        if (name == kRootName) {
            return node;
        }
    }
    throw TLoadFaultError<EXmlError>(std::string("Node \"") + kRootName + "\" not found",
                                     FaultAt(TLoadFaultCode::RootNotFound, kRootName));
}

// A missing attribute is a null value, which does not convert to text.
std::string requiredAttribute(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
        throw EVariantTypeCastError("Could not convert variant of type (Null) into type (String)");
    }
    return attribute.value();
}

// Keeps what one element of the file holds beyond the model in a TUnknownContent, each node with
// the known element it followed, so that the save can put it back there.
class UnknownKeeper {
public:
    // depth: of the element's children in the file, for their indentation.
    UnknownKeeper(TUnknownContent& content, int depth) : FContent(content), FDepth(depth) {}

    // The attributes of the element other than the known ones. An element read twice (a second
    // "ConnectionSettings") gives one attribute once, with its last value.
    void Attributes(const pugi::xml_node& element, std::initializer_list<std::string_view> known) {
        std::optional<AttributeMerge> merge; // made for the first unknown one: most elements have none
        std::string_view after;
        // Walked by hand: the range's set-up costs more than the two attributes of an entry.
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
             attribute = attribute.next_attribute()) {
            const std::string_view name = attribute.name();
            if (std::find(known.begin(), known.end(), name) != known.end()) {
                after = name;
                continue;
            }
            if (!merge) {
                merge.emplace(FContent.attributes);
            }
            merge->Keep(attribute, after);
        }
    }

    // Attributes, for an element that carries each of `required` (the reader has made sure): only
    // one with more attributes than those has unknown ones, which spares most entries the names.
    void AttributesBeyond(const pugi::xml_node& element, std::initializer_list<std::string_view> required) {
        pugi::xml_attribute attribute = element.first_attribute();
        for (std::size_t i = 0; i < required.size() && attribute; ++i) {
            attribute = attribute.next_attribute();
        }
        if (attribute) {
            Attributes(element, required);
        }
    }

    // A known child that keeps its own unknown content; the unknown ones after it follow it.
    void After(std::string_view name) { FAfter = name; }

    // A known value element: its attributes are kept here, the unknown children after it follow it.
    void Known(const pugi::xml_node& child, std::string_view name) {
        FAfter = name;
        if (child.first_attribute()) {
            keepValueAttributes(child, name);
        }
    }

    // A child the reader has no use for, with all it holds. Blanks between elements mean nothing.
    void Unknown(const pugi::xml_node& child) {
        if (xml::IsBlankText(child)) {
            return;
        }
        FContent.nodes.push_back({std::string(FAfter), xml::NodeText(child, FDepth)});
    }

private:
    // Adds the attributes of one element to those kept from elements of the same name before it.
    // An element holds each name once (the check of the file refuses repeats), so names are only
    // looked up among the earlier ones, through an index: a hostile file may repeat an element
    // with many thousands of attributes.
    class AttributeMerge {
    public:
        explicit AttributeMerge(std::vector<TUnknownAttribute>& kept) : FKept(kept), FEarlier(kept.size()) {
            for (std::size_t i = 0; i < FEarlier; ++i) {
                FIndex.emplace(FKept[i].name, i);
            }
        }

        void Keep(const pugi::xml_attribute& attribute, std::string_view after) {
            if (FEarlier > 0) {
                if (const auto it = FIndex.find(std::string(attribute.name())); it != FIndex.end()) {
                    FKept[it->second].value = attribute.value();
                    return;
                }
            }
            FKept.push_back({attribute.name(), attribute.value(), std::string(after)});
        }

    private:
        std::vector<TUnknownAttribute>& FKept;
        std::size_t FEarlier;
        std::unordered_map<std::string, std::size_t> FIndex; // FKept's first FEarlier names
    };

    void keepValueAttributes(const pugi::xml_node& child, std::string_view name) {
        auto& byElement = FContent.valueAttributes;
        auto it =
            std::find_if(byElement.begin(), byElement.end(), [&](const auto& e) { return e.first == name; });
        if (it == byElement.end()) {
            it = byElement.insert(byElement.end(), {std::string(name), {}});
        }
        AttributeMerge merge(it->second);
        for (const pugi::xml_attribute& attribute : child.attributes()) {
            merge.Keep(attribute, {});
        }
    }

    TUnknownContent& FContent;
    int FDepth;
    std::string_view FAfter; // into the document, which outlives the keeper
};

// The field of the table whose element has the name; null for attributes and unknown elements.
// The names are copied out of the table once: they are looked up for every child of every entry.
template <typename Field> class ElementIndex {
public:
    explicit ElementIndex(std::span<const Field> fields) {
        for (const Field& field : fields) {
            if (field.set != nullptr) {
                FNames.push_back({field.element, &field});
            }
        }
    }

    // Length and first letter tell the names apart before any comparison of the whole.
    const Field* Find(std::string_view name) const {
        if (name.empty()) {
            return nullptr;
        }
        for (const auto& [n, field] : FNames) {
            if (n.size() == name.size() && n[0] == name[0] && n == name) {
                return field;
            }
        }
        return nullptr;
    }

private:
    std::vector<std::pair<std::string_view, const Field*>> FNames;
};

const TServerField* settingsField(std::string_view name) {
    static const ElementIndex<TServerField> index(ServerFields());
    return index.Find(name);
}

const TEntryField* entryField(std::string_view name) {
    static const ElementIndex<TEntryField> index(EntryFields());
    return index.Find(name);
}

} // namespace

bool TRestServerConfiguration::LoadConfiguration(const std::string& ConfigFile) {
    return LoadConfiguration(ConfigFile, TLoadOptions{}).changed;
}

TLoadReport TRestServerConfiguration::LoadConfiguration(const std::string& ConfigFile,
                                                        const TLoadOptions& options) {
    TLoadReport report;
    FProtectedValues = options.protectedValues;
    FProtectedValuesRead = options.protectedValues == TProtectedValues::Decode;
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
    const std::filesystem::path file = platform::PathFromUtf8(ConfigFile);
    if (!std::filesystem::exists(file, ec) || std::filesystem::is_directory(file, ec)) {
        throw TLoadFaultError<EArgumentException>("File not found: \"" + ConfigFile + "\"",
                                                  FileFault(TLoadFaultCode::FileNotFound, ConfigFile));
    }
    FDbSettings.Clear();

    FUnknownContent = {};

    const TXmlDocumentPtr document = TConfigurationParser::LoadConfigFile(ConfigFile);
    const pugi::xml_node root = findRoot(*document);
    if (const pugi::xml_attribute version = root.attribute("Version")) {
        FVersion = ReadIntegerOr(version.value(), 1);
    }
    FServerConnectionSettings.SetVersion(FVersion);

    UnknownKeeper aroundRoot(FUnknownContent.document, 0);
    for (const pugi::xml_node& node : document->children()) {
        if (node == root) {
            aroundRoot.After(kRootName);
        } else {
            aroundRoot.Unknown(node);
        }
    }
    UnknownKeeper inRoot(FUnknownContent.root, 1);
    inRoot.Attributes(root, {"Version"});
    UnknownKeeper onConnections(FUnknownContent.dbConnections, 2);
    for (const pugi::xml_node& child : root.children()) {
        if (EqualsIgnoringAsciiCase(xml::ElementName(child), "ConnectionSettings")) {
            inRoot.After("ConnectionSettings");
            LoadConnectionSettings(child);
        } else if (EqualsIgnoringAsciiCase(xml::ElementName(child), "DbConnections")) {
            inRoot.After("DbConnections");
            onConnections.Attributes(child, {});
            for (const pugi::xml_node& node : child.children()) {
                if (xml::IsBlankText(node)) {
                    continue;
                }
                std::int32_t id = 0;
                std::unique_ptr<TDbConnectionSettings> entry =
                    LoadDbConnectionEntry(FVersion, node, changed, id);
                FDbSettings.Add(id, std::move(entry));
            }
        } else {
            inRoot.Unknown(child);
        }
    }
    return report;
}

void TRestServerConfiguration::LoadConnectionSettings(const pugi::xml_node& Node) {
    TConfigurationParser::LoadServerSettings(Node, FServerConnectionSettings, FProtectedValues);
    auto& s = FServerConnectionSettings;
    UnknownKeeper unknown(FUnknownContent.connectionSettings, 2);
    unknown.Attributes(Node, {});
    for (const pugi::xml_node& child : Node.children()) {
        const std::string_view name = xml::ElementName(child);
        const TServerField* field = settingsField(name);
        if (field == nullptr) {
            unknown.Unknown(child);
            continue;
        }
        unknown.Known(child, name);
        // The counted fields were read above.
        if (field->read == TFieldRead::Last) {
            field->set(s, TConfigurationParser::ReadElement(child, field->kind, field->fallback, s.Version(),
                                                            FProtectedValues, field->name));
        }
    }
}

std::unique_ptr<TDbConnectionSettings>
TRestServerConfiguration::LoadDbConnectionEntry(std::int32_t Version, const pugi::xml_node& Node,
                                                bool& Changed, std::int32_t& Id) {
    const std::optional<std::int32_t> id = ReadInteger(requiredAttribute(Node, "ID"));
    Id = id.value_or(0);
    if (!id || *id < 0) {
        throw TLoadFaultError<EArgumentException>(
            "Invalid attribute \"ID\" for element \"DbConnectionSettings\"",
            FaultAt(TLoadFaultCode::InvalidEntryId, "DbConnectionSettings", "ID"));
    }
    auto entry = std::make_unique<TDbConnectionSettings>(Id, requiredAttribute(Node, "name"));
    entry->SetVersion(Version);
    try {
        TConfigurationParser::LoadDbConnSettings(Node, *entry, FProtectedValues);
    } catch (ELocatedValue& e) {
        e.SetEntryId(Id);
        throw;
    }
    TUnknownContent unknownContent; // allocates nothing while it stays empty, as it does for most entries
    UnknownKeeper unknown(unknownContent, 3);
    unknown.AttributesBeyond(Node, {"ID", "name"});
    for (const pugi::xml_node& child : Node.children()) {
        const std::string_view name = xml::ElementName(child);
        const TEntryField* field = entryField(name);
        if (field == nullptr) {
            unknown.Unknown(child);
            continue;
        }
        unknown.Known(child, name);
        if (field->read != TFieldRead::Last) {
            continue;
        }
        if (field->kind != TFieldKind::ClientMode) {
            try {
                field->set(*entry, TConfigurationParser::ReadElement(child, field->kind, field->fallback,
                                                                     Version, FProtectedValues, field->name));
            } catch (ELocatedValue& e) {
                e.SetEntryId(Id);
                throw;
            }
            continue;
        }
        const std::int32_t stored = ReadIntegerOr(xml::ElementText(child), field->fallback);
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
            if (FCorrections != nullptr) {
                FCorrections->push_back({Id, stored});
            }
        }
    }
    if (!unknownContent.Empty()) {
        entry->SetUnknownContent(std::make_shared<const TUnknownContent>(std::move(unknownContent)));
    }
    return entry;
}

} // namespace velto
