/*
 * Checks how StrToInt turns typed text into a 32-bit signed number. Each case goes one of two
 * ways: a stated value must come back, and a case without one must throw EConvertError with a
 * message that quotes the text unchanged, blanks included.
 */
#include "app/IntegerText.h"
#include "protection/Errors.h"

#include <gtest/gtest.h>

#include <optional>

namespace velto::test {
namespace {

struct IntCase {
    const char* text;
    std::optional<std::int32_t> value; // nothing: a conversion error
};

class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ConvertsOrNamesTheText) {
    const auto& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.value) {
        EXPECT_EQ(StrToInt(text), *c.value);
        return;
    }
    try {
        StrToInt(text);
        // Records the failure without throwing, so the catch below cannot swallow it.
        ADD_FAILURE() << "converted " << c.text;
    } catch (const EConvertError& error) {
        EXPECT_EQ(std::string(error.what()), "'" + std::string(c.text) + "' is not a valid integer value");
    }
}

// Hexadecimal text may fill all 32 bits and wraps: $FFFFFFFF is -1 and its negation 1, while the
// decimal 4294967295 is refused. Leading spaces pass, trailing ones and tabs do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrToIntTest,
    ::testing::Values(IntCase{"0", 0}, IntCase{"  42", 42}, IntCase{"+7", 7}, IntCase{"-1", -1},
                      IntCase{"007", 7}, IntCase{"$1F", 31}, IntCase{"x10", 16}, IntCase{"0X1a", 26},
                      IntCase{"-$10", -16}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", -2147483647 - 1}, IntCase{"$FFFFFFFF", -1},
                      IntCase{"$80000000", -2147483647 - 1}, IntCase{"-$FFFFFFFF", 1},
                      IntCase{"+0x7fffffff", 2147483647}, IntCase{"", {}}, IntCase{"   ", {}},
                      IntCase{"5x", {}}, IntCase{"42 ", {}}, IntCase{"\t1", {}}, IntCase{"2147483648", {}},
                      IntCase{"-2147483649", {}}, IntCase{"$100000000", {}}, IntCase{"$", {}},
                      IntCase{"0x", {}}, IntCase{"--1", {}}, IntCase{"1e3", {}}, IntCase{"١٢", {}},
                      IntCase{"１２", {}}, IntCase{"$ＦＦ", {}}, IntCase{"4294967295", {}}));

} // namespace
} // namespace velto::test
