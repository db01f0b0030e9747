/*
 * Checks how text turns into integers and flags, with tables of texts and the results expected for
 * them. Each group has a row struct, a PrintTo for failure messages, a fixture and a TEST_P that
 * runs once per row. The integer readers can refuse a text, shown by an empty optional; the flag
 * reader returns a plain bool, and the rows expect false for text that is neither a number nor the
 * word true.
 */
#include "config/internal/ValueReaders.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

namespace velto {
namespace {

struct IntegerCase {
    const char* text;
    // Comparing the whole optional keeps a refused text apart from one that reads as 0.
    std::optional<std::int32_t> value;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// IntegerCase.
void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << "\"" << c.text << "\"";
}

class IntegerRule : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerRule, ReadsOrRefuses) {
    EXPECT_EQ(ReadInteger(GetParam().text), GetParam().value) << GetParam().text;
}

// Leading spaces, one sign and then a hexadecimal prefix are accepted; a leading tab, a trailing
// space or a second sign is refused. The minimum is written as -2147483647 - 1 because the literal
// 2147483648 doesn't fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerRule,
    ::testing::Values(IntegerCase{"42", 42}, IntegerCase{" 42", 42}, IntegerCase{"   +7", 7},
                      IntegerCase{"-15", -15}, IntegerCase{"007", 7}, IntegerCase{"0x1F", 31},
                      IntegerCase{"0X1f", 31}, IntegerCase{"$10", 16}, IntegerCase{"x10", 16},
                      IntegerCase{"X7fffffff", 2147483647}, IntegerCase{"-$10", -16},
                      IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", -2147483647 - 1},
                      IntegerCase{"-0x80000000", -2147483647 - 1},
                      // Not readable:
                      IntegerCase{"2147483648", std::nullopt}, IntegerCase{"$80000000", std::nullopt},
                      IntegerCase{"99999999999999999999", std::nullopt}, IntegerCase{"42 ", std::nullopt},
                      IntegerCase{"", std::nullopt}, IntegerCase{" ", std::nullopt},
                      IntegerCase{"-", std::nullopt}, IntegerCase{"0x", std::nullopt},
                      IntegerCase{"$", std::nullopt}, IntegerCase{"abc", std::nullopt},
                      IntegerCase{"1.5", std::nullopt}, IntegerCase{"1e3", std::nullopt},
                      IntegerCase{"0x1G", std::nullopt}, IntegerCase{"+-1", std::nullopt},
                      IntegerCase{"\t1", std::nullopt}, IntegerCase{"12a", std::nullopt}));

// The two hexadecimal ranges differ only where a hexadecimal number leaves the signed range.
struct RangeCase {
    const char* text;
    std::optional<std::int32_t> signedRange;
    std::optional<std::int32_t> allBits;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "\"" << c.text << "\"";
}

class HexRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(HexRange, DecidesOnlyBeyondTheSignedRange) {
    const auto& c = GetParam();
    EXPECT_EQ(ParseInteger(c.text, THexRange::Signed), c.signedRange);
    EXPECT_EQ(ParseInteger(c.text, THexRange::AllBits), c.allBits);
    // Ties ReadInteger to the Signed range: with AllBits it would read 0xFFFFFFFF as -1 instead of
    // refusing it.
    EXPECT_EQ(ReadInteger(c.text), c.signedRange);
}

// Under AllBits the 32 bits count as a signed number and the minus then negates it: $FFFFFFFF is
// -1, so -$FFFFFFFF is 1. $100000000 needs 33 bits and is refused in both ranges.
INSTANTIATE_TEST_SUITE_P(Table, HexRange,
                         ::testing::Values(RangeCase{"$7FFFFFFF", 2147483647, 2147483647},
                                           RangeCase{"$80000000", std::nullopt, -2147483647 - 1},
                                           RangeCase{"0xFFFFFFFF", std::nullopt, -1},
                                           RangeCase{"-$FFFFFFFF", std::nullopt, 1},
                                           RangeCase{"-0x80000000", -2147483647 - 1, -2147483647 - 1},
                                           RangeCase{"$100000000", std::nullopt, std::nullopt},
                                           // Decimal numbers keep to the signed range either way.
                                           RangeCase{"2147483648", std::nullopt, std::nullopt},
                                           RangeCase{"4294967295", std::nullopt, std::nullopt},
                                           RangeCase{"-2147483648", -2147483647 - 1, -2147483647 - 1}));

struct FlagCase {
    const char* text;
    bool value;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << "\"" << c.text << "\"";
}

class FlagRule : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagRule, Reads) {
    EXPECT_EQ(ReadFlag(GetParam().text), GetParam().value) << GetParam().text;
}

// A number is true unless it is zero: 1e-3 is true, 0e5 false. Blanks may surround a number, but a
// blank before the word true makes it false.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagRule,
    ::testing::Values(FlagCase{"1", true}, FlagCase{"0", false}, FlagCase{"2", true}, FlagCase{"-1", true},
                      FlagCase{"0.0", false}, FlagCase{"0.5", true}, FlagCase{".5", true},
                      FlagCase{"1e-3", true}, FlagCase{"0e5", false}, FlagCase{" 3 ", true},
                      FlagCase{"true", true}, FlagCase{"TRUE", true}, FlagCase{"tRuE", true},
                      FlagCase{"false", false}, FlagCase{"FALSE", false}, FlagCase{"yes", false},
                      FlagCase{"", false}, FlagCase{"1,5", false}, FlagCase{"nan", false},
                      FlagCase{"inf", false}, FlagCase{"0x1", false}, FlagCase{" true", false},
                      FlagCase{"1e", false}));

} // namespace
} // namespace velto
