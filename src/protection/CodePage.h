#pragma once

#include "protection/SecretBuffer.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velto::codepage {

// Key texts and legacy values are Windows-1251 on every host; the plaintext of an
// encrypted value uses the ANSI code page named by the installed keys.
enum class CodePage { Windows1251, Ansi };

// UTF-8 text to bytes of the code page. Characters the code page lacks become "?".
void FromUtf8(CodePage page, std::string_view utf8, SecretBuffer& bytes);

// The pieces converted as one text (Salt1, value, Salt2), without joining them first.
void FromUtf8Joined(CodePage page, std::initializer_list<std::string_view> parts, SecretBuffer& bytes);

// The bytes of a text that is no secret: the text itself when it needs no conversion (ASCII in a
// code page that keeps ASCII), otherwise converted into storage.
std::string_view BytesOf(CodePage page, std::string_view utf8, std::string& storage);

// Bytes of the code page to UTF-8 text; only secrets come this way.
void ToUtf8(CodePage page, const std::uint8_t* bytes, std::size_t size, SecretBuffer& utf8);

// True when the text survives the trip to the code page and back unchanged.
bool RoundTrips(CodePage page, std::string_view utf8);

// Whether ICU has a converter of that name that keeps ASCII as it is (an ANSI code page does).
enum class ConverterFit { Fit, Unknown, ChangesAscii };
ConverterFit CheckConverterName(const std::string& name);

enum class Conversion { Done, UnknownEncoding, Failed };

// Bytes in any encoding ICU knows by that name, converted to UTF-8 (for files that declare
// their own encoding). utf8 is left empty unless the result is Done.
Conversion ConvertToUtf8(const std::string& encoding, std::string_view bytes, std::string& utf8);

} // namespace velto::codepage
