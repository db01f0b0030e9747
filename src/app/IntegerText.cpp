#include "app/IntegerText.h"

#include "config/model/IntegerParsing.h"
#include "protection/Errors.h"

namespace velto {

std::int32_t StrToInt(const QString& text) {
    // Other scripts' digits and letters become bytes above 127 in UTF-8, which are no digits.
    const QByteArray utf8 = text.toUtf8();
    if (const auto value = ParseInteger(
            std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), THexRange::AllBits)) {
        return *value;
    }
    throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
}

} // namespace velto
