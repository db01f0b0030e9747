#pragma once

#include "protection/Errors.h"

#include <string>
#include <utility>

namespace velto::test {

// What fn's exception of type E says, or "no error" when fn returns; an exception of another type
// passes through and fails the test. In place of a try / FAIL / catch block:
//     EXPECT_EQ(ErrorOf<EListError>([&] { table.Add(4, entry); }), "Duplicates not allowed");
template <class E, class Fn> std::string ErrorOf(Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}

// The same, told by describe(e): for checks on more than the message.
template <class E, class Fn, class Describe> std::string ErrorOf(Fn&& fn, Describe describe) {
    try {
        std::forward<Fn>(fn)();
    } catch (const E& e) {
        return describe(e);
    }
    return "no error";
}

// "kind: message" of one of our exceptions, to check both at once.
inline std::string KindAndMessage(const Exception& e) {
    return std::string(e.kind()) + ": " + e.what();
}

} // namespace velto::test
