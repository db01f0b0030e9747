#pragma once

#include "protection/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velto {

// Where a protected value sits: in the connection settings, or in the entry with a given ID.
struct TValueLocation {
    std::optional<std::int32_t> entryId; // nothing: the connection settings
    std::string_view field;              // "sslKeyPassword", "userName", "password"

    // "connectionSettings.sslKeyPassword", "dbConnections[2].password"
    std::string FieldPath() const;
    // "connection settings, sslKeyPassword", "entry 2, password"
    std::string Label() const;
};

// A protected value that value protection could not read, with where it sits in the file. The
// thrown object keeps the kind of the original error (TLocatedValueError<EEncodingError> is
// still caught as EEncodingError); its message names the place and keeps the original text.
class ELocatedValue {
public:
    virtual ~ELocatedValue() = default;
    const TValueLocation& Location() const { return FLocation; }
    // The message of value protection itself.
    const std::string& Reason() const { return FReason; }
    // A value of the old format that could not be decoded (rather than one that did not decrypt).
    bool Legacy() const { return FLegacy; }
    // The loader learns the entry's ID only after its values were read.
    void SetEntryId(std::int32_t id) {
        FLocation.entryId = id;
        FMessage = compose();
    }

protected:
    ELocatedValue(TValueLocation location, std::string reason, bool legacy)
        : FLocation(location), FReason(std::move(reason)), FLegacy(legacy), FMessage(compose()) {}
    const std::string& message() const { return FMessage; }

private:
    std::string compose() const;

    TValueLocation FLocation;
    std::string FReason;
    bool FLegacy;
    std::string FMessage;
};

template <class Kind> class TLocatedValueError final : public Kind, public ELocatedValue {
public:
    TLocatedValueError(TValueLocation location, const Kind& original, bool legacy)
        : Kind(original.what()), ELocatedValue(location, original.what(), legacy) {}
    const char* what() const noexcept override { return message().c_str(); }
};

} // namespace velto
