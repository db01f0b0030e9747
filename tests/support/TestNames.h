#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <type_traits>

namespace velto::test {

// A gtest name from a readable label: every character other than a letter or digit becomes "_".
inline std::string TestNameFromLabel(std::string_view label) {
    std::string name(label);
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// Name generator for INSTANTIATE_TEST_SUITE_P: a case's "label" field, or the parameter itself
// when it is text.
struct NameFromLabel {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        if constexpr (std::is_convertible_v<const Case&, std::string_view>) {
            return TestNameFromLabel(info.param);
        } else {
            return TestNameFromLabel(info.param.label);
        }
    }
};

} // namespace velto::test
