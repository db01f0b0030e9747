#pragma once

#include <QString>

namespace velto {

class TRestServerConfiguration;

// What differs, field by field, between the configuration file at path and what the window would
// write over it: one line per field, entries matched by ID, a protected value only as changed,
// never its value. The file is loaded with the installed keys; when it can't be, the text says why.
QString DifferencesWithFile(const QString& path, const TRestServerConfiguration& inWindow);

// The same for a configuration already loaded from the file.
QString DifferencesText(const TRestServerConfiguration& onDisk, const TRestServerConfiguration& inWindow);

} // namespace velto
