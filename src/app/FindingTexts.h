#pragma once

// What the checks find, worded for the editor's user from each finding's code.

#include "config/checks/ConfigChecks.h"

#include <QString>

namespace velto {

// One sentence for the finding's code; the check's own text for a code the editor does not know.
QString FindingText(const TFinding& finding);

// Whether the editor has its own wording for the code.
bool HasFindingText(const std::string& code);

} // namespace velto
