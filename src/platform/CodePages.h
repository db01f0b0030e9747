#pragma once

// Conversion between UTF-8 and the code pages of the files and keys this program reads (single-byte
// Windows code pages above all), behind one small class: ICU on every system today.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velto::platform {

// The ANSI code page of this system by the name the converter knows: on Windows "windows-" +
// GetACP(); elsewhere "windows-1251", the one the files come from.
std::string SystemAnsiCodePage();

enum class TConvertStatus {
    Done,     // the whole input converted; `written` bytes are in the output
    TooSmall, // the output was too small: nothing usable was written, call again with more room
    Failed,   // the input is not valid text of its encoding
};

struct TConverted {
    TConvertStatus status = TConvertStatus::Failed;
    std::size_t written = 0;
    // With Failed: the converter's name for what went wrong ("U_INVALID_CHAR_FOUND"), for a message.
    const char* failure = "";
};

// One open converter between UTF-8 and a code page. Opening one costs far more than a short
// conversion, so callers keep them; one must not be used by two threads at once. A character
// the code page lacks becomes "?" on the way there (never a look-alike: no best-fit mapping; a
// Windows implementation through WideCharToMultiByte needs WC_NO_BEST_FIT_CHARS and "?" as the
// default character). Every byte of a single-byte code page converts to UTF-8 (windows-1251:
// 0x98 becomes U+0098). The UTF-16 held on the way is wiped: the text may be a secret.
class TCodePage {
public:
    // Nothing when the system knows no code page of that name ("windows-1251", "cp1251",
    // "UTF-8", "ISO-8859-1", ...).
    static std::unique_ptr<TCodePage> Open(const std::string& name);
    ~TCodePage();
    TCodePage(const TCodePage&) = delete;
    TCodePage& operator=(const TCodePage&) = delete;

    // One byte per character and no state between calls: pieces of a text convert on their own.
    bool SingleByte() const;

    // UTF-8 text to bytes of the code page, into out[0, capacity).
    TConverted FromUtf8(std::string_view utf8, char* out, std::size_t capacity);
    // Bytes of the code page to UTF-8 text, into out[0, capacity).
    TConverted ToUtf8(std::string_view bytes, char* out, std::size_t capacity);

    struct TImpl;

private:
    explicit TCodePage(std::unique_ptr<TImpl> impl);
    std::unique_ptr<TImpl> FImpl;
};

} // namespace velto::platform
