#include "config/xml/TextPosition.h"

#include <algorithm>

namespace velto {

TTextPosition PositionInText(std::string_view text, std::size_t offset) {
    TTextPosition position;
    offset = std::min(offset, text.size());
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++position.column; // a continuation byte of UTF-8 belongs to the character before
        }
    }
    return position;
}

} // namespace velto
