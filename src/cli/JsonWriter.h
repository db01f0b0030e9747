#pragma once

#include "cli/JsonEvents.h"

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <vector>

namespace velto::cli {

// Writes the document it is told as text, in the layout of nlohmann::json's
// dump(2, ' ', false, error_handler_t::replace): two spaces per level, members and elements one
// per line, "{}" and "[]" when empty, UTF-8 kept as it is, broken UTF-8 replaced by U+FFFD.
// The text goes out in chunks through a buffer that is wiped after each chunk, as it may hold
// secrets (show --show-secrets).
class JsonWriter final : public JsonEvents {
public:
    explicit JsonWriter(std::ostream& out);
    // Wipes what was not written: a document left unfinished by an error goes no further.
    ~JsonWriter() override;
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // Writes out what is buffered.
    void finish();

    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(std::string_view name) override;
    void null() override;
    void boolean(bool value) override;
    void number(std::int32_t value) override;
    void text(std::string_view value) override;

private:
    struct Level {
        bool object;
        bool empty;
    };

    void beforeValue();
    void lineBreakAndIndent(std::size_t depth);
    // Starts an object or array as a value; ends the innermost one, on a line of its own unless empty.
    void open(char bracket, bool object);
    void close(char bracket);
    void string(std::string_view value);
    void put(char c) {
        if (FUsed == kChunk) {
            flush();
        }
        FBuffer[FUsed++] = c;
    }
    void put(std::string_view text) {
        if (text.size() > kChunk - FUsed) {
            return putInChunks(text);
        }
        std::memcpy(FBuffer.get() + FUsed, text.data(), text.size());
        FUsed += text.size();
    }
    void putInChunks(std::string_view text);
    void flush();

    static constexpr std::size_t kChunk = 32 * 1024;
    std::ostream& FOut;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FUsed = 0;
    std::vector<Level> FLevels;
};

} // namespace velto::cli
