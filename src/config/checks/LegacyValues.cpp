/*
 * Looks for protected values below version 3 that hold control characters or malformed UTF-8, and
 * words one message about them. UnreadableLegacyValues collects their places by testing each
 * protected field with IsUnreadableText; the message is built from those places alone, so no value
 * can get into it.
 */
#include "config/checks/LegacyValues.h"

#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"

#include <unicode/utf8.h>

namespace velto {

bool IsUnreadableText(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i past the character it reads, which is why the loop has no increment, and
        // leaves c negative for a malformed sequence.
        U8_NEXT(bytes, i, length, c);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) { // also c < 0: not UTF-8
            return true;
        }
    }
    return false;
}

std::vector<TValueLocation> UnreadableLegacyValues(const TRestServerConfiguration& configuration) {
    std::vector<TValueLocation> places;
    if (!configuration.ProtectedValuesRead()) {
        return places;
    }
    const auto& server = configuration.ServerConnectionSettings();
    if (server.Version() < 3) {
        for (const TServerField& field : ServerFields()) {
            if (IsProtected(field.kind) && IsUnreadableText(std::get<std::string>(field.get(server)))) {
                places.push_back({std::nullopt, field.name});
            }
        }
    }
    configuration.ConfigList().ForEach([&](std::int32_t id, const TDbConnectionSettings& entry) {
        // An entry is judged by its own version, not by that of the connection settings checked
        // above.
        if (entry.Version() >= 3) {
            return;
        }
        for (const TEntryField& field : EntryFields()) {
            if (IsProtected(field.kind) && IsUnreadableText(std::get<std::string>(field.get(entry)))) {
                places.push_back({id, field.name});
            }
        }
    });
    return places;
}

std::string UnreadableLegacyValuesMessage(const std::vector<TValueLocation>& places) {
    // A long list is cut: the first few places say enough.
    constexpr std::size_t shown = 5;
    std::string list;
    for (std::size_t i = 0; i < places.size() && i < shown; ++i) {
        if (i > 0) {
            // Three places read "a, b and c". With seven, i + 1 never reaches places.size(), so
            // five are joined by commas and " and 2 more" follows.
            list += i + 1 == places.size() ? " and " : ", ";
        }
        list += places[i].FieldPath();
    }
    if (places.size() > shown) {
        list += " and " + std::to_string(places.size() - shown) + " more";
    }
    return (places.size() == 1 ? "The value of " : "The values of ") + list +
           (places.size() == 1 ? " decodes" : " decode") +
           " to unreadable text (control characters) from a file below version 3; the legacy pass phrase "
           "of the key file probably doesn't match this file";
}

} // namespace velto
