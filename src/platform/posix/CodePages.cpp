// Code pages through ICU's converters (the C API).
#include "platform/CodePages.h"

#include <unicode/ucnv.h>

#include <array>
#include <cstring>

namespace velto::platform {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that writes "?" for what its code page lacks. A code page that has no single-byte
// "?" (UTF-16 and the like) keeps ICU's substitute.
ConverterPtr openConverter(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(name, &err));
    if (U_FAILURE(err)) {
        return nullptr;
    }
    err = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &err);
    return conv;
}

// Every converter of a thread goes through the same UTF-8 one: ICU converters must not be shared
// between threads, and opening one costs more than a short conversion.
UConverter* threadUtf8() {
    thread_local const ConverterPtr utf8 = openConverter("UTF-8");
    return utf8.get();
}

TConverted convert(UConverter* target, UConverter* source, std::string_view input, char* out,
                   std::size_t capacity) {
    // The UTF-16 that ICU passes through on the way, in a buffer of ours wiped afterwards: it
    // may be a secret.
    std::array<UChar, 256> pivot;
    const char* src = input.data();
    char* dst = out;
    UChar* pivotSource = pivot.data();
    UChar* pivotTarget = pivot.data();
    UErrorCode err = U_ZERO_ERROR;
    ucnv_convertEx(target, source, &dst, out + capacity, &src, input.data() + input.size(), pivot.data(),
                   &pivotSource, &pivotTarget, pivot.data() + pivot.size(), true, true, &err);
    ::explicit_bzero(pivot.data(), sizeof pivot);
    TConverted result;
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        result.status = TConvertStatus::TooSmall;
    } else if (U_FAILURE(err)) {
        result.status = TConvertStatus::Failed;
        result.failure = u_errorName(err);
    } else {
        result.status = TConvertStatus::Done;
        result.written = static_cast<std::size_t>(dst - out);
    }
    return result;
}

} // namespace

std::string SystemAnsiCodePage() {
    return "windows-1251";
}

struct TCodePage::TImpl {
    ConverterPtr conv;
};

TCodePage::TCodePage(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}

TCodePage::~TCodePage() = default;

std::unique_ptr<TCodePage> TCodePage::Open(const std::string& name) {
    auto impl = std::make_unique<TImpl>();
    impl->conv = openConverter(name.c_str());
    if (!impl->conv || threadUtf8() == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<TCodePage>(new TCodePage(std::move(impl)));
}

bool TCodePage::SingleByte() const {
    return ucnv_getType(FImpl->conv.get()) == UCNV_SBCS;
}

TConverted TCodePage::FromUtf8(std::string_view utf8, char* out, std::size_t capacity) {
    return convert(FImpl->conv.get(), threadUtf8(), utf8, out, capacity);
}

TConverted TCodePage::ToUtf8(std::string_view bytes, char* out, std::size_t capacity) {
    return convert(threadUtf8(), FImpl->conv.get(), bytes, out, capacity);
}

} // namespace velto::platform
