#pragma once

// Why a save or a read of a file failed, in the editor's words, from what the files layer tells
// of the failure (its kind and the values that go with it), never from its English message.

#include "config/files/SafeFile.h"

#include <QString>

namespace velto {

QString FileFailureText(const TFileFailure& failure);

// The system's reason for an error number.
QString SystemErrorText(platform::TError error);

} // namespace velto
