#pragma once

#include <QIcon>

namespace velto {

// The pictures live in this static library: registers them before their first use. Runs once.
void InitAppResources();

// The editor's own icon, shared with its packaging.
QIcon ApplicationIcon();

} // namespace velto
