// Reads key files made of arbitrary bytes.
#include "Errors.h"
#include "FuzzSupport.h"
#include "KeyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static velto::fuzz::MemoryFile file;
    try {
        (void)velto::LoadKeyFile(file.write(data, size));
    } catch (const velto::Exception&) {
    }
    return 0;
}
