#pragma once

// Field values (ConfigFields.h) to and from JSON, as `show` prints them and `apply` reads them.

#include "cli/JsonEvents.h"
#include "config/model/ConfigFields.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace velto::cli {

// A number, true/false or a string.
void DescribeFieldValue(const TFieldValue& value, JsonEvents& json);
nlohmann::ordered_json FieldValueToJson(const TFieldValue& value);

// The value for a field of the kind: a number where the field holds one (a table's value also
// by its name), true/false for the flag, a string for a text. Checked as CheckFieldValue does.
// Throws EConvertError starting with the path.
TFieldValue FieldValueFromJson(const nlohmann::json& value, TFieldKind kind, std::string_view path);

} // namespace velto::cli
