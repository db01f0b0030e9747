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

// Name generator for INSTANTIATE_TEST_SUITE_P: a case's "label" field, else its "name" field, or
// the parameter itself when it is text.
struct NameFromLabel {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        if constexpr (std::is_convertible_v<const Case&, std::string_view>) {
            return TestNameFromLabel(info.param);
        } else if constexpr (requires { info.param.label; }) {
            return TestNameFromLabel(info.param.label);
        } else {
            return TestNameFromLabel(info.param.name);
        }
    }
};

// Name generator that takes the text of one field of a case: NameFromMember(&Case::name).
template <class Case, class Field> auto NameFromMember(Field Case::*member) {
    return [member](const ::testing::TestParamInfo<Case>& info) {
        return TestNameFromLabel(std::string_view(info.param.*member));
    };
}

} // namespace velto::test
