// A desired document of arbitrary bytes applied to a small configuration: whatever applies once
// must change nothing when applied again (what `apply` promises a configuration-management run),
// and every change names a place by a path the other commands take.
#include "FuzzSupport.h"
#include "cli/DesiredDocument.h"
#include "cli/DesiredJson.h"
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void fill(velto::TRestServerConfiguration& configuration) {
    configuration.ServerConnectionSettings().SetHost("srv01");
    configuration.ServerConnectionSettings().SetPort(8888);
    for (const std::int32_t id : {1, 2, 5}) {
        auto entry = std::make_unique<velto::TDbConnectionSettings>(id, "entry " + std::to_string(id));
        entry->SetDatabaseID(id);
        entry->SetUserName("user");
        entry->SetPassword("password");
        configuration.ConfigList().Add(id, std::move(entry));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Read as `apply` reads it: bounded, so that deep or odd input is refused here as it is there.
    velto::cli::ScrubbedJson document;
    try {
        velto::cli::ReadDesiredJson(std::string_view(reinterpret_cast<const char*>(data), size),
                                    "the document", document);
    } catch (const velto::EConvertError&) {
        return 0;
    }
    const nlohmann::json& desired = document.get();
    velto::TRestServerConfiguration configuration;
    fill(configuration);
    try {
        for (const velto::TFieldChange& change : velto::cli::ApplyDocument(configuration, desired)) {
            velto::ParseFieldPath(change.where);
            (void)velto::ChangeText(change);
        }
    } catch (const velto::Exception&) {
        return 0;
    }
    const auto again = velto::cli::ApplyDocument(configuration, desired);
    if (!again.empty()) {
        std::fprintf(stderr, "a second apply changes %s\n", velto::ChangeText(again.front()).c_str());
        std::abort();
    }
    return 0;
}
