#include "integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace popnote {
namespace {

constexpr int32_t kMinimum = INT32_MIN;
constexpr int32_t kMaximum = INT32_MAX;

struct IntegerCase {
  std::string text;
  std::optional<int32_t> value;  // nothing when the text is not a number
};

void PrintTo(const IntegerCase& integer_case, std::ostream* out) {
  *out << '"' << integer_case.text << '"';
}

class ReadIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadIntegerTest, ReadsTheWholeText) {
  EXPECT_EQ(ReadInteger(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, ReadIntegerTest,
    testing::Values(
        IntegerCase{"16", 16}, IntegerCase{"0", 0}, IntegerCase{"+16", 16},
        // Every digit, the edges 0 and 9 among them.
        IntegerCase{"49", 49}, IntegerCase{"9", 9}, IntegerCase{"1234567890", 1234567890},
        IntegerCase{"-1", -1}, IntegerCase{"-0", 0},
        // No octal: a leading zero is just a zero.
        IntegerCase{"020", 20}, IntegerCase{"0000000000000048", 48},
        IntegerCase{"2147483647", kMaximum}, IntegerCase{"-2147483648", kMinimum},
        IntegerCase{"000000000002147483647", kMaximum}, IntegerCase{"2147483648", std::nullopt},
        IntegerCase{"-2147483649", std::nullopt}, IntegerCase{"4294967296", std::nullopt},
        IntegerCase{"99999999999999999999999", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, ReadIntegerTest,
    testing::Values(IntegerCase{"$30", 48}, IntegerCase{"0x30", 48}, IntegerCase{"0X30", 48},
                    IntegerCase{"x30", 48}, IntegerCase{"X30", 48}, IntegerCase{"$aF", 175},
                    // The edges of each range of digits: 0 and 9, a and f, A and F.
                    IntegerCase{"$9", 9}, IntegerCase{"$a", 10}, IntegerCase{"$f", 15},
                    IntegerCase{"$A", 10}, IntegerCase{"$F", 15}, IntegerCase{"$0", 0},
                    IntegerCase{"0x1234567", 0x1234567}, IntegerCase{"x89abcdef", -1985229329},
                    IntegerCase{"X89ABCDEF", -1985229329}, IntegerCase{"+$10", 16},
                    IntegerCase{"-0x10", -16}, IntegerCase{"-x10", -16},
                    IntegerCase{"$7FFFFFFF", kMaximum},
                    // The digits are a 32-bit pattern; a minus sign negates it with wrap-around.
                    IntegerCase{"$80000000", kMinimum}, IntegerCase{"$FFFFFFFF", -1},
                    IntegerCase{"-$FFFFFFFF", 1}, IntegerCase{"-$80000000", kMinimum},
                    // Leading zeros are not significant digits.
                    IntegerCase{"$0000000000FFFFFFFF", -1}, IntegerCase{"0x000000001", 1},
                    // The 8th significant digit is the last one allowed, the 9th too many.
                    IntegerCase{"$12345678", 0x12345678}, IntegerCase{"$0012345678", 0x12345678},
                    IntegerCase{"$123456789", std::nullopt},
                    IntegerCase{"$100000000", std::nullopt},
                    IntegerCase{"$FFFFFFFFF", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Blanks, ReadIntegerTest,
    testing::Values(IntegerCase{"  16", 16}, IntegerCase{"   -$10", -16},
                    IntegerCase{"\t16", std::nullopt}, IntegerCase{"16 ", std::nullopt},
                    IntegerCase{"1 6", std::nullopt}, IntegerCase{"- 1", std::nullopt},
                    IntegerCase{"$ 10", std::nullopt}, IntegerCase{"   ", std::nullopt},
                    IntegerCase{"", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    NotNumbers, ReadIntegerTest,
    testing::Values(IntegerCase{"abc", std::nullopt}, IntegerCase{"16a", std::nullopt},
                    IntegerCase{"1.0", std::nullopt}, IntegerCase{"1,0", std::nullopt},
                    IntegerCase{"+", std::nullopt}, IntegerCase{"-", std::nullopt},
                    IntegerCase{"$", std::nullopt}, IntegerCase{"x", std::nullopt},
                    IntegerCase{"0x", std::nullopt}, IntegerCase{"-0x", std::nullopt},
                    IntegerCase{"--1", std::nullopt}, IntegerCase{"+-1", std::nullopt},
                    // The prefix stands only right after the sign.
                    IntegerCase{"00x10", std::nullopt}, IntegerCase{"$x10", std::nullopt},
                    IntegerCase{"0$10", std::nullopt}, IntegerCase{"$-1", std::nullopt},
                    IntegerCase{"0xG", std::nullopt}, IntegerCase{"$10h", std::nullopt},
                    // The bytes right outside the ranges of digits.
                    IntegerCase{"$g", std::nullopt}, IntegerCase{"$G", std::nullopt},
                    IntegerCase{"$1:", std::nullopt}, IntegerCase{"1:", std::nullopt},
                    IntegerCase{"$1/", std::nullopt}, IntegerCase{"$1`", std::nullopt},
                    IntegerCase{"$1@", std::nullopt},
                    // Only a zero before the x makes a prefix.
                    IntegerCase{"1x10", std::nullopt}, IntegerCase{"9x10", std::nullopt},
                    IntegerCase{"1e3", std::nullopt}, IntegerCase{"\xb9", std::nullopt},
                    IntegerCase{std::string("1\0", 2), std::nullopt}));

}  // namespace
}  // namespace popnote
