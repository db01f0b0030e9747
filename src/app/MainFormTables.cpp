#include "app/MainFormTables.h"

namespace velto {

const TIdNamePair AuthModeNames[4] = {
    {0, QStringLiteral("Потребител от AD с авт. вход")},
    {1, QStringLiteral("Потребител от AD с име/парола")},
    {2, QStringLiteral("Стандартен потребител")},
    {3, QStringLiteral("Смесен режим на достъп")},
};

const TIdNamePair EventLogLevelNames[3] = {
    {0, QStringLiteral("Информация")},
    {1, QStringLiteral("Предупреждения")},
    {2, QStringLiteral("Грешки")},
};

} // namespace velto
