/*
 * Turns the configuration in memory into XML text and passes it to SaveFileWithBackup.
 * ConfigFileText does the main work: it first refuses a configuration whose protected values were
 * not read or whose values can't be stored, and only then builds the document, server settings
 * before database entries. All refusals are exceptions raised before the file is touched, so a
 * rejected save leaves the earlier file as it was.
 */
#include "config/ConfigurationData.h"

#include "config/internal/XmlDocument.h"
#include "protection/ConfigProfile.h"
#include "protection/Errors.h"
#include "protection/KeyStore.h"

namespace velto {

namespace {

[[noreturn]] void failUnstorable(const std::string& what) {
    throw EEncodingError("Cannot save " + what + ": it contains characters that the code page " +
                         InstalledKeys()->ansiCodePage + " cannot store");
}

// The file could not be read back: XML has no way to hold control characters or broken UTF-8.
void checkWritable(std::string_view text, const std::string& what) {
    if (!xml::HoldsOnlyXmlCharacters(text)) {
        throw EEncodingError("Cannot save " + what + ": it contains characters that an XML file cannot hold");
    }
}

// Covers the text that is written in the clear. User names and passwords are left to
// CheckProtectedValuesStorable, which tests them against the code page instead.
void checkClearValuesWritable(const TRestServerConnectionSettings& s, const TDbSettingsTable& entries) {
    checkWritable(s.Host(), "the host");
    checkWritable(s.SysLogFile(), "the system log file");
    checkWritable(s.RootCertFile(), "the root certificate file");
    checkWritable(s.CertFile(), "the certificate file");
    checkWritable(s.KeyFile(), "the key file");
    checkWritable(s.PortalUrl(), "the portal URL");
    checkWritable(s.ServiceName(), "the service name");
    entries.ForEach([](std::int32_t id, const TDbConnectionSettings& entry) {
        checkWritable(entry.Name(), "the name of the entry with ID=" + std::to_string(id));
    });
}

} // namespace

// Encryption would silently turn such characters into "?"; refuse before anything is written.
void TRestServerConfiguration::CheckProtectedValuesStorable() const {
    // The first value that doesn't fit throws, so the message names one value even when several
    // are affected.
    if (!IsRepresentableInAnsiCodePage(FServerConnectionSettings.SSLKeyPassword())) {
        failUnstorable("the SSL key password");
    }
    FDbSettings.ForEach([](std::int32_t id, const TDbConnectionSettings& entry) {
        if (!IsRepresentableInAnsiCodePage(entry.UserName())) {
            failUnstorable("the user name of the entry with ID=" + std::to_string(id));
        }
        if (!IsRepresentableInAnsiCodePage(entry.Password())) {
            failUnstorable("the password of the entry with ID=" + std::to_string(id));
        }
    });
}

// The result is never false: failure arrives as an exception, and a file that already held the
// same content also counts as success.
bool TRestServerConfiguration::SaveConfig(const std::string& ConfigFile) {
    SaveConfigFile(ConfigFile);
    return true;
}

TSaveResult TRestServerConfiguration::SaveConfigFile(const std::string& ConfigFile) {
    return SaveConfigFile(ConfigFile, TSaveOptions{});
}

TSaveResult TRestServerConfiguration::SaveConfigFile(const std::string& ConfigFile,
                                                     const TSaveOptions& options) {
    // The text is complete before SaveFileWithBackup starts, so an exception from ConfigFileText
    // leaves both the file and its backup alone.
    return SaveFileWithBackup(ConfigFile, ConfigFileText(), options);
}

// Not const, because building the text can raise FVersion, and the raised number stays in the
// object afterwards.
std::string TRestServerConfiguration::ConfigFileText() {
    // Saving now would write every protected value empty.
    if (!FProtectedValuesRead) {
        throw EKeyFileError("The protected values of this configuration were not read, so it can't be saved");
    }
    CheckProtectedValuesStorable();
    checkClearValuesWritable(FServerConnectionSettings, FDbSettings);

    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";

    // Has to come before the Version attribute is written. A configuration loaded as version 1 is
    // written as 3, while a 5 stays 5.
    if (FVersion < 3) {
        FVersion = 3;
    }
    pugi::xml_node root = document.append_child("RestServerConfiguration");
    // pugixml copies the characters, so the temporary string may end with this statement; the same
    // holds for the attributes below.
    root.append_attribute("Version") = std::to_string(FVersion).c_str();
    SaveConnectionSettings(root.append_child("ConnectionSettings"));
    pugi::xml_node connections = root.append_child("DbConnections");
    // Entries come out in the table's slot order, which need not be ascending by ID.
    FDbSettings.ForEach([&](std::int32_t id, const TDbConnectionSettings& entry) {
        pugi::xml_node node = connections.append_child("DbConnectionSettings");
        node.append_attribute("ID") = std::to_string(id).c_str();
        node.append_attribute("name") = entry.Name().c_str();
        SaveDbConnectionEntry(node, entry);
        // The loader reads 0 as etWebModule and 1 as etWebPortal, so the enumerators' numeric
        // values are part of the file format.
        AddTextElement(node, "clientMode", std::to_string(static_cast<int>(entry.ClientMode())));
    });

    return xml::SerializeDocument(document);
}

// The element names have to match those in LoadConnectionSettings letter for letter, since that
// comparison is case-sensitive; a renamed element would be ignored on the next load.
void TRestServerConfiguration::SaveConnectionSettings(const pugi::xml_node& Node) const {
    const auto& s = FServerConnectionSettings;
    TConfigurationParser::SaveServerSettings(s, Node);
    AddTextElement(Node, "RootCertFile", s.RootCertFile());
    AddTextElement(Node, "CertFile", s.CertFile());
    AddTextElement(Node, "KeyFile", s.KeyFile());
    AddTextElement(Node, "PortalUrl", s.PortalUrl());
    AddTextElement(Node, "AuthMode", std::to_string(s.AuthMode()));
    AddTextElement(Node, "ServiceName", s.ServiceName());
}

// Writes only what the shared parser handles. The caller appends clientMode afterwards, so that
// element follows the parser's.
void TRestServerConfiguration::SaveDbConnectionEntry(const pugi::xml_node& Node,
                                                     const TDbConnectionSettings& Entry) const {
    TConfigurationParser::SaveDbConnSettings(Entry, Node);
}

// A pugixml node is a handle, so a child can be added through a const reference without changing
// the handle itself.
void TRestServerConfiguration::AddTextElement(const pugi::xml_node& Node, std::string_view Name,
                                              std::string_view Text) {
    TXmlElementConvertor::CreateChildElementAndText(Node, Name, Text);
}

} // namespace velto
