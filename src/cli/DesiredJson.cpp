#include "cli/DesiredJson.h"

#include "config/xml/TextPosition.h"
#include "protection/Errors.h"

#include <botan/mem_ops.h>

#include <cstddef>
#include <iterator>
#include <vector>

namespace velto::cli {

namespace {

using Json = nlohmann::json;

// The parser reads its input through this, so that the reader knows how far it has got when a
// key arrives: nlohmann's events carry no position of their own.
class TrackedInput {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedInput() = default;
    TrackedInput(const char* at, const char** reached) : FAt(at), FReached(reached) {}

    reference operator*() const { return *FAt; }
    TrackedInput& operator++() {
        ++FAt;
        *FReached = FAt;
        return *this;
    }
    TrackedInput operator++(int) {
        TrackedInput before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedInput& other) const { return FAt == other.FAt; }

private:
    const char* FAt = nullptr;
    const char** FReached = nullptr;
};

std::string where(const TTextPosition& position) {
    return "line " + std::to_string(position.line) + ", column " + std::to_string(position.column);
}

// A key is named in a message when it is short plain text; anything else may be pasted data.
bool isPlainKey(const std::string& key) {
    bool plain = !key.empty() && key.size() <= 40;
    for (const char c : key) {
        plain = plain && c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
    }
    return plain;
}

std::string keyName(const std::string& key) {
    return isPlainKey(key) ? "key \"" + key + "\"" : "a key";
}

// Builds the document from the parser's events, refusing what the document must not hold. It
// throws from inside the parser; the parser holds nothing that a throw would leak.
class BoundedReader {
public:
    BoundedReader(std::string_view text, const std::string& documentName, Json& root)
        : FText(text), FName(documentName), FRoot(root), FReached(text.data()) {}

    void read() {
        Json::sax_parse(TrackedInput(FText.data(), &FReached),
                        TrackedInput(FText.data() + FText.size(), &FReached), this);
    }

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool value) { return place(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return place(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return place(Json(value)); }
    bool string(std::string& value) {
        place(Json(value));
        // The parser's own buffer held the text too.
        Botan::secure_scrub_memory(value.data(), value.size());
        return true;
    }
    bool binary(Json::binary_t&) { return place(Json(nullptr)); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        Frame& frame = FOpen.back();
        if (frame.value->contains(name)) {
            fail(keyName(name) + " appears twice in " + path() + " (" +
                 where(PositionInText(FText, keyStart())) + ")");
        }
        frame.slot = &(*frame.value)[name];
        frame.key = name;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
        // The parser counts the byte it stopped at as read.
        const std::size_t at = position > 0 ? position - 1 : 0;
        if (error.id == 406) {
            fail("a number at " + where(PositionInText(FText, numberStart(at))) + " is out of range");
        }
        fail("parse error at " + where(PositionInText(FText, at)) + reasonOf(error));
    }

private:
    struct Frame {
        Json* value;
        Json* slot = nullptr; // an object's member whose value comes next
        std::string key;
        std::size_t items = 0; // an array's items so far
    };

    [[noreturn]] void fail(const std::string& what) const {
        throw EConvertError("Cannot read " + FName + ": " + what);
    }

    Json* put(Json value) {
        if (FOpen.empty()) {
            FRoot = std::move(value);
            return &FRoot;
        }
        Frame& frame = FOpen.back();
        if (frame.value->is_array()) {
            ++frame.items;
            frame.value->push_back(std::move(value));
            return &frame.value->back();
        }
        *frame.slot = std::move(value);
        return frame.slot;
    }

    bool place(Json value) {
        put(std::move(value));
        return true;
    }

    // Nothing deeper is ever built, so nothing that works on the document later goes deep.
    bool open(Json value) {
        if (FOpen.size() >= static_cast<std::size_t>(kMaxDesiredDepth)) {
            const std::size_t at = static_cast<std::size_t>(FReached - FText.data());
            fail("the document is nested deeper than " + std::to_string(kMaxDesiredDepth) + " levels (" +
                 where(PositionInText(FText, at > 0 ? at - 1 : 0)) + ")");
        }
        // An outer container gets nothing while an inner one is open, so the pointer stays valid.
        FOpen.push_back(Frame{put(std::move(value)), nullptr, {}, 0});
        return true;
    }

    bool close() {
        FOpen.pop_back();
        return true;
    }

    // Where the open object or array stands, as DesiredDocument's messages name places.
    std::string path() const {
        std::string result;
        for (std::size_t i = 0; i + 1 < FOpen.size(); ++i) {
            const Frame& frame = FOpen[i];
            if (frame.value->is_array()) {
                result += " item " + std::to_string(frame.items);
            } else {
                result += (result.empty() ? "" : ".") + (isPlainKey(frame.key) ? frame.key : "(a key)");
            }
        }
        return result.empty() ? "the document" : result;
    }

    // The key just read ends at the closing quote the parser stopped after.
    std::size_t keyStart() const {
        std::size_t at = static_cast<std::size_t>(FReached - FText.data());
        at = at >= 2 ? at - 2 : 0;
        while (at > 0) {
            if (FText[at] == '"') {
                std::size_t backslashes = 0;
                while (backslashes < at && FText[at - 1 - backslashes] == '\\') {
                    ++backslashes;
                }
                if (backslashes % 2 == 0) {
                    break;
                }
            }
            --at;
        }
        return at;
    }

    // The parser stops at the end of a number; its message would quote every digit.
    std::size_t numberStart(std::size_t at) const {
        at = std::min(at, FText.size() > 0 ? FText.size() - 1 : 0);
        while (at > 0 && std::string_view("0123456789+-.eE").find(FText[at - 1]) != std::string_view::npos) {
            --at;
        }
        return at;
    }

    // nlohmann's reason without its position (given already) and without the "last read" part,
    // which quotes the input.
    static std::string reasonOf(const nlohmann::detail::exception& error) {
        std::string reason = error.what();
        if (const auto start = reason.find(": "); start != std::string::npos) {
            reason.erase(0, start + 2);
        } else {
            return {};
        }
        if (const auto quoted = reason.find("; last read"); quoted != std::string::npos) {
            reason.erase(quoted);
        }
        return reason.empty() ? std::string() : ": " + reason;
    }

    std::string_view FText;
    const std::string& FName;
    Json& FRoot;
    const char* FReached;
    std::vector<Frame> FOpen;
};

} // namespace

ScrubbedJson::~ScrubbedJson() {
    // With a stack of its own: a document's depth must not become the program's.
    std::vector<Json*> left{&FJson};
    while (!left.empty()) {
        Json* json = left.back();
        left.pop_back();
        if (json->is_string()) {
            auto& text = json->get_ref<std::string&>();
            Botan::secure_scrub_memory(text.data(), text.size());
        } else if (json->is_structured()) {
            for (Json& item : *json) {
                left.push_back(&item);
            }
        }
    }
}

void ReadDesiredJson(std::string_view text, const std::string& documentName, ScrubbedJson& into) {
    BoundedReader(text, documentName, into.get()).read();
}

} // namespace velto::cli
