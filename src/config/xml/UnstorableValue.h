#pragma once

#include "protection/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace velto {

// Why a value can't be written into the file.
enum class TUnstorableReason {
    CodePage, // a protected value with characters the ANSI code page `CodePage()` lacks
    Xml,      // control characters or broken UTF-8, which no XML file holds
};

// A save refused before anything is written, naming the field (its name in the field table) and,
// for an entry's field, the entry; the message is the command line's English one.
class EUnstorableValue : public EEncodingError {
public:
    EUnstorableValue(const std::string& message, std::string field, std::optional<std::int32_t> entryId,
                     TUnstorableReason reason, std::string codePage = {})
        : EEncodingError(message), FField(std::move(field)), FEntryId(entryId), FReason(reason),
          FCodePage(std::move(codePage)) {}

    const std::string& Field() const { return FField; }
    std::optional<std::int32_t> EntryId() const { return FEntryId; }
    TUnstorableReason Reason() const { return FReason; }
    const std::string& CodePage() const { return FCodePage; }

private:
    std::string FField;
    std::optional<std::int32_t> FEntryId;
    TUnstorableReason FReason;
    std::string FCodePage;
};

} // namespace velto
