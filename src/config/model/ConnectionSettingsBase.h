/*
 * Two base classes hold the plain values of the server settings and of a database entry, with
 * accessors that do no checking. Each protected value is paired with a stored text, and the
 * value's setter clears that text so that the two can't disagree. Code that fills in both must
 * therefore set the value first and the stored text afterwards.
 */
#pragma once

#include "protection/ConfigProfile.h"

#include <cstdint>
#include <string>

namespace velto {

// The server settings that every version of the file holds (the counted fields of ConfigFields.h).
class TServerConnectionSettingsBase {
public:
    // Virtual, so that a derived settings object can be destroyed through a pointer to this base.
    virtual ~TServerConnectionSettingsBase() = default;

    const std::string& Host() const { return FServerHost; }
    void SetHost(std::string v) { FServerHost = std::move(v); }
    std::int32_t CommandPort() const { return FCommandPort; }
    // Takes any number, negative ones included; the port range is enforced by CheckFieldValue in
    // ConfigFields.cpp, before the field table's setter gets here.
    void SetCommandPort(std::int32_t v) { FCommandPort = v; }
    std::int32_t FilePort() const { return FFilePort; }
    void SetFilePort(std::int32_t v) { FFilePort = v; }
    std::int32_t Port() const { return FPort; }
    void SetPort(std::int32_t v) { FPort = v; }
    const std::string& SSLKeyPassword() const { return FSSLKeyPassword; }
    // The stored text is dropped even when the new value equals the old one, as the two aren't
    // compared.
    void SetSSLKeyPassword(std::string v) {
        FSSLKeyPassword = std::move(v);
        FSSLKeyPasswordText = {};
    }
    // The stored text of the value as loaded, while it is unchanged (see TStoredValueText).
    const TStoredValueText& SSLKeyPasswordText() const { return FSSLKeyPasswordText; }
    // Writable access, for attaching the stored text after SetSSLKeyPassword has run; calling them
    // the other way round loses the text.
    TStoredValueText& SSLKeyPasswordText() { return FSSLKeyPasswordText; }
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
    // A new object starts with port 0. The 8888 in the field table is only the fallback for a
    // stored number that can't be read.
    std::int32_t FPort = 0;
    std::string FSSLKeyPassword;
    TStoredValueText FSSLKeyPasswordText;
    bool FUseSSL = false;
    std::string FSysLogFile;
    std::int32_t FEventLogLevel = 0;
    std::int32_t FVersion = 0;
};

// The values of an entry that every version of the file holds.
class TDbConnectionSettingsBase {
public:
    virtual ~TDbConnectionSettingsBase() = default;

    std::int32_t DatabaseID() const { return FDatabaseID; }
    void SetDatabaseID(std::int32_t v) { FDatabaseID = v; }
    const std::string& Password() const { return FPassword; }
    // Clears only the password's stored text; the user name keeps its own, so changing one value
    // leaves the other's text in place.
    void SetPassword(std::string v) {
        FPassword = std::move(v);
        FPasswordText = {};
    }
    const std::string& UserName() const { return FUserName; }
    void SetUserName(std::string v) {
        FUserName = std::move(v);
        FUserNameText = {};
    }
    // The stored texts of the values as loaded, while they are unchanged (see TStoredValueText).
    const TStoredValueText& PasswordText() const { return FPasswordText; }
    TStoredValueText& PasswordText() { return FPasswordText; }
    const TStoredValueText& UserNameText() const { return FUserNameText; }
    TStoredValueText& UserNameText() { return FUserNameText; }
    std::int32_t Version() const { return FVersion; }
    void SetVersion(std::int32_t v) { FVersion = v; }

private:
    std::int32_t FDatabaseID = 0;
    std::string FPassword;
    std::string FUserName;
    TStoredValueText FPasswordText;
    TStoredValueText FUserNameText;
    std::int32_t FVersion = 0;
};

} // namespace velto
