#include "config/internal/ConfigurationParser.h"

#include "config/files/SafeFile.h"
#include "config/internal/ValueReaders.h"
#include "config/internal/XmlDocument.h"
#include "config/model/ConfigurationData.h"
#include "config/model/ValueLocation.h"
#include "config/xml/LoadFault.h"
#include "config/xml/XmlParseError.h"
#include "protection/ConfigProfile.h"
#include "protection/EncryptTools.h"
#include "protection/Errors.h"

#include "platform/Files.h"

#include <algorithm>
#include <span>
#include <type_traits>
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

// DecodeConfigValue, with the place of a value that can't be read added to the error. `kept`, if
// given, gets the stored text of a decrypted value that a save may write again as it is.
std::string decodeAt(std::int32_t version, std::string_view stored, TValueLocation where,
                     TStoredValueText* kept = nullptr) {
    try {
        if (kept != nullptr && version >= 3) {
            return DecryptConfigValue(stored, *kept);
        }
        return DecodeConfigValue(version, stored);
    } catch (const EEncodingError& e) {
        if (version >= 3) {
            throw TLocatedValueError<EEncodingError>(where, e, false);
        }
        throw;
    } catch (const Exception& e) {
        // The legacy decoder's own failure is a plain Exception; a missing key file is not.
        if (version < 3 && typeid(e) == typeid(Exception)) {
            throw TLocatedValueError<Exception>(where, e, true);
        }
        throw;
    }
}

[[noreturn]] void failToOpen(const std::string& ConfigFile, platform::TError error) {
    throw TLoadFaultError<Exception>("Не може да се отвори конфигурационния файл \"" + ConfigFile + "\":\r" +
                                         platform::ErrorText(error),
                                     FileFault(TLoadFaultCode::OpenFailed, ConfigFile, error));
}

std::string readWholeFile(const std::string& ConfigFile) {
    // Any kind of file, a named pipe read without waiting, so that it cannot hang the editor.
    platform::TWholeFile file = platform::ReadWholeFile(platform::PathFromUtf8(ConfigFile));
    if (file.status != platform::TReadStatus::Read) {
        failToOpen(ConfigFile, file.error);
    }
    return std::move(file.bytes);
}

} // namespace

TXmlDocumentPtr TConfigurationParser::LoadConfigFile(const std::string& ConfigFile) {
    std::string bytes = readWholeFile(ConfigFile);
    TXmlDocumentPtr document(new TXmlDocument);
    try {
        xml::ParseDocument(*document, std::move(bytes));
    } catch (EXmlParseError& e) {
        // The bytes may be converted by now, and the parser has written into them; read them
        // again to say where.
        if (e.OffsetInFile()) {
            try {
                e.SetPositionInFile(
                    PositionInText(readWholeFile(ConfigFile),
                                   static_cast<std::size_t>(std::max<std::ptrdiff_t>(e.Offset(), 0))));
            } catch (const Exception&) {
            }
        }
        throw;
    }
    return document;
}

namespace {

// Where a settings object keeps the stored text of a protected field; null for other fields.
template <typename Settings> auto storedTextOf(Settings& settings, std::string_view field) {
    if constexpr (std::is_same_v<std::remove_const_t<Settings>, TRestServerConnectionSettings>) {
        return field == "sslKeyPassword" ? &settings.SSLKeyPasswordText() : nullptr;
    } else {
        return field == "userName"   ? &settings.UserNameText()
               : field == "password" ? &settings.PasswordText()
                                     : nullptr;
    }
}

// Reads a field into the settings; a protected value decrypted with the profile keeps its stored
// text, so that a save that leaves it unchanged writes that text again without encrypting.
template <typename Field, typename Settings>
void readField(const pugi::xml_node& child, Settings& settings, const Field& field,
               TProtectedValues protectedValues) {
    TStoredValueText* stored = storedTextOf(settings, field.name);
    if (stored == nullptr || !IsProtected(field.kind) || protectedValues != TProtectedValues::Decode ||
        settings.Version() < 3) {
        field.set(settings,
                  TConfigurationParser::ReadElement(child, field.kind, field.fallback, settings.Version(),
                                                    protectedValues, field.name));
        return;
    }
    TStoredValueText kept;
    field.set(settings,
              decodeAt(settings.Version(), xml::ElementText(child), {std::nullopt, field.name}, &kept));
    *stored = std::move(kept);
}

// The fields of the table that the counted reads take.
template <typename Field> std::size_t countedFields(std::span<const Field> fields) {
    return static_cast<std::size_t>(std::count_if(fields.begin(), fields.end(), [](const Field& f) {
        return f.read == TFieldRead::Counted && f.set != nullptr;
    }));
}

template <typename Field, typename Settings>
void loadCounted(const pugi::xml_node& node, Settings& settings, std::span<const Field> fields,
                 TProtectedValues protectedValues) {
    static const std::size_t limit = countedFields(fields);
    std::size_t count = 0;
    for (const pugi::xml_node& child : node.children()) {
        if (count == limit) {
            break;
        }
        const std::string_view name = xml::ElementName(child);
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const Field& f) {
            return f.read == TFieldRead::Counted && f.set != nullptr && f.element == name;
        });
        if (field == fields.end()) {
            continue;
        }
        readField(child, settings, *field, protectedValues);
        ++count;
    }
}

template <typename Field, typename Settings>
void saveFields(const Settings& settings, std::span<const Field> fields, const pugi::xml_node& node) {
    for (const Field& field : fields) {
        if (field.set == nullptr) {
            continue; // an attribute of the entry's element
        }
        const std::string text = StoredText(field.kind, field.get(settings));
        if (!IsProtected(field.kind)) {
            TXmlElementConvertor::CreateChildElementAndText(node, field.element, text);
            continue;
        }
        const TStoredValueText* stored = storedTextOf(settings, field.name);
        TXmlElementConvertor::CreateChildElementAndText(node, field.element,
                                                        stored != nullptr ? EncryptConfigValue(text, *stored)
                                                                          : EncryptConfigValue(text));
    }
}

} // namespace

TFieldValue TConfigurationParser::ReadElement(const pugi::xml_node& Element, TFieldKind Kind,
                                              std::int32_t Fallback, std::int32_t Version,
                                              TProtectedValues protectedValues, std::string_view field) {
    // The text is taken in both modes: a value element that holds more than text fails the load
    // either way.
    std::string text = xml::ElementText(Element);
    if (IsProtected(Kind) && protectedValues == TProtectedValues::Decode) {
        return decodeAt(Version, text, {std::nullopt, field});
    }
    return ReadStoredText(Kind, std::move(text), Fallback);
}

void TConfigurationParser::LoadServerSettings(const pugi::xml_node& ConfigRootNode,
                                              TRestServerConnectionSettings& Settings,
                                              TProtectedValues protectedValues) {
    loadCounted(ConfigRootNode, Settings, ServerFields(), protectedValues);
}

void TConfigurationParser::SaveServerSettings(const TRestServerConnectionSettings& ServerSettings,
                                              const pugi::xml_node& ConfigNode) {
    saveFields(ServerSettings, ServerFields(), ConfigNode);
}

void TConfigurationParser::LoadDbConnSettings(const pugi::xml_node& ConfigRootNode,
                                              TDbConnectionSettings& Settings,
                                              TProtectedValues protectedValues) {
    loadCounted(ConfigRootNode, Settings, EntryFields(), protectedValues);
}

void TConfigurationParser::SaveDbConnSettings(const TDbConnectionSettings& DbSettings,
                                              const pugi::xml_node& ConfigNode) {
    saveFields(DbSettings, EntryFields(), ConfigNode);
}

void TXmlElementConvertor::CreateChildElementAndText(const pugi::xml_node& XmlNode,
                                                     std::string_view ElementName,
                                                     std::string_view ElementText) {
    pugi::xml_node parent = XmlNode;
    pugi::xml_node element = parent.append_child(std::string(ElementName).c_str());
    if (!ElementText.empty()) {
        element.append_child(pugi::node_pcdata).set_value(std::string(ElementText).c_str());
    }
}

} // namespace velto
