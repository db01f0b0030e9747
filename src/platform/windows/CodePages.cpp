#include "platform/CodePages.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velto::platform {

struct TCodePage::TImpl {
    UINT page = 0;
    bool singleByte = false;
};

namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// UTF-16 by its byte order: Windows numbers them, but MultiByteToWideChar takes neither, so the
// bytes are copied to and from the UTF-16 on the way here.
constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;

// The number after a prefix, when the rest is all digits.
UINT numberAfter(const std::string& name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    UINT value = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || value > 100000) {
            return 0;
        }
        value = value * 10 + static_cast<UINT>(name[i] - '0');
    }
    return value;
}

// The Windows code page number of a name as the files and key files write it.
UINT pageOfName(const std::string& given) {
    const std::string name = lowerAscii(given);
    if (name == "utf-8" || name == "utf8") {
        return CP_UTF8;
    }
    if (name == "us-ascii" || name == "ascii") {
        return 20127;
    }
    if (name == "utf-16le") {
        return kUtf16Le;
    }
    if (name == "utf-16be") {
        return kUtf16Be;
    }
    // Names ICU knows for the East Asian pages.
    if (name == "shift_jis" || name == "sjis" || name == "windows-31j") {
        return 932;
    }
    if (name == "iso-2022-jp") {
        return 50220;
    }
    if (name == "euc-jp") {
        return 20932;
    }
    if (name == "gbk" || name == "gb2312") {
        return 936;
    }
    if (name == "big5") {
        return 950;
    }
    if (name == "euc-kr") {
        return 949;
    }
    if (name == "koi8-r") {
        return 20866;
    }
    if (name == "koi8-u") {
        return 21866;
    }
    if (const UINT part = numberAfter(name, "iso-8859-"); part >= 1 && part <= 15) {
        return 28590 + part;
    }
    if (const UINT part = numberAfter(name, "iso8859-"); part >= 1 && part <= 15) {
        return 28590 + part;
    }
    for (const std::string_view prefix : {"windows-", "cp", "ibm-", "ibm"}) {
        if (const UINT page = numberAfter(name, prefix)) {
            return page;
        }
    }
    return 0;
}

// The UTF-16 on the way, wiped when it goes.
class WipedWide {
public:
    explicit WipedWide(std::size_t size) : FText(size) {}
    ~WipedWide() { ::SecureZeroMemory(FText.data(), FText.size() * sizeof(wchar_t)); }
    WipedWide(const WipedWide&) = delete;
    WipedWide& operator=(const WipedWide&) = delete;
    wchar_t* Data() { return FText.data(); }
    int Size() const { return static_cast<int>(FText.size()); }

private:
    std::vector<wchar_t> FText;
};

TConverted failed(const char* why) {
    TConverted result;
    result.status = TConvertStatus::Failed;
    result.failure = why;
    return result;
}

// A character outside the Basic Multilingual Plane is two UTF-16 units, which WideCharToMultiByte
// substitutes one by one ("??"); a single-byte code page has none of them, so each pair becomes one
// character that it lacks too, and one "?" as ICU writes.
void onePerCharacter(WipedWide& wide, int& length) {
    wchar_t* text = wide.Data();
    int kept = 0;
    for (int i = 0; i < length; ++i) {
        if (IS_HIGH_SURROGATE(text[i]) && i + 1 < length && IS_LOW_SURROGATE(text[i + 1])) {
            text[kept++] = 0xFFFD;
            ++i;
        } else {
            text[kept++] = text[i];
        }
    }
    length = kept;
}

bool isUtf16(UINT page) {
    return page == kUtf16Le || page == kUtf16Be;
}

// The UTF-16 of `input` in code page `from`; nothing for text that is not valid there.
std::unique_ptr<WipedWide> toWide(UINT from, std::string_view input) {
    if (isUtf16(from)) {
        if (input.size() % 2 != 0) {
            return nullptr;
        }
        auto wide = std::make_unique<WipedWide>(input.size() / 2);
        const int low = from == kUtf16Le ? 0 : 1;
        for (int i = 0; i < wide->Size(); ++i) {
            const auto byteAt = [&](int k) { return static_cast<unsigned char>(input[2 * i + k]); };
            wide->Data()[i] = static_cast<wchar_t>(byteAt(low) | (byteAt(1 - low) << 8));
        }
        return wide;
    }
    const int size = static_cast<int>(input.size());
    const int wideLength = ::MultiByteToWideChar(from, 0, input.data(), size, nullptr, 0);
    if (wideLength <= 0) {
        return nullptr;
    }
    auto wide = std::make_unique<WipedWide>(static_cast<std::size_t>(wideLength));
    ::MultiByteToWideChar(from, 0, input.data(), size, wide->Data(), wide->Size());
    return wide;
}

// The UTF-16 in `wide` as bytes of code page `to`.
TConverted fromWide(UINT to, WipedWide& wide, int wideSize, char* out, std::size_t capacity) {
    TConverted result;
    if (isUtf16(to)) {
        const std::size_t length = static_cast<std::size_t>(wideSize) * 2;
        if (length > capacity) {
            result.status = TConvertStatus::TooSmall;
            return result;
        }
        const int low = to == kUtf16Le ? 0 : 1;
        for (int i = 0; i < wideSize; ++i) {
            const auto unit = static_cast<unsigned>(wide.Data()[i]);
            out[2 * i + low] = static_cast<char>(unit & 0xFF);
            out[2 * i + 1 - low] = static_cast<char>(unit >> 8);
        }
        result.status = TConvertStatus::Done;
        result.written = length;
        return result;
    }
    // No look-alikes ("a" for "ă"): what the code page lacks becomes "?". UTF-8, UTF-7 and the
    // stateful pages (ISO-2022 and the like) take neither the flag nor a default character.
    const bool utf = to == CP_UTF8 || to == CP_UTF7 || (to >= 50220 && to <= 50229) || to == 52936 ||
                     to == 54936 || (to >= 57002 && to <= 57011) || to == 42;
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* substitute = utf ? nullptr : "?";
    const int length =
        ::WideCharToMultiByte(to, flags, wide.Data(), wideSize, nullptr, 0, substitute, nullptr);
    if (length <= 0) {
        return failed("WideCharToMultiByte");
    }
    if (static_cast<std::size_t>(length) > capacity) {
        result.status = TConvertStatus::TooSmall;
        return result;
    }
    ::WideCharToMultiByte(to, flags, wide.Data(), wideSize, out, length, substitute, nullptr);
    result.status = TConvertStatus::Done;
    result.written = static_cast<std::size_t>(length);
    return result;
}

// Bytes of `from` to bytes of `to` through UTF-16.
TConverted convert(UINT from, UINT to, std::string_view input, char* out, std::size_t capacity,
                   bool toSingleByte = false) {
    if (input.empty()) {
        TConverted result;
        result.status = TConvertStatus::Done;
        return result;
    }
    const std::unique_ptr<WipedWide> wide = toWide(from, input);
    if (!wide) {
        return failed("MultiByteToWideChar");
    }
    int wideSize = wide->Size();
    if (toSingleByte) {
        onePerCharacter(*wide, wideSize);
    }
    return fromWide(to, *wide, wideSize, out, capacity);
}

} // namespace

std::string SystemAnsiCodePage() {
    // The key file's ansi_code_page, when it names one, overrides this.
    return "windows-" + std::to_string(::GetACP());
}

std::unique_ptr<TCodePage> TCodePage::Open(const std::string& name) {
    const UINT page = pageOfName(name);
    auto impl = std::make_unique<TImpl>();
    impl->page = page;
    if (!isUtf16(page)) {
        CPINFOEXW info{};
        if (page == 0 || !::IsValidCodePage(page) || !::GetCPInfoExW(page, 0, &info)) {
            return nullptr;
        }
        impl->singleByte = info.MaxCharSize == 1;
    }
    return std::unique_ptr<TCodePage>(new TCodePage(std::move(impl)));
}

TCodePage::TCodePage(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}

TCodePage::~TCodePage() = default;

bool TCodePage::SingleByte() const {
    return FImpl->singleByte;
}

TConverted TCodePage::FromUtf8(std::string_view utf8, char* out, std::size_t capacity) {
    return convert(CP_UTF8, FImpl->page, utf8, out, capacity, FImpl->singleByte);
}

TConverted TCodePage::ToUtf8(std::string_view bytes, char* out, std::size_t capacity) {
    return convert(FImpl->page, CP_UTF8, bytes, out, capacity);
}

} // namespace velto::platform
