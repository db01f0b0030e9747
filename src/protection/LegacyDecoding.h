#pragma once

#include <string>
#include <string_view>

namespace velto::internal {

// The body of TEncryptTools::DecodeString: the header checks, then CFB-8 under the key from
// the installed legacy pass phrase. Throws Exception "Unable to decode string!".
std::string DecodeLegacyValue(std::string_view text, bool base64Input);

} // namespace velto::internal
