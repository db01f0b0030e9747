#pragma once

// What is wrong with the key file, or what a key file lays open, in the editor's words, from the
// kind and values the key store gives, never from its English message.

#include "protection/KeyFileProblem.h"

#include <QString>

namespace velto {

QString KeyFileProblemText(const TKeyFileProblem& problem);

// A line for each thing found, broken as the message boxes break lines.
QString KeyFileWarningText(const TKeyFileWarning& warning);

} // namespace velto
