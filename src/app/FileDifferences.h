#pragma once

#include "config/model/ConfigurationData.h"

#include <QString>

#include <string_view>

#include <vector>

namespace velto {

// What differs, field by field, between the configuration file at path and what the window would
// write over it: one line per field, entries matched by ID, a protected value only as changed,
// never its value; the first line names the file. The file is loaded with the installed keys; when
// it can't be, the text says why.
// A field of the table ("portalUrl") as the window labels it; its own name when it has no label.
QString FieldLabel(std::string_view field);

QString DifferencesWithFile(const QString& path, const TRestServerConfiguration& inWindow);

// The same for a configuration already loaded from the file, with the client modes that its load
// corrected (the file holds the stored ones, the window writes the corrections).
QString DifferencesText(const TRestServerConfiguration& onDisk, const TRestServerConfiguration& inWindow,
                        const std::vector<TClientModeCorrection>& corrections = {});

} // namespace velto
