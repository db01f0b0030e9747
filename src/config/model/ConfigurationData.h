#pragma once

#include "config/files/SafeFile.h"
#include "config/model/ConnectionSettingsBase.h"
#include "config/model/EntryTable.h"
#include "config/xml/StoredValues.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
} // namespace pugi

namespace velto {

enum class TClientMode : std::uint8_t { etWebModule = 0, etWebPortal = 1 };

// Parts of a file that the model has no field for (a newer service's settings, comments), kept so
// that a save writes them back where they stood. Held as the file had them: never protected data.
struct TUnknownAttribute {
    std::string name;
    std::string value; // with its references resolved
    std::string after; // the known attribute it followed; empty: before them all
};

struct TUnknownNode {
    std::string after; // the known element it followed; empty: before them all
    std::string text;  // the node in file form, indented for its place, ending with a line break
};

// What one element of the file (or the document around the root) held beyond the model.
struct TUnknownContent {
    std::vector<TUnknownAttribute> attributes;
    std::vector<TUnknownNode> nodes;
    // Attributes of the known value elements among the children, by the element's name.
    std::vector<std::pair<std::string, std::vector<TUnknownAttribute>>> valueAttributes;

    bool Empty() const { return attributes.empty() && nodes.empty() && valueAttributes.empty(); }
};

// The unknown content of a file outside its entries (each entry keeps its own).
struct TUnknownFileContent {
    TUnknownContent document; // comments, processing instructions, a DOCTYPE before and after the root
    TUnknownContent root;
    TUnknownContent connectionSettings;
    TUnknownContent dbConnections; // its attributes: every child of it is an entry
};

class TRestServerConnectionSettings : public TServerConnectionSettingsBase {
public:
    const std::string& KeyFile() const { return FKeyFile; }
    void SetKeyFile(std::string v) { FKeyFile = std::move(v); }
    const std::string& RootCertFile() const { return FRootCertFile; }
    void SetRootCertFile(std::string v) { FRootCertFile = std::move(v); }
    const std::string& CertFile() const { return FCertFile; }
    void SetCertFile(std::string v) { FCertFile = std::move(v); }
    const std::string& PortalUrl() const { return FPortalUrl; }
    void SetPortalUrl(std::string v) { FPortalUrl = std::move(v); }
    std::int32_t AuthMode() const { return FAuthMode; }
    void SetAuthMode(std::int32_t v) { FAuthMode = v; }
    const std::string& ServiceName() const { return FServiceName; }
    void SetServiceName(std::string v) { FServiceName = std::move(v); }

private:
    std::string FKeyFile;
    std::string FRootCertFile;
    std::string FCertFile;
    std::string FPortalUrl;
    std::int32_t FAuthMode = 0;
    std::string FServiceName;
};

class TDbConnectionSettings : public TDbConnectionSettingsBase {
public:
    TDbConnectionSettings(std::int32_t AId, std::string AName) : FId(AId), FName(std::move(AName)) {}

    std::int32_t Id() const { return FId; }
    const std::string& Name() const { return FName; }
    TClientMode ClientMode() const { return FClientMode; }
    void SetClientMode(TClientMode v) { FClientMode = v; }
    // What the entry's element held beyond the model; null for most entries.
    const std::shared_ptr<const TUnknownContent>& UnknownContent() const { return FUnknownContent; }
    void SetUnknownContent(std::shared_ptr<const TUnknownContent> v) { FUnknownContent = std::move(v); }

private:
    std::int32_t FId;
    std::string FName;
    TClientMode FClientMode = TClientMode::etWebModule;
    std::shared_ptr<const TUnknownContent> FUnknownContent;
};

// A client mode of the file that the load replaced with etWebModule.
struct TClientModeCorrection {
    std::int32_t id;     // of the entry
    std::int32_t stored; // the number the file holds
};

struct TLoadOptions {
    TProtectedValues protectedValues = TProtectedValues::Decode;
};

// What a load found beyond the values themselves.
struct TLoadReport {
    bool changed = false; // LoadConfiguration's result
    std::vector<TClientModeCorrection> clientModeCorrections;
};

class TRestServerConfiguration {
public:
    TRestServerConfiguration();
    ~TRestServerConfiguration();
    TRestServerConfiguration(const TRestServerConfiguration&) = delete;
    TRestServerConfiguration& operator=(const TRestServerConfiguration&) = delete;

    TRestServerConnectionSettings& ServerConnectionSettings() { return FServerConnectionSettings; }
    const TRestServerConnectionSettings& ServerConnectionSettings() const {
        return FServerConnectionSettings;
    }
    TDbSettingsTable& ConfigList() { return FDbSettings; }
    const TDbSettingsTable& ConfigList() const { return FDbSettings; }
    // Live view of the entries in entry order.
    TDbSettingsCollection DbSettingsCollection() const { return FDbSettings.Collection(); }
    std::int32_t Version() const { return FVersion; }
    void SetVersion(std::int32_t v) { FVersion = v; }

    // Returns true when the load corrected a value of the file (an invalid client mode).
    bool LoadConfiguration(const std::string& ConfigFile);
    // LoadConfiguration, telling which client modes it corrected; with TProtectedValues::Skip the
    // protected values hold their stored texts and the configuration can't be saved until the next
    // load.
    TLoadReport LoadConfiguration(const std::string& ConfigFile, const TLoadOptions& options);
    // False after a load that left the protected values unread.
    bool ProtectedValuesRead() const { return FProtectedValuesRead; }
    // What the last load found beyond the model outside the entries; the save writes it back.
    const TUnknownFileContent& UnknownContent() const { return FUnknownContent; }

    // Always true; failures are thrown. Refuses, before writing anything, a protected value that
    // the ANSI code page cannot store. Every save over an existing file keeps that file as
    // "NAME.bak", the earlier backups moving a generation down (SaveFileWithBackup).
    bool SaveConfig(const std::string& ConfigFile);
    // SaveConfig, telling whether the file changed: a file that already holds exactly what would
    // be written is left alone, with its times and its backup.
    TSaveResult SaveConfigFile(const std::string& ConfigFile);
    // SaveConfigFile with the save's options: the file as it was read (a save refuses another),
    // --force, the backups to keep.
    TSaveResult SaveConfigFile(const std::string& ConfigFile, const TSaveOptions& options);
    // The text SaveConfig writes (raising Version to 3 as it does), with the same checks.
    std::string ConfigFileText();

    // The entry with ConfigId; for ID 0 the first entry when the table has no ID 0.
    // Throws EArgumentException otherwise.
    TDbConnectionSettings& GetDbSettings(std::int32_t ConfigId);

private:
    void LoadConnectionSettings(const pugi::xml_node& Node);
    // A new entry from a child of "DbConnections", not yet in the table.
    std::unique_ptr<TDbConnectionSettings>
    LoadDbConnectionEntry(std::int32_t Version, const pugi::xml_node& Node, bool& Changed, std::int32_t& Id);
    void CheckProtectedValuesStorable() const;

    TRestServerConnectionSettings FServerConnectionSettings;
    TDbSettingsTable FDbSettings;
    std::int32_t FVersion = 0;
    bool FProtectedValuesRead = true;
    TUnknownFileContent FUnknownContent;
    // Filled while a load runs.
    TProtectedValues FProtectedValues = TProtectedValues::Decode;
    std::vector<TClientModeCorrection>* FCorrections = nullptr;
};

// The process-wide configuration, created on first use.
TRestServerConfiguration& GetRestServerConfiguration();

} // namespace velto
