#include "config/model/ValueLocation.h"

#include "config/model/ConfigFields.h"

namespace velto {

std::string TValueLocation::FieldPath() const {
    return entryId ? EntryFieldPath(*entryId, field) : ServerFieldPath(field);
}

std::string TValueLocation::Label() const {
    return (entryId ? "entry " + std::to_string(*entryId) : std::string("connection settings")) + ", " +
           std::string(field);
}

std::string ELocatedValue::compose() const {
    // A legacy value fails only on a damaged header, before any key is used.
    if (FLegacy) {
        return FLocation.Label() + ": cannot decode the legacy value (" + FReason + ")";
    }
    return FLocation.Label() + ": cannot decrypt (" + FReason +
           "); the key file probably doesn't match this file";
}

} // namespace velto
