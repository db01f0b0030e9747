#pragma once

#include "config/xml/TextPosition.h"
#include "protection/Errors.h"

#include <cstddef>
#include <optional>
#include <string>

namespace velto {

// A file that is not well-formed XML. The message is the parser's own; where the parser stopped
// comes beside it, for a caller that wants to point there.
class EXmlParseError : public EXmlError {
public:
    EXmlParseError(const std::string& message, std::ptrdiff_t offset, bool offsetInFile)
        : EXmlError(message), FOffset(offset), FOffsetInFile(offsetInFile) {}

    // Byte offset in the text the parser read.
    std::ptrdiff_t Offset() const { return FOffset; }
    // Whether that text is the file's bytes (not converted from another encoding first).
    bool OffsetInFile() const { return FOffsetInFile; }

    // Line and column (both from 1; the column counts characters), when the offset is in the file.
    using Position = TTextPosition;
    const std::optional<Position>& PositionInFile() const { return FPosition; }
    void SetPositionInFile(Position position) { FPosition = position; }

private:
    std::ptrdiff_t FOffset;
    bool FOffsetInFile;
    std::optional<Position> FPosition;
};

} // namespace velto
