#pragma once

// A JSON document told piece by piece, in the order it is written. One description of a document
// (ConfigurationJson.h) is written straight to an output as text (JsonWriter.h); the tests build a
// tree from the same events to check that text against.

#include <cstdint>
#include <string_view>

namespace velto::cli {

class JsonEvents {
public:
    virtual ~JsonEvents() = default;

    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    // The name of the next member of the open object.
    virtual void key(std::string_view name) = 0;
    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void number(std::int32_t value) = 0;
    virtual void text(std::string_view value) = 0;
};

} // namespace velto::cli
