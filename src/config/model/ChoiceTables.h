#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velto {

// One value a numbered setting can take, with the name the editor shows for it (UTF-8).
struct TChoice {
    std::int32_t id;
    std::string_view name;
};

// In display order; ids are the values the file stores.
inline constexpr TChoice EventLogLevelChoices[] = {
    {0, "Информация"},
    {1, "Предупреждения"},
    {2, "Грешки"},
};

inline constexpr TChoice AuthModeChoices[] = {
    {0, "Потребител от AD с авт. вход"},
    {1, "Потребител от AD с име/парола"},
    {2, "Стандартен потребител"},
    {3, "Смесен режим на достъп"},
};

inline constexpr TChoice ClientModeChoices[] = {
    {0, "Стандартен"}, // etWebModule
    {1, "Портал"},     // etWebPortal
};

// The choice with the id, if the table has it.
inline std::optional<TChoice> FindChoice(std::span<const TChoice> choices, std::int32_t id) {
    for (const TChoice& c : choices) {
        if (c.id == id) {
            return c;
        }
    }
    return std::nullopt;
}

// The choice with exactly this name, if the table has it.
inline std::optional<TChoice> FindChoice(std::span<const TChoice> choices, std::string_view name) {
    for (const TChoice& c : choices) {
        if (c.name == name) {
            return c;
        }
    }
    return std::nullopt;
}

} // namespace velto
