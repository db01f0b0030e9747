#pragma once

#include "CipherFactory.h"

#include <string>
#include <string_view>

namespace velto::internal {

// The encrypted value text: Salt1 + value + Salt2 in the ANSI code page, enciphered in CBC with
// residual block termination, as Base64 with a CR LF after every 57 bytes.
std::string EncryptValueText(const KeyedCipher& keyed, std::string_view value, std::string_view salt1,
                             std::string_view salt2);

// The value between the salts. Throws EEncodingError
// "TEncryptTools.DecryptString: invalid encrypted value" when they are not in place.
std::string DecryptValueText(const KeyedCipher& keyed, std::string_view text, std::string_view salt1,
                             std::string_view salt2);

} // namespace velto::internal
