#pragma once

// A JSON tree told by the same events as the text `show` writes: the tests compare the program's
// text with nlohmann::json's own dump of this tree, made without the streaming writer.

#include "cli/ConfigurationJson.h"
#include "cli/JsonEvents.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velto::cli {

// Builds the tree of the document it is told.
class JsonTreeBuilder final : public JsonEvents {
public:
    // The document, once it is complete.
    nlohmann::ordered_json take() { return std::move(FRoot); }

    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(std::string_view name) override;
    void null() override;
    void boolean(bool value) override;
    void number(std::int32_t value) override;
    void text(std::string_view value) override;

private:
    nlohmann::ordered_json& place(nlohmann::ordered_json value);

    nlohmann::ordered_json FRoot;
    // The objects and arrays still open, innermost last. Nothing is added to an outer one while an
    // inner one is open, so these stay valid.
    std::vector<nlohmann::ordered_json*> FOpen;
    std::string FKey;
};

// The document of DescribeConfiguration as a tree.
nlohmann::ordered_json ConfigurationToJson(const TRestServerConfiguration& configuration, bool changed,
                                           TProtectedForm protectedForm);
inline nlohmann::ordered_json ConfigurationToJson(const TRestServerConfiguration& configuration, bool changed,
                                                  bool showSecrets) {
    return ConfigurationToJson(configuration, changed,
                               showSecrets ? TProtectedForm::Clear : TProtectedForm::Hidden);
}

} // namespace velto::cli
