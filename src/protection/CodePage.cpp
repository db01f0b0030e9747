#include "protection/CodePage.h"

#include "protection/Errors.h"
#include "protection/internal/KeyStoreInternal.h"

#include "platform/CodePages.h"
#include "platform/ThreadState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace velto::codepage {

namespace {

using platform::TCodePage;
using CodePagePtr = std::unique_ptr<TCodePage>;

// The one place converters are opened: nothing when the system doesn't know the name, otherwise a
// converter that writes "?" for what its code page lacks.
CodePagePtr openConverter(const char* name) {
    CodePagePtr conv = TCodePage::Open(name);
    if (!conv) {
        throw Exception(std::string("Unable to open the code page converter ") + name);
    }
    return conv;
}

// Opening a converter costs far more than a short conversion, so each thread keeps
// its own open ones (ICU converters must not be shared between threads).
// The UTF-8 that ICU makes of one byte of a single-byte code page.
struct Utf8OfByte {
    std::array<char, 7> bytes;
    std::uint8_t size;
};

struct Converter {
    CodePagePtr conv;
    // ASCII maps to itself both ways: pure ASCII text needs no conversion.
    bool asciiTransparent = false;
    // One byte per character and no state: the pieces of a text convert on their own.
    bool singleByte = false;
    // For a single-byte code page, every byte as ICU converts it to UTF-8: a text then converts
    // byte by byte through the table, to the same result without ICU's per-call cost.
    std::vector<Utf8OfByte> toUtf8;
};

bool isAscii(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(p[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

struct ThreadConverters {
    Converter windows1251 = open("windows-1251");
    Converter ansi;
    std::string ansiName;
    unsigned ansiGeneration = 0;

    Converter open(const char* name);

    const Converter& get(CodePage page) {
        if (page == CodePage::Windows1251) {
            return windows1251;
        }
        const unsigned generation = internal::KeysGeneration();
        if (!ansi.conv || generation != ansiGeneration) {
            const std::string wanted = internal::AnsiCodePageName();
            if (!ansi.conv || wanted != ansiName) {
                ansi = open(wanted.c_str());
                ansiName = wanted;
            }
            ansiGeneration = generation;
        }
        return ansi;
    }
};

ThreadConverters& converters() {
    return platform::ThreadState<ThreadConverters>();
}

enum class Direction { FromUtf8, ToUtf8 };

// Converts the whole input in one go, appending it to the output, which grows until it fits.
template <class Bytes>
platform::TConverted tryConvert(TCodePage& page, Direction direction, const char* input, std::size_t size,
                                Bytes& out, std::size_t firstGuess) {
    const std::size_t start = out.size();
    std::size_t capacity = firstGuess + 8;
    for (;;) {
        out.resize(start + capacity);
        char* const begin = reinterpret_cast<char*>(out.data()) + start;
        const std::string_view text(input, size);
        const platform::TConverted result = direction == Direction::FromUtf8
                                                ? page.FromUtf8(text, begin, capacity)
                                                : page.ToUtf8(text, begin, capacity);
        if (result.status != platform::TConvertStatus::TooSmall) {
            out.resize(start + (result.status == platform::TConvertStatus::Done ? result.written : 0));
            return result;
        }
        capacity *= 2;
    }
}

void throwIfFailed(const platform::TConverted& result) {
    if (result.status != platform::TConvertStatus::Done) {
        throw Exception(std::string("Code page conversion failed: ") + result.failure);
    }
}

// Replaces the output with the converted input.
template <class Bytes>
void convert(TCodePage& page, Direction direction, const char* input, std::size_t size, Bytes& out,
             std::size_t firstGuess) {
    out.clear();
    throwIfFailed(tryConvert(page, direction, input, size, out, firstGuess));
}

// Whether the characters keep their bytes both ways: the salts are ASCII and must be the same
// bytes in the code page as in every other writer's.
// A code page that can't even convert them (UTF-16 on Windows takes no odd length) keeps nothing.
bool keepsAscii(TCodePage& page, const std::string& ascii) {
    std::string there;
    std::string back;
    const auto done = [](const platform::TConverted& result) {
        return result.status == platform::TConvertStatus::Done;
    };
    return done(tryConvert(page, Direction::FromUtf8, ascii.data(), ascii.size(), there, ascii.size())) &&
           done(tryConvert(page, Direction::ToUtf8, ascii.data(), ascii.size(), back, ascii.size())) &&
           there == ascii && back == ascii;
}

Converter ThreadConverters::open(const char* name) {
    Converter c;
    c.conv = openConverter(name);
    std::string ascii(128, '\0');
    for (int i = 0; i < 128; ++i) {
        ascii[static_cast<std::size_t>(i)] = static_cast<char>(i);
    }
    c.asciiTransparent = keepsAscii(*c.conv, ascii);
    c.singleByte = c.conv->SingleByte();
    if (c.singleByte) {
        c.toUtf8.resize(256);
        std::string one;
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            convert(*c.conv, Direction::ToUtf8, &byte, 1, one, 4);
            if (one.size() > c.toUtf8[0].bytes.size()) {
                c.toUtf8.clear(); // a byte with a long expansion: ICU converts every text
                break;
            }
            std::copy(one.begin(), one.end(), c.toUtf8[static_cast<std::size_t>(b)].bytes.begin());
            c.toUtf8[static_cast<std::size_t>(b)].size = static_cast<std::uint8_t>(one.size());
        }
    }
    return c;
}

template <class Bytes> void fromUtf8(CodePage page, std::string_view utf8, Bytes& bytes) {
    ThreadConverters& c = converters();
    const Converter& target = c.get(page);
    if (target.asciiTransparent && isAscii(utf8.data(), utf8.size())) {
        bytes.assign(utf8.begin(), utf8.end());
        return;
    }
    convert(*target.conv, Direction::FromUtf8, utf8.data(), utf8.size(), bytes, utf8.size());
}

} // namespace

std::string_view BytesOf(CodePage page, std::string_view utf8, std::string& storage) {
    if (converters().get(page).asciiTransparent && isAscii(utf8.data(), utf8.size())) {
        return utf8;
    }
    fromUtf8(page, utf8, storage);
    return storage;
}

void FromUtf8Joined(CodePage page, std::initializer_list<std::string_view> parts, SecretBuffer& bytes) {
    ThreadConverters& c = converters();
    const Converter& target = c.get(page);
    bytes.clear();
    if (!target.singleByte) {
        SecretBuffer text;
        for (const std::string_view part : parts) {
            text.insert(text.end(), part.begin(), part.end());
        }
        fromUtf8(page, AsText(text), bytes);
        return;
    }
    std::size_t size = 0;
    for (const std::string_view part : parts) {
        size += part.size();
    }
    bytes.reserve(size + 8); // a single-byte code page gives at most a byte per UTF-8 byte
    for (const std::string_view part : parts) {
        if (target.asciiTransparent && isAscii(part.data(), part.size())) {
            bytes.insert(bytes.end(), part.begin(), part.end());
            continue;
        }
        throwIfFailed(
            tryConvert(*target.conv, Direction::FromUtf8, part.data(), part.size(), bytes, part.size()));
    }
}

void FromUtf8(CodePage page, std::string_view utf8, SecretBuffer& bytes) {
    fromUtf8(page, utf8, bytes);
}

void ToUtf8(CodePage page, const std::uint8_t* bytes, std::size_t size, SecretBuffer& utf8) {
    ThreadConverters& c = converters();
    const Converter& source = c.get(page);
    const char* input = reinterpret_cast<const char*>(bytes);
    if (source.asciiTransparent && isAscii(input, size)) {
        utf8.assign(input, input + size);
        return;
    }
    if (source.toUtf8.empty()) {
        convert(*source.conv, Direction::ToUtf8, input, size, utf8, size * 3);
        return;
    }
    std::size_t length = 0;
    for (std::size_t i = 0; i < size; ++i) {
        length += source.toUtf8[bytes[i]].size;
    }
    // Each entry is copied whole, a fixed size the compiler copies at once; the end is cut back.
    const std::size_t slack = sizeof(Utf8OfByte::bytes);
    utf8.resize(length + slack);
    char* out = utf8.data();
    for (std::size_t i = 0; i < size; ++i) {
        const Utf8OfByte& one = source.toUtf8[bytes[i]];
        std::memcpy(out, one.bytes.data(), slack);
        out += one.size;
    }
    utf8.resize(length);
}

bool RoundTrips(CodePage page, std::string_view utf8) {
    SecretBuffer bytes;
    SecretBuffer back;
    FromUtf8(page, utf8, bytes);
    ToUtf8(page, AsBytes(bytes), bytes.size(), back);
    return AsText(back) == utf8;
}

ConverterFit CheckConverterName(const std::string& name) {
    const CodePagePtr conv = TCodePage::Open(name);
    if (!conv) {
        return ConverterFit::Unknown;
    }
    // The salts are ASCII and must be the same bytes in the ANSI code page as in every other
    // writer's (UTF-16, EBCDIC and the like would give files no other program reads).
    std::string ascii;
    for (char c = 0x20; c < 0x7F; ++c) {
        ascii += c;
    }
    if (!keepsAscii(*conv, ascii)) {
        return ConverterFit::ChangesAscii;
    }
    return ConverterFit::Fit;
}

Conversion ConvertToUtf8(const std::string& encoding, std::string_view bytes, std::string& utf8) {
    const CodePagePtr source = TCodePage::Open(encoding);
    if (!source) {
        return Conversion::UnknownEncoding;
    }
    // A byte gives at most one character of at most three UTF-8 bytes in the usual code pages.
    const platform::TConverted result =
        tryConvert(*source, Direction::ToUtf8, bytes.data(), bytes.size(), utf8, bytes.size() * 3);
    return result.status == platform::TConvertStatus::Done ? Conversion::Done : Conversion::Failed;
}

} // namespace velto::codepage
