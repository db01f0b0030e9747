/*
 * Reads a configuration file into an XML document and carries the server and database values
 * between its elements and the settings objects. A load starts with LoadConfigFile; nodes of the
 * resulting document then go to the two Load methods, which ask the settings object for the
 * version that selects the decoder, so it must be set beforehand. The Save methods append one
 * element per value and write protected values in the encrypted form alone, which suits files of
 * version 3 and up.
 */
#include "config/xml/WebModuleConfigBase.h"

#include "config/files/SafeFile.h"
#include "config/internal/ValueReaders.h"
#include "config/internal/XmlDocument.h"
#include "config/model/ValueLocation.h"
#include "config/xml/XmlParseError.h"
#include "protection/ConfigProfile.h"
#include "protection/EncryptTools.h"
#include "protection/Errors.h"

#include "platform/Files.h"

#include <algorithm>
#include <typeinfo>

namespace velto {

void TXmlDocumentDeleter::operator()(TXmlDocument* document) const noexcept {
    delete document;
}

std::string DecodeConfigValue(std::int32_t Version, std::string_view StoredText) {
    if (Version >= 3) {
        return DecryptConfigValue(StoredText);
    }
    return TEncryptTools::DecodeString(StoredText, false);
}

namespace {

// DecodeConfigValue, with the place of a value that can't be read added to the error.
std::string decodeAt(std::int32_t version, std::string_view stored, TValueLocation where) {
    try {
        return DecodeConfigValue(version, stored);
    } catch (const EEncodingError& e) {
        // From version 3 on an encoding error gains the place of the value; for older files it
        // goes on as it came.
        if (version >= 3) {
            throw TLocatedValueError<EEncodingError>(where, e, false);
        }
        throw;
    } catch (const Exception& e) {
        // The legacy decoder's own failure is a plain Exception; a missing key file is not.
        if (version < 3 && typeid(e) == typeid(Exception)) {
            throw TLocatedValueError<Exception>(where, e, true);
        }
        // A bare throw passes on the original object, so an error of a derived type, such as one
        // about the key file, can still be caught as that type further up.
        throw;
    }
}

// The message says in Bulgarian that the configuration file can't be opened, with a carriage
// return between the path and the error's text.
[[noreturn]] void failToOpen(const std::string& ConfigFile, platform::TError error) {
    throw Exception("Не може да се отвори конфигурационния файл \"" + ConfigFile + "\":\r" +
                    platform::ErrorText(error));
}

std::string readWholeFile(const std::string& ConfigFile) {
    // Any kind of file, a named pipe read without waiting, so that it cannot hang the editor.
    platform::TWholeFile file = platform::ReadWholeFile(platform::PathFromUtf8(ConfigFile));
    if (file.status != platform::TReadStatus::Read) {
        failToOpen(ConfigFile, file.error);
    }
    // The move is needed: a member of a local object would otherwise be copied on return.
    return std::move(file.bytes);
}

} // namespace

TXmlDocumentPtr TConfigurationParser::LoadConfigFile(const std::string& ConfigFile) {
    std::string bytes = readWholeFile(ConfigFile);
    TXmlDocumentPtr document(new TXmlDocument);
    try {
        // The bytes are given away here, which is why the handler below can't use them to find the
        // position.
        xml::ParseDocument(*document, std::move(bytes));
    } catch (EXmlParseError& e) {
        // The bytes may be converted by now, and the parser has written into them; read them
        // again to say where.
        if (e.OffsetInFile()) {
            try {
                // A negative offset becomes 0 before the cast; as an unsigned number, -1 would be
                // huge and PositionInText would take it for the end of the text. If this second
                // read fails, the empty handler drops that error and the parse error goes out
                // without a position.
                e.SetPositionInFile(
                    PositionInText(readWholeFile(ConfigFile),
                                   static_cast<std::size_t>(std::max<std::ptrdiff_t>(e.Offset(), 0))));
            } catch (const Exception&) {
            }
        }
        // Rethrows the object that `e` refers to, so the position set above travels with it.
        throw;
    }
    return document;
}

void TConfigurationParser::LoadServerSettings(const pugi::xml_node& ConfigRootNode,
                                              TServerConnectionSettingsBase& Settings,
                                              TProtectedValues protectedValues) {
    // Taken once before the loop; a version set on Settings later has no effect on the decoding
    // here.
    const std::int32_t version = Settings.Version();
    int count = 0;
    for (const pugi::xml_node& child : ConfigRootNode.children()) {
        // Counts matches, not distinct names: the elements may come in any order, but a repeated
        // one sets its value again and uses up one of the eight.
        if (count == 8) {
            break;
        }
        const std::string_view name = xml::ElementName(child);
        if (name == "host") {
            Settings.SetHost(xml::ElementText(child));
        } else if (name == "commandPort") {
            Settings.SetCommandPort(ReadIntegerOr(xml::ElementText(child), 0));
        } else if (name == "filePort") {
            Settings.SetFilePort(ReadIntegerOr(xml::ElementText(child), 0));
        } else if (name == "PortNo") {
            // The port is given 8888 as its alternative, where the other numbers get 0.
            Settings.SetPort(ReadIntegerOr(xml::ElementText(child), 8888));
        } else if (name == "UseSSL") {
            Settings.SetUseSSL(ReadFlag(xml::ElementText(child)));
        } else if (name == "SSLKeyPassword") {
            std::string stored = xml::ElementText(child);
            // With Skip the stored text itself becomes the password value, so settings loaded that
            // way don't hold clear text.
            Settings.SetSSLKeyPassword(protectedValues == TProtectedValues::Decode
                                           ? decodeAt(version, stored, {std::nullopt, "sslKeyPassword"})
                                           : std::move(stored));
        } else if (name == "SysLogFile") {
            Settings.SetSysLogFile(xml::ElementText(child));
        } else if (name == "EventLogLevel") {
            Settings.SetEventLogLevel(ReadIntegerOr(xml::ElementText(child), 0));
        } else {
            // Skips the count as well, so elements of other names, however many, don't end the
            // loop early.
            continue;
        }
        ++count;
    }
}

// Appends without looking for elements already there, so the node must not hold these values yet;
// a second call would write each of them twice.
void TConfigurationParser::SaveServerSettings(const TServerConnectionSettingsBase& ServerSettings,
                                              const pugi::xml_node& ConfigNode) {
    using C = TXmlElementConvertor;
    C::CreateChildElementAndText(ConfigNode, "host", ServerSettings.Host());
    C::CreateChildElementAndText(ConfigNode, "PortNo", std::to_string(ServerSettings.Port()));
    // ReadFlag takes these back as numbers: "1" is true, "0" false.
    C::CreateChildElementAndText(ConfigNode, "UseSSL", ServerSettings.UseSSL() ? "1" : "0");
    C::CreateChildElementAndText(ConfigNode, "commandPort", std::to_string(ServerSettings.CommandPort()));
    C::CreateChildElementAndText(ConfigNode, "filePort", std::to_string(ServerSettings.FilePort()));
    C::CreateChildElementAndText(ConfigNode, "SSLKeyPassword",
                                 EncryptConfigValue(ServerSettings.SSLKeyPassword()));
    C::CreateChildElementAndText(ConfigNode, "SysLogFile", ServerSettings.SysLogFile());
    C::CreateChildElementAndText(ConfigNode, "EventLogLevel", std::to_string(ServerSettings.EventLogLevel()));
}

void TConfigurationParser::LoadDbConnSettings(const pugi::xml_node& ConfigRootNode,
                                              TDbConnectionSettingsBase& Settings,
                                              TProtectedValues protectedValues) {
    const std::int32_t version = Settings.Version();
    int count = 0;
    for (const pugi::xml_node& child : ConfigRootNode.children()) {
        // As with the server settings, three matches end the loop, repeated elements included.
        if (count == 3) {
            break;
        }
        const std::string_view name = xml::ElementName(child);
        if (name == "DatabaseID") {
            Settings.SetDatabaseID(ReadIntegerOr(xml::ElementText(child), 0));
        } else if (name == "username" || name == "password") {
            std::string stored = xml::ElementText(child);
            // The text is taken in both modes: a value element that holds more than text fails
            // the load either way.
            const bool user = name == "username";
            // The node's ID isn't read here, so the place given to decodeAt names the field but
            // leaves the entry empty.
            std::string value =
                protectedValues == TProtectedValues::Decode
                    ? decodeAt(version, stored, {std::nullopt, user ? "userName" : "password"})
                    : std::move(stored);
            if (user) {
                Settings.SetUserName(std::move(value));
            } else {
                Settings.SetPassword(std::move(value));
            }
        } else {
            continue;
        }
        ++count;
    }
}

void TConfigurationParser::SaveDbConnSettings(const TDbConnectionSettingsBase& DbSettings,
                                              const pugi::xml_node& ConfigNode) {
    using C = TXmlElementConvertor;
    C::CreateChildElementAndText(ConfigNode, "DatabaseID", std::to_string(DbSettings.DatabaseID()));
    // User name and password both go out encrypted, matching the two names that LoadDbConnSettings
    // decodes; DatabaseID stays readable.
    C::CreateChildElementAndText(ConfigNode, "username", EncryptConfigValue(DbSettings.UserName()));
    C::CreateChildElementAndText(ConfigNode, "password", EncryptConfigValue(DbSettings.Password()));
}

void TXmlElementConvertor::CreateChildElementAndText(const pugi::xml_node& XmlNode,
                                                     std::string_view ElementName,
                                                     std::string_view ElementText) {
    // A copied handle refers to the same node; it is needed because append_child can't be called
    // on a const one.
    pugi::xml_node parent = XmlNode;
    pugi::xml_node element = parent.append_child(std::string(ElementName).c_str());
    // Empty text leaves an element without a text node. The temporary strings supply the
    // terminating null that a string_view lacks, and pugi keeps its own copy of them.
    if (!ElementText.empty()) {
        element.append_child(pugi::node_pcdata).set_value(std::string(ElementText).c_str());
    }
}

} // namespace velto
