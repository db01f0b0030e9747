#include "FileCommands.h"

#include "ConfigurationData.h"

#include <ostream>

namespace velto::cli {

namespace {

constexpr const char* kHidden = "********";

int show(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, {{"--show-secrets", false}, kKeysOption}, 1, 1);
    InstallKeys(args);
    // A configuration of its own, so nothing of an earlier load shows through.
    TRestServerConfiguration configuration;
    const bool changed = configuration.LoadConfiguration(args.positionals[0]);
    context.out << ConfigurationToJson(configuration, changed, args.has("--show-secrets"))
                       .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
    return 0;
}

int convert(CommandContext& context) {
    const ParsedArgs args = ParseArgs(context.args, {{"--output", true}, kKeysOption}, 1, 1);
    InstallKeys(args);
    const std::string input = args.positionals[0];
    const std::string output = args.value("--output").value_or(input);
    TRestServerConfiguration configuration;
    configuration.LoadConfiguration(input);
    const std::int32_t versionRead = configuration.Version();
    configuration.SaveConfig(output);
    const std::size_t entries = configuration.ConfigList().Count();
    context.out << "Wrote \"" << output << "\": version " << configuration.Version() << ", " << entries
                << (entries == 1 ? " entry" : " entries");
    if (versionRead < 3) {
        // Every protected value of the file now has the encrypted form: the SSL key password
        // and the user name and password of each entry.
        const std::size_t converted = 1 + 2 * entries;
        context.out << "; " << converted << (converted == 1 ? " protected value" : " protected values")
                    << " converted from version " << versionRead;
    }
    context.out << "\n";
    return 0;
}

} // namespace

nlohmann::ordered_json ConfigurationToJson(const TRestServerConfiguration& configuration, bool changed,
                                           bool showSecrets) {
    auto secret = [&](const std::string& value) { return showSecrets ? value : std::string(kHidden); };
    const TRestServerConnectionSettings& s = configuration.ServerConnectionSettings();
    nlohmann::ordered_json json;
    json["version"] = configuration.Version();
    json["changed"] = changed;
    json["connectionSettings"] = {{"host", s.Host()},
                                  {"port", s.Port()},
                                  {"useSSL", s.UseSSL()},
                                  {"commandPort", s.CommandPort()},
                                  {"filePort", s.FilePort()},
                                  {"sslKeyPassword", secret(s.SSLKeyPassword())},
                                  {"sysLogFile", s.SysLogFile()},
                                  {"eventLogLevel", s.EventLogLevel()},
                                  {"rootCertFile", s.RootCertFile()},
                                  {"certFile", s.CertFile()},
                                  {"keyFile", s.KeyFile()},
                                  {"portalUrl", s.PortalUrl()},
                                  {"authMode", s.AuthMode()},
                                  {"serviceName", s.ServiceName()}};
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const TDbConnectionSettings& e : configuration.DbSettingsCollection())
        entries.push_back({{"id", e.Id()},
                           {"name", e.Name()},
                           {"databaseId", e.DatabaseID()},
                           {"userName", secret(e.UserName())},
                           {"password", secret(e.Password())},
                           {"clientMode", static_cast<int>(e.ClientMode())}});
    json["dbConnections"] = std::move(entries);
    return json;
}

constinit const Command kShowCommand{"show", "FILE [--show-secrets] [--keys FILE]",
                                     "print a configuration file as JSON", show};
constinit const Command kConvertCommand{"convert", "FILE [--output OUT] [--keys FILE]",
                                        "load a configuration file and save it in the current version",
                                        convert};

} // namespace velto::cli
