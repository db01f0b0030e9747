/*
 * Turns the configuration held in memory into the text of an XML file and hands it to a save that
 * keeps a backup. ConfigFileText first runs the checks that can refuse a value, then builds a
 * document from the known fields, and last puts back the attributes and nodes that the model
 * doesn't know. That order matters: the unknown items are placed relative to known elements, so
 * those must exist by then. Refusals leave as exceptions before the file is opened for writing.
 */
#include "config/model/ConfigurationData.h"

#include "config/internal/ConfigurationParser.h"
#include "config/internal/XmlDocument.h"
#include "config/model/ConfigFields.h"
#include "config/xml/UnstorableValue.h"
#include "platform/Files.h"
#include "protection/ConfigProfile.h"
#include "protection/Errors.h"
#include "protection/KeyStore.h"

namespace velto {

namespace {

std::string entryWhat(std::string_view what, std::int32_t id) {
    return std::string(what) + " of the entry with ID=" + std::to_string(id);
}

// `what` names the value in the message: "the host", "the password of the entry with ID=4".
template <typename Field>
[[noreturn]] void failUnstorable(const Field& field, std::optional<std::int32_t> entryId,
                                 TUnstorableReason reason) {
    const std::string what = entryId ? entryWhat(field.what, *entryId) : std::string(field.what);
    if (reason == TUnstorableReason::CodePage) {
        // Only this reason looks up the code page; an error for the Xml reason leaves CodePage()
        // empty.
        const std::string codePage = InstalledKeys()->ansiCodePage;
        throw EUnstorableValue("Cannot save " + what + ": it contains characters that the code page " +
                                   codePage + " cannot store",
                               std::string(field.name), entryId, reason, codePage);
    }
    throw EUnstorableValue("Cannot save " + what + ": it contains characters that an XML file cannot hold",
                           std::string(field.name), entryId, reason);
}

// The file could not be read back: XML has no way to hold control characters or broken UTF-8.
template <typename Field>
void checkWritable(std::string_view text, const Field& field, std::optional<std::int32_t> entryId) {
    if (!xml::HoldsOnlyXmlCharacters(text)) {
        failUnstorable(field, entryId, TUnstorableReason::Xml);
    }
}

// Looks at fields of kind Text only. Protected values don't reach the file as they are, so
// CheckProtectedValuesStorable tests them by another rule.
void checkClearValuesWritable(const TRestServerConnectionSettings& s, const TDbSettingsTable& entries) {
    for (const TServerField& field : ServerFields()) {
        if (field.kind == TFieldKind::Text) {
            checkWritable(std::get<std::string>(field.get(s)), field, std::nullopt);
        }
    }
    entries.ForEach([](std::int32_t id, const TDbConnectionSettings& entry) {
        for (const TEntryField& field : EntryFields()) {
            if (field.kind == TFieldKind::Text) {
                checkWritable(std::get<std::string>(field.get(entry)), field, id);
            }
        }
    });
}

// The last item put back after each anchor: items with the same anchor keep their order. An item
// goes after it, else after the known one it followed (before the first known one for an empty
// anchor), else after all the known ones.
template <typename Item> struct AnchorCursor {
    // The views point into the `after` strings of the kept items, so a cursor must not outlive the
    // list it is used with.
    std::vector<std::pair<std::string_view, Item>> last;

    // An anchor not seen yet gives a default Item, a null pugi handle that tests false and sends
    // the caller on to the known items.
    Item Find(std::string_view anchor) const {
        for (const auto& [a, item] : last) {
            if (a == anchor) {
                return item;
            }
        }
        return Item();
    }
    // Replacing the item keeps the order of a shared anchor: with A and B both after "host", A
    // goes after host and B after A. If the anchor kept pointing at host, the result would be
    // host, B, A.
    void Set(std::string_view anchor, Item item) {
        for (auto& [a, i] : last) {
            if (a == anchor) {
                i = item;
                return;
            }
        }
        last.emplace_back(anchor, item);
    }
};

// The known attribute or element named `anchor` (for an empty one: the first known one).
pugi::xml_attribute knownAttribute(const pugi::xml_node& element, std::string_view anchor) {
    return anchor.empty() ? element.first_attribute() : element.attribute(std::string(anchor).c_str());
}

// Only elements match, so the processing instructions that restoreUnknown has already inserted,
// and the XML declaration, can't be mistaken for an anchor. Without a match the handle returned is
// null.
pugi::xml_node knownChild(const pugi::xml_node& parent, std::string_view anchor) {
    for (const pugi::xml_node& child : parent.children()) {
        if (child.type() == pugi::node_element && (anchor.empty() || anchor == child.name())) {
            return child;
        }
    }
    return {};
}

// The element is a pugi handle: passing it by value still changes the document's own node. With ID
// and name written and x kept after ID, the result is ID, x, name.
void restoreAttributes(pugi::xml_node element, const std::vector<TUnknownAttribute>& kept) {
    AnchorCursor<pugi::xml_attribute> cursor;
    for (const TUnknownAttribute& a : kept) {
        pugi::xml_attribute placed;
        if (const pugi::xml_attribute previous = cursor.Find(a.after)) {
            placed = element.insert_attribute_after(a.name.c_str(), previous);
        } else if (const pugi::xml_attribute known = knownAttribute(element, a.after)) {
            placed = a.after.empty() ? element.insert_attribute_before(a.name.c_str(), known)
                                     : element.insert_attribute_after(a.name.c_str(), known);
        } else {
            placed = element.append_attribute(a.name.c_str());
        }
        placed.set_value(a.value.c_str());
        cursor.Set(a.after, placed);
    }
}

// Puts back what the file held beyond the model into an element that the save has filled. The
// nodes go in as processing instructions holding their file form (see SerializeDocument).
void restoreUnknown(pugi::xml_node element, const TUnknownContent& content) {
    restoreAttributes(element, content.attributes);
    for (const auto& [name, attributes] : content.valueAttributes) {
        // Attributes kept for a value element that this save didn't write have no place to go and
        // are passed over.
        if (const pugi::xml_node child = knownChild(element, name)) {
            restoreAttributes(child, attributes);
        }
    }
    AnchorCursor<pugi::xml_node> cursor;
    for (const TUnknownNode& n : content.nodes) {
        pugi::xml_node placed;
        if (const pugi::xml_node previous = cursor.Find(n.after)) {
            placed = element.insert_child_after(pugi::node_pi, previous);
        } else if (const pugi::xml_node known = knownChild(element, n.after)) {
            placed = n.after.empty() ? element.insert_child_before(pugi::node_pi, known)
                                     : element.insert_child_after(pugi::node_pi, known);
        } else {
            placed = element.append_child(pugi::node_pi);
        }
        placed.set_value(n.text.c_str());
        cursor.Set(n.after, placed);
    }
}

} // namespace

// Encryption would silently turn such characters into "?"; refuse before anything is written.
void TRestServerConfiguration::CheckProtectedValuesStorable() const {
    // Server fields are tested before the entries, and the first value that doesn't fit ends the
    // check by throwing, so one error names one field.
    for (const TServerField& field : ServerFields()) {
        if (IsProtected(field.kind) &&
            !IsRepresentableInAnsiCodePage(std::get<std::string>(field.get(FServerConnectionSettings)))) {
            failUnstorable(field, std::nullopt, TUnstorableReason::CodePage);
        }
    }
    FDbSettings.ForEach([](std::int32_t id, const TDbConnectionSettings& entry) {
        for (const TEntryField& field : EntryFields()) {
            if (IsProtected(field.kind) &&
                !IsRepresentableInAnsiCodePage(std::get<std::string>(field.get(entry)))) {
                failUnstorable(field, id, TUnstorableReason::CodePage);
            }
        }
    });
}

bool TRestServerConfiguration::SaveConfig(const std::string& ConfigFile) {
    SaveConfigFile(ConfigFile);
    // True means only that nothing was thrown; the TSaveResult isn't passed on.
    return true;
}

TSaveResult TRestServerConfiguration::SaveConfigFile(const std::string& ConfigFile) {
    return SaveConfigFile(ConfigFile, TSaveOptions{});
}

TSaveResult TRestServerConfiguration::SaveConfigFile(const std::string& ConfigFile,
                                                     const TSaveOptions& options) {
    // The text is an argument, so it is complete before SaveFileWithBackup is entered; an
    // exception from ConfigFileText means that the save never starts.
    return SaveFileWithBackup(platform::PathFromUtf8(ConfigFile), ConfigFileText(), options);
}

// Not a mere getter: it may raise FVersion, and the new number stays in the object even if the
// save fails later.
std::string TRestServerConfiguration::ConfigFileText() {
    // Saving now would write every protected value empty.
    if (!FProtectedValuesRead) {
        throw EKeyFileError(TKeyFileProblem{TKeyFileProblemCode::ValuesNotRead});
    }
    CheckProtectedValuesStorable();
    checkClearValuesWritable(FServerConnectionSettings, FDbSettings);

    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";

    // Protected values are written by EncryptConfigValue, while DecodeConfigValue takes the legacy
    // decoder below 3. A file loaded as version 2 must therefore be marked 3, or the next load
    // would decode its values the wrong way. A higher number is kept.
    if (FVersion < 3) {
        FVersion = 3;
    }
    pugi::xml_node root = document.append_child("RestServerConfiguration");
    root.append_attribute("Version") = std::to_string(FVersion).c_str();
    const pugi::xml_node settings = root.append_child("ConnectionSettings");
    TConfigurationParser::SaveServerSettings(FServerConnectionSettings, settings);
    pugi::xml_node connections = root.append_child("DbConnections");
    FDbSettings.ForEach([&](std::int32_t id, const TDbConnectionSettings& entry) {
        pugi::xml_node node = connections.append_child("DbConnectionSettings");
        // ID and name are set before restoreUnknown runs, as kept attributes may be anchored to
        // them.
        node.append_attribute("ID") = std::to_string(id).c_str();
        node.append_attribute("name") = entry.Name().c_str();
        TConfigurationParser::SaveDbConnSettings(entry, node);
        if (entry.UnknownContent()) {
            restoreUnknown(node, *entry.UnknownContent());
        }
    });
    restoreUnknown(settings, FUnknownContent.connectionSettings);
    restoreUnknown(connections, FUnknownContent.dbConnections);
    restoreUnknown(root, FUnknownContent.root);
    // At this level the only known element is the root. A node with an empty anchor, such as a
    // comment that stood ahead of the root, goes right before it and so stays behind the
    // declaration, which has to come first in an XML file.
    restoreUnknown(document, FUnknownContent.document);

    return xml::SerializeDocument(document);
}

} // namespace velto
