#pragma once

#include <cstddef>
#include <string_view>

namespace velto {

// Where a byte of a document stands for a person reading it: line and column, both from 1.
struct TTextPosition {
    std::size_t line = 1;
    std::size_t column = 1; // in characters, not the bytes of UTF-8
};

// The position of the byte at `offset` in UTF-8 text (an offset past the end: the end).
TTextPosition PositionInText(std::string_view text, std::size_t offset);

} // namespace velto
