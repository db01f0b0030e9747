#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace velto::fuzz {

// Splits one input into two parts at the first "\n--8<--\n" (the second is empty without it),
// so that one target can take a configuration file and the bytes of another file.
inline std::pair<std::string_view, std::string_view> SplitInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view kCut = "\n--8<--\n";
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t at = all.find(kCut);
    if (at == std::string_view::npos) {
        return {all, {}};
    }
    return {all.substr(0, at), all.substr(at + kCut.size())};
}

} // namespace velto::fuzz
