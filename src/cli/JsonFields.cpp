/*
 * Converts field values between the typed variant, JSON events and JSON trees. Output follows the
 * alternative the variant holds, while input follows the field's kind, which fixes the JSON type
 * accepted before the value itself is checked. A mismatch is thrown with the field's path in
 * front.
 */
#include "cli/JsonFields.h"

#include "protection/Errors.h"

#include <limits>
#include <variant>

namespace velto::cli {

void DescribeFieldValue(const TFieldValue& value, JsonEvents& json) {
    if (const auto* n = std::get_if<std::int32_t>(&value)) {
        json.number(*n);
    } else if (const auto* b = std::get_if<bool>(&value)) {
        json.boolean(*b);
    } else {
        json.text(std::get<std::string>(value));
    }
}

nlohmann::ordered_json FieldValueToJson(const TFieldValue& value) {
    return std::visit([](const auto& v) { return nlohmann::ordered_json(v); }, value);
}

namespace {

// What a message says stood where a value was expected: an object or an array is not repeated,
// as it may be large and hold anything.
std::string shown(const nlohmann::json& value) {
    if (value.is_object()) {
        return "an object";
    }
    if (value.is_array()) {
        return "an array";
    }
    return value.dump();
}

} // namespace

TFieldValue FieldValueFromJson(const nlohmann::json& value, TFieldKind kind, std::string_view path) {
    // Never returns; the declared result type only lets each case write `return fail(...)`.
    auto fail = [&](const std::string& what) -> TFieldValue {
        throw EConvertError(std::string(path) + ": " + what);
    };
    TFieldValue result;
    switch (kind) {
    case TFieldKind::Protected:
        // What stands there may be the secret itself: it is not repeated.
        if (!value.is_string()) {
            return fail("expected a string");
        }
        result = value.get<std::string>();
        break;
    case TFieldKind::Text:
        if (!value.is_string()) {
            return fail("expected a string, not " + shown(value));
        }
        result = value.get<std::string>();
        break;
    case TFieldKind::Flag:
        if (!value.is_boolean()) {
            return fail("expected true or false, not " + shown(value));
        }
        result = value.get<bool>();
        break;
    default:
        // A name from a table is left to ReadFieldText and does not reach CheckFieldValue below.
        // For a kind without choices a string falls through to the whole-number error.
        if (value.is_string() && !ChoicesOf(kind).empty()) {
            return ReadFieldText(kind, value.get<std::string>(), path);
        }
        if (!value.is_number_integer()) {
            return fail("expected a whole number, not " + shown(value));
        }
        // The range is tested in the type the number is stored in: 18446744073709551615 read as a
        // signed 64-bit value would turn into -1 and pass. 2147483647 is accepted, 2147483648
        // refused.
        if (value.is_number_unsigned()
                ? value.get<std::uint64_t>() > std::numeric_limits<std::int32_t>::max()
                : value.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                      value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
            return fail(value.dump() + " is out of range");
        }
        result = static_cast<std::int32_t>(value.get<std::int64_t>());
    }
    CheckFieldValue(kind, result, path);
    return result;
}

} // namespace velto::cli
