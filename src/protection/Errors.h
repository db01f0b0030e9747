#pragma once

#include "protection/KeyFileProblem.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace velto {

// Every failure of the system is one of these. Messages are final texts: never
// put key material or a clear secret into one.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* kind() const noexcept { return "Exception"; }
};

#define VELTO_DECLARE_ERROR(Name)                                                                            \
    class Name : public Exception {                                                                          \
    public:                                                                                                  \
        using Exception::Exception;                                                                          \
        const char* kind() const noexcept override { return #Name; }                                         \
    };

// A missing file, an invalid "ID" attribute, a configuration ID not in the table.
VELTO_DECLARE_ERROR(EArgumentException)
// A repeated ID in the entry table.
VELTO_DECLARE_ERROR(EListError)
// An encrypted value whose salts do not match.
VELTO_DECLARE_ERROR(EEncodingError)
// A cipher or hash choice outside its enumeration.
VELTO_DECLARE_ERROR(EInvalidArgument)
// A required attribute that is absent.
VELTO_DECLARE_ERROR(EVariantTypeCastError)
// What the XML layer reports: parse errors, a missing root, a value element that is not text.
VELTO_DECLARE_ERROR(EXmlError)
// Text that does not convert to an integer.
VELTO_DECLARE_ERROR(EConvertError)
// Reading or writing a file failed.
VELTO_DECLARE_ERROR(EInOutError)
#undef VELTO_DECLARE_ERROR

// The key file is missing, unreadable or invalid, or a save needs keys that were missing.
class EKeyFileError : public Exception {
public:
    explicit EKeyFileError(TKeyFileProblem problem)
        : Exception(KeyFileProblemMessage(problem)), FProblem(std::move(problem)) {}
    const char* kind() const noexcept override { return "EKeyFileError"; }
    const TKeyFileProblem& Problem() const { return FProblem; }

private:
    TKeyFileProblem FProblem;
};

} // namespace velto
