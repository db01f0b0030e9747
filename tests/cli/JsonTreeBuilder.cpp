/*
 * Turns a run of JSON events into a tree: place() puts each value at the root, at the end of the
 * innermost open array, or under the last key in the innermost open object. Begin calls also push
 * the stored container, so ends must match them.
 */
#include "JsonTreeBuilder.h"

namespace velto::cli {

nlohmann::ordered_json& JsonTreeBuilder::place(nlohmann::ordered_json value) {
    if (FOpen.empty()) {
        return FRoot = std::move(value);
    }
    nlohmann::ordered_json& parent = *FOpen.back();
    if (parent.is_array()) {
        return parent.emplace_back(std::move(value));
    }
    // FKey may be overwritten by keys inside this value, which is harmless: it is read here,
    // before the nested events arrive.
    return parent[FKey] = std::move(value);
}

void JsonTreeBuilder::beginObject() {
    FOpen.push_back(&place(nlohmann::ordered_json::object()));
}

void JsonTreeBuilder::endObject() {
    FOpen.pop_back();
}

void JsonTreeBuilder::beginArray() {
    FOpen.push_back(&place(nlohmann::ordered_json::array()));
}

void JsonTreeBuilder::endArray() {
    FOpen.pop_back();
}

void JsonTreeBuilder::key(std::string_view name) {
    FKey = name;
}

void JsonTreeBuilder::null() {
    place(nullptr);
}

void JsonTreeBuilder::boolean(bool value) {
    place(value);
}

void JsonTreeBuilder::number(std::int32_t value) {
    place(value);
}

void JsonTreeBuilder::text(std::string_view value) {
    place(std::string(value));
}

nlohmann::ordered_json ConfigurationToJson(const TRestServerConfiguration& configuration, bool changed,
                                           TProtectedForm protectedForm) {
    JsonTreeBuilder tree;
    DescribeConfiguration(configuration, changed, protectedForm, tree);
    return tree.take();
}

} // namespace velto::cli
