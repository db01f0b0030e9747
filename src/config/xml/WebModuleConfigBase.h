#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
} // namespace pugi

namespace velto {

// Server settings read and written by TConfigurationParser.
class TServerConnectionSettingsBase {
public:
    virtual ~TServerConnectionSettingsBase() = default;

    const std::string& Host() const { return FServerHost; }
    void SetHost(std::string v) { FServerHost = std::move(v); }
    std::int32_t CommandPort() const { return FCommandPort; }
    void SetCommandPort(std::int32_t v) { FCommandPort = v; }
    std::int32_t FilePort() const { return FFilePort; }
    void SetFilePort(std::int32_t v) { FFilePort = v; }
    std::int32_t Port() const { return FPort; }
    void SetPort(std::int32_t v) { FPort = v; }
    const std::string& SSLKeyPassword() const { return FSSLKeyPassword; }
    void SetSSLKeyPassword(std::string v) { FSSLKeyPassword = std::move(v); }
    bool UseSSL() const { return FUseSSL; }
    void SetUseSSL(bool v) { FUseSSL = v; }
    const std::string& SysLogFile() const { return FSysLogFile; }
    void SetSysLogFile(std::string v) { FSysLogFile = std::move(v); }
    std::int32_t EventLogLevel() const { return FEventLogLevel; }
    void SetEventLogLevel(std::int32_t v) { FEventLogLevel = v; }
    std::int32_t Version() const { return FVersion; }
    void SetVersion(std::int32_t v) { FVersion = v; }

private:
    std::string FServerHost;
    std::int32_t FCommandPort = 0;
    std::int32_t FFilePort = 0;
    std::int32_t FPort = 0;
    std::string FSSLKeyPassword;
    bool FUseSSL = false;
    std::string FSysLogFile;
    std::int32_t FEventLogLevel = 0;
    std::int32_t FVersion = 0;
};

// Database entry values read and written by TConfigurationParser.
class TDbConnectionSettingsBase {
public:
    virtual ~TDbConnectionSettingsBase() = default;

    std::int32_t DatabaseID() const { return FDatabaseID; }
    void SetDatabaseID(std::int32_t v) { FDatabaseID = v; }
    const std::string& Password() const { return FPassword; }
    void SetPassword(std::string v) { FPassword = std::move(v); }
    const std::string& UserName() const { return FUserName; }
    void SetUserName(std::string v) { FUserName = std::move(v); }
    std::int32_t Version() const { return FVersion; }
    void SetVersion(std::int32_t v) { FVersion = v; }

private:
    std::int32_t FDatabaseID = 0;
    std::string FPassword;
    std::string FUserName;
    std::int32_t FVersion = 0;
};

class TXmlDocument; // XmlDocument.h
struct TXmlDocumentDeleter {
    void operator()(TXmlDocument* document) const noexcept;
};
using TXmlDocumentPtr = std::unique_ptr<TXmlDocument, TXmlDocumentDeleter>;

// Clear text of a stored protected value: decrypted from version 3 on, legacy-decoded below.
std::string DecodeConfigValue(std::int32_t Version, std::string_view StoredText);

// Whether a load turns the stored protected values into clear text, or leaves them as stored (for
// showing and comparing files without their key file: the model then holds the stored texts in
// place of the values, which only tell whether two files store the same).
enum class TProtectedValues { Decode, Skip };

// Reads and writes the value elements of the two base classes.
class TConfigurationParser {
public:
    TConfigurationParser() = delete;

    // Opens and parses the file. Throws Exception when it cannot be opened, EXmlError when
    // it is not well-formed or names an encoding that can't be converted.
    static TXmlDocumentPtr LoadConfigFile(const std::string& ConfigFile);
    // Reads at most eight counted base elements of a "ConnectionSettings" element. A protected
    // value that can't be read throws a TLocatedValueError (ValueLocation.h) naming the field.
    static void LoadServerSettings(const pugi::xml_node& ConfigRootNode,
                                   TServerConnectionSettingsBase& Settings,
                                   TProtectedValues protectedValues = TProtectedValues::Decode);
    static void SaveServerSettings(const TServerConnectionSettingsBase& ServerSettings,
                                   const pugi::xml_node& ConfigNode);
    // Reads at most three counted elements of an entry element. A protected value that can't be
    // read throws a TLocatedValueError naming the field; the caller adds the entry's ID.
    static void LoadDbConnSettings(const pugi::xml_node& ConfigRootNode, TDbConnectionSettingsBase& Settings,
                                   TProtectedValues protectedValues = TProtectedValues::Decode);
    static void SaveDbConnSettings(const TDbConnectionSettingsBase& DbSettings,
                                   const pugi::xml_node& ConfigNode);
};

class TXmlElementConvertor {
public:
    TXmlElementConvertor() = delete;

    // Appends ElementName after the existing children of XmlNode, holding ElementText.
    static void CreateChildElementAndText(const pugi::xml_node& XmlNode, std::string_view ElementName,
                                          std::string_view ElementText);
};

} // namespace velto
