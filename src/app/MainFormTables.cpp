/*
 * Builds the arrays of ids and QString names from the model's choice tables once, during static
 * initialization, so initializers in other source files must not read them.
 */
#include "app/MainFormTables.h"

#include <cstddef>

namespace velto {

namespace {

template <std::size_t N> std::array<TIdNamePair, N> namesOf(const TChoice (&choices)[N]) {
    std::array<TIdNamePair, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        // The view's size is passed because its data need not end in a null.
        names[i] = {choices[i].id, QString::fromUtf8(choices[i].name.data(),
                                                     static_cast<qsizetype>(choices[i].name.size()))};
    }
    return names;
}

} // namespace

const std::array<TIdNamePair, std::size(AuthModeChoices)> AuthModeNames = namesOf(AuthModeChoices);
const std::array<TIdNamePair, std::size(EventLogLevelChoices)> EventLogLevelNames =
    namesOf(EventLogLevelChoices);
const std::array<TIdNamePair, std::size(ClientModeChoices)> ClientModeNames = namesOf(ClientModeChoices);

} // namespace velto
