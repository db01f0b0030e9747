#pragma once

#include "platform/SavePrimitives.h"
#include "protection/Errors.h"

#include <string>
#include <utility>

namespace velto {

// Why a configuration file did not load, by kind, for a caller that words the reason itself; the
// exceptions' own messages are the English ones of the command line. The names are the file's
// own text, as it spells them.
enum class TLoadFaultCode {
    OpenFailed,                // `file` can't be read: `error`
    FileNotFound,              // `file` is not there, or is a folder
    UnsupportedEncoding,       // the XML declaration names `encoding`, which no converter knows
    InvalidInEncoding,         // the bytes are not valid in the declared `encoding`
    NoDocumentElement,         // the document has no element at all
    SecondDocumentElement,     // more than one element at the top
    DoctypeAfterRoot,          // a document type declaration after the document element
    SecondDoctype,             // more than one document type declaration
    TextOutsideRoot,           // text or CDATA beside the document element
    CommentDashesOutsideRoot,  // "--" in a comment at the top level
    InvalidCharacter,          // a character XML does not allow, in `element` (its `attribute`)
    UndefinedEntity,           // an entity reference other than the five predefined ones, ditto
    InvalidCharacterReference, // "&#...;" that is no XML character, ditto
    CdataEndInText,            // "]]>" in the text of `element`
    CommentDashes,             // "--" in a comment inside `element`
    LessThanInAttribute,       // '<' in `attribute` of `element`
    DuplicateAttribute,        // `attribute` twice in `element`
    RootNotFound,              // no top-level element named `element`
    NotSingleText,             // the value element `element` holds more than one text
    InvalidEntryId,            // the `attribute` of the entry element `element` is no ID
};

// The `element` of a fault in the document type declaration, which is checked like an element.
inline constexpr const char* kDoctypePlace = "!DOCTYPE";

struct TLoadFault {
    TLoadFaultCode code = TLoadFaultCode::OpenFailed;
    std::string file;
    platform::TError error = 0;
    std::string element;
    std::string attribute; // empty: the element's text
    std::string encoding;
};

// A fault at a place of the document: in `element` (in its `attribute`, if given).
inline TLoadFault FaultAt(TLoadFaultCode code, std::string element = {}, std::string attribute = {}) {
    TLoadFault fault;
    fault.code = code;
    fault.element = std::move(element);
    fault.attribute = std::move(attribute);
    return fault;
}

// A fault of the file as a whole.
inline TLoadFault FileFault(TLoadFaultCode code, std::string file, platform::TError error = 0) {
    TLoadFault fault;
    fault.code = code;
    fault.file = std::move(file);
    fault.error = error;
    return fault;
}

inline TLoadFault EncodingFault(TLoadFaultCode code, std::string encoding) {
    TLoadFault fault;
    fault.code = code;
    fault.encoding = std::move(encoding);
    return fault;
}

// What a failed load carries beside its kind of error (EXmlError, EArgumentException, ...).
class ELoadFault {
public:
    virtual ~ELoadFault() = default;
    const TLoadFault& Fault() const { return FFault; }

protected:
    explicit ELoadFault(TLoadFault fault) : FFault(std::move(fault)) {}

private:
    TLoadFault FFault;
};

// Still caught as its Kind, and named by it on the command line.
template <class Kind> class TLoadFaultError final : public Kind, public ELoadFault {
public:
    TLoadFaultError(const std::string& message, TLoadFault fault)
        : Kind(message), ELoadFault(std::move(fault)) {}
};

} // namespace velto
