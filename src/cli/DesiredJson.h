#pragma once

// Reading the JSON document that `apply` takes. It may hold every secret of a configuration and
// comes from anyone who can write a file or a pipe, so it is read with bounds: nesting is capped
// while it is read, duplicate keys and numbers out of range are refused, and no message quotes it.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace velto::cli {

// How deep objects and arrays may nest. `show` output is three levels deep.
inline constexpr int kMaxDesiredDepth = 64;

// A document whose texts are scrubbed when it goes, however deep it is.
class ScrubbedJson {
public:
    ScrubbedJson() = default;
    ~ScrubbedJson();
    ScrubbedJson(const ScrubbedJson&) = delete;
    ScrubbedJson& operator=(const ScrubbedJson&) = delete;

    nlohmann::json& get() { return FJson; }

private:
    nlohmann::json FJson;
};

// Reads `text` into `into`. Throws EConvertError "Cannot read NAME: ..." naming the line and
// column of the fault (columns count characters), never any of the text itself, for text that
// is not JSON, nesting deeper than kMaxDesiredDepth, a key given twice in one object and a number
// too large for any type. Whatever was read before the fault is scrubbed with `into`.
void ReadDesiredJson(std::string_view text, const std::string& documentName, ScrubbedJson& into);

} // namespace velto::cli
