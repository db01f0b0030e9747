#pragma once

#include <array>
#include <string_view>

namespace velto::test {

// The names the window shows for the numbered settings, in id order (the first is id 0), as the
// product gives them: the tests pin the code's tables and lists to these, written once here.
inline constexpr std::array<std::string_view, 4> kAuthModeNames = {
    "Потребител от AD с авт. вход", "Потребител от AD с име/парола", "Стандартен потребител",
    "Смесен режим на достъп"};
inline constexpr std::array<std::string_view, 3> kEventLogLevelNames = {"Информация", "Предупреждения",
                                                                        "Грешки"};
inline constexpr std::array<std::string_view, 2> kClientModeNames = {"Стандартен", "Портал"};

} // namespace velto::test
