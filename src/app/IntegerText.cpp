#include "app/IntegerText.h"

#include "protection/Errors.h"

namespace velto {

std::int32_t StrToInt(const QString& text) {
    const auto fail = [&text]() -> std::int32_t {
        throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
    };

    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i++] == u'-';
    }

    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == n) {
        return fail();
    }

    // Decimal must fit the signed range; hexadecimal may use all 32 bits.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const int digit = QChar(text[i]).isDigit() && text[i].unicode() < 128
                              ? text[i].unicode() - '0'
                              : (base == 16 && text[i].toLower() >= u'a' && text[i].toLower() <= u'f'
                                     ? text[i].toLower().unicode() - 'a' + 10
                                     : -1);
        if (digit < 0) {
            return fail();
        }
        value = value * base + static_cast<std::uint64_t>(digit);
        if (value > limit) {
            return fail();
        }
    }
    auto bits = static_cast<std::uint32_t>(value);
    if (negative) {
        bits = 0u - bits;
    }
    return static_cast<std::int32_t>(bits);
}

} // namespace velto
