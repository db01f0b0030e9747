#pragma once

#include "config/xml/TextPosition.h"
#include "protection/Errors.h"

#include <cstddef>
#include <optional>
#include <string>

namespace velto {

// Why the parser stopped, one for each of its own failures.
enum class TXmlParseStatus {
    FileNotFound,
    InputOutput,
    OutOfMemory,
    Internal,
    UnrecognizedTag,          // '<' followed by no tag the parser knows
    BadProcessingInstruction, // "<?...?>" or the XML declaration
    BadComment,
    BadCdata,
    BadDoctype,
    BadText,
    BadStartElement,
    BadAttribute,
    BadEndElement,
    EndElementMismatch, // an end tag that closes another element, or none at all
    AppendInvalidRoot,
    NoDocumentElement,
};

// A file that is not well-formed XML. The message is the parser's own; where the parser stopped
// comes beside it, for a caller that wants to point there.
class EXmlParseError : public EXmlError {
public:
    EXmlParseError(const std::string& message, TXmlParseStatus status, std::ptrdiff_t offset,
                   bool offsetInFile)
        : EXmlError(message), FStatus(status), FOffset(offset), FOffsetInFile(offsetInFile) {}

    TXmlParseStatus Status() const { return FStatus; }

    // Byte offset in the text the parser read.
    std::ptrdiff_t Offset() const { return FOffset; }
    // Whether that text is the file's bytes (not converted from another encoding first).
    bool OffsetInFile() const { return FOffsetInFile; }

    // Line and column (both from 1; the column counts characters), when the offset is in the file.
    using Position = TTextPosition;
    const std::optional<Position>& PositionInFile() const { return FPosition; }
    void SetPositionInFile(Position position) { FPosition = position; }

private:
    TXmlParseStatus FStatus;
    std::ptrdiff_t FOffset;
    bool FOffsetInFile;
    std::optional<Position> FPosition;
};

} // namespace velto
