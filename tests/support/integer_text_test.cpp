#include "support/integer_text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>

namespace kestrawl {
namespace {

struct IntCase {
  std::string text;
  std::optional<int32_t> value; // nothing: the text does not read
};

void PrintTo(const IntCase &c, std::ostream *os) {
  *os << "'" << c.text << "'";
}

class StrToIntDefCase : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntDefCase, ReadsTheNumberOrGivesTheDefault) {
  const IntCase &c = GetParam();
  // Two different defaults, so that a text that reads as one of them is still told apart.
  for (const int32_t fallback : {-99, 12345}) {
    EXPECT_EQ(StrToIntDef(c.text, fallback), c.value.value_or(fallback)) << "default " << fallback;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, StrToIntDefCase,
    ::testing::Values(
        IntCase{"42", 42}, IntCase{"  42", 42}, IntCase{"+7", 7}, IntCase{"-7", -7},
        IntCase{"0", 0}, IntCase{"-0", 0}, IntCase{"0009", 9},
        IntCase{"00000000000000000000001", 1}, IntCase{"-99", -99}, IntCase{"12345", 12345},
        IntCase{"2147483647", INT32_MAX}, IntCase{"-2147483648", INT32_MIN},
        IntCase{"2147483648", std::nullopt}, IntCase{"-2147483649", std::nullopt},
        IntCase{"99999999999999999999", std::nullopt}, IntCase{"42 ", std::nullopt},
        IntCase{"\t5", std::nullopt}, IntCase{"- 5", std::nullopt}, IntCase{"12a", std::nullopt},
        IntCase{"1.5", std::nullopt}, IntCase{"", std::nullopt}, IntCase{"   ", std::nullopt},
        IntCase{"-", std::nullopt}, IntCase{"+-1", std::nullopt}, IntCase{"0b1", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, StrToIntDefCase,
    ::testing::Values(IntCase{"$1F", 31}, IntCase{"x1f", 31}, IntCase{"X1F", 31},
                      IntCase{"0x1F", 31}, IntCase{"0X10", 16}, IntCase{"-$10", -16},
                      IntCase{" +0xa", 10}, IntCase{"$7FFFFFFF", INT32_MAX},
                      IntCase{"-$80000000", INT32_MIN}, IntCase{"$80000000", std::nullopt},
                      IntCase{"$FFFFFFFF", std::nullopt}, IntCase{"$", std::nullopt},
                      IntCase{"0x", std::nullopt}, IntCase{"x", std::nullopt},
                      IntCase{"$G", std::nullopt}, IntCase{"0xx1", std::nullopt},
                      IntCase{"$ 1", std::nullopt}));

} // namespace
} // namespace kestrawl
