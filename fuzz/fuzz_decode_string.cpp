// Decodes arbitrary legacy texts, read both as Base64 and as the plain encoded form.
#include "FuzzSupport.h"
#include "protection/EncryptTools.h"
#include "protection/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velto;
    fuzz::InstallTestKeysOnce();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool base64Input : {false, true}) {
        try {
            TEncryptTools::DecodeString(text, base64Input);
        } catch (const Exception&) {
        }
    }
    return 0;
}
