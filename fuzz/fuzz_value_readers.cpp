// Integer and flag texts of arbitrary bytes; a readable integer must read back from its decimal form.
#include "config/internal/ValueReaders.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velto;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<std::int32_t> value = ReadInteger(text)) {
        if (ReadInteger(std::to_string(*value)) != value) {
            std::abort();
        }
    }
    (void)ReadFlag(text);
    return 0;
}
