#include "CodePage.h"

#include "Errors.h"
#include "KeyStoreInternal.h"

#include <unicode/ucnv.h>

#include <memory>

namespace velto::codepage {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openConverter(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(name, &err));
    if (U_FAILURE(err)) {
        throw Exception(std::string("Unable to open the code page converter ") + name);
    }
    ucnv_setSubstChars(conv.get(), "?", 1, &err);
    if (U_FAILURE(err)) {
        throw Exception(std::string("Unable to set the substitute character of ") + name);
    }
    return conv;
}

// Opening a converter costs far more than a short conversion, so each thread keeps
// its own open ones (ICU converters must not be shared between threads).
struct ThreadConverters {
    ConverterPtr utf8 = openConverter("UTF-8");
    ConverterPtr windows1251 = openConverter("windows-1251");
    ConverterPtr ansi;
    std::string ansiName;

    UConverter* get(CodePage page) {
        if (page == CodePage::Windows1251) {
            return windows1251.get();
        }
        const std::string& wanted = internal::AnsiCodePageName();
        if (!ansi || ansiName != wanted) {
            ansi = openConverter(wanted.c_str());
            ansiName = wanted;
        }
        return ansi.get();
    }
};

ThreadConverters& converters() {
    thread_local ThreadConverters instance;
    return instance;
}

// Converts the whole input in one go, growing the output until it fits.
template <class Bytes>
void convert(UConverter* target, UConverter* source, const char* input, std::size_t size, Bytes& out,
             std::size_t firstGuess) {
    std::size_t capacity = firstGuess + 8;
    for (;;) {
        out.resize(capacity);
        const char* src = input;
        char* dst = reinterpret_cast<char*>(out.data());
        UErrorCode err = U_ZERO_ERROR;
        ucnv_convertEx(target, source, &dst, reinterpret_cast<char*>(out.data()) + capacity, &src,
                       input + size, nullptr, nullptr, nullptr, nullptr, true, true, &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            capacity *= 2;
            continue;
        }
        if (U_FAILURE(err)) {
            throw Exception(std::string("Code page conversion failed: ") + u_errorName(err));
        }
        out.resize(static_cast<std::size_t>(dst - reinterpret_cast<char*>(out.data())));
        return;
    }
}

} // namespace

void FromUtf8(CodePage page, std::string_view utf8, std::string& bytes) {
    ThreadConverters& c = converters();
    convert(c.get(page), c.utf8.get(), utf8.data(), utf8.size(), bytes, utf8.size());
}

void FromUtf8(CodePage page, std::string_view utf8, Botan::secure_vector<std::uint8_t>& bytes) {
    ThreadConverters& c = converters();
    convert(c.get(page), c.utf8.get(), utf8.data(), utf8.size(), bytes, utf8.size());
}

void ToUtf8(CodePage page, const std::uint8_t* bytes, std::size_t size, std::string& utf8) {
    ThreadConverters& c = converters();
    convert(c.utf8.get(), c.get(page), reinterpret_cast<const char*>(bytes), size, utf8, size * 2);
}

bool RoundTrips(CodePage page, std::string_view utf8) {
    std::string bytes;
    std::string back;
    FromUtf8(page, utf8, bytes);
    ToUtf8(page, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), back);
    return back == utf8;
}

void CheckConverterName(const std::string& name) {
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(name.c_str(), &err));
    if (U_FAILURE(err)) {
        throw EKeyFileError("no converter named \"" + name + "\"");
    }
}

} // namespace velto::codepage
