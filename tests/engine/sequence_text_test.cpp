/*
 * Checks SequenceValueToText, which writes a sequence value in a chosen alphabet and pads it to a
 * width. Two tables of cases run through one parameterized test that compares the returned text
 * with the expected one. One further test covers a large width.
 */
#include "engine/sequence_text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace kestrawl {
namespace {

struct Case {
  int32_t value;
  int32_t width;
  AlphaType alphabet;
  const char *text;
};

// GoogleTest calls this overload to name a failing row. It leaves the expected text out, so each
// row is shown by its inputs.
void PrintTo(const Case &c, std::ostream *os) {
  *os << "value " << c.value << ", width " << c.width << ", alphabet " << c.alphabet;
}

class SequenceValueToTextCase : public ::testing::TestWithParam<Case> {};

TEST_P(SequenceValueToTextCase, GivesTheText) {
  const Case &c = GetParam();
  EXPECT_EQ(SequenceValueToText(c.value, c.width, c.alphabet), c.text);
}

// Decimal output pads with leading zeros and never cuts a longer text: 123 at width 2 stays "123".
// A zero or negative width, and the alphabet values -1 and 7, still give plain decimal digits.
INSTANTIATE_TEST_SUITE_P(
    Decimal, SequenceValueToTextCase,
    ::testing::Values(Case{42, 4, atNumbers, "0042"}, Case{42, 1, atNumbers, "42"},
                      Case{123, 2, atNumbers, "123"}, Case{-5, 4, atNumbers, "00-5"},
                      Case{0, 0, atNumbers, "0"}, Case{7, -3, atNumbers, "7"}, Case{7, 2, -1, "07"},
                      Case{7, 2, 7, "07"}, Case{INT32_MIN, 1, atNumbers, "-2147483648"},
                      Case{INT32_MAX, 12, atNumbers, "002147483647"}));

// Letter alphabets count in bijective bases. Lower and upper use 26 letters, so 27 is "aa".
// atAllAlphabet uses A-Z then a-z, so 53 is "AA". atAlphaNum uses 0-9, A-Z, a-z, so 1 is "0" and
// 63 is "00". Width 0 gives an empty text for 0 and for negative values.
INSTANTIATE_TEST_SUITE_P(
    LetterAlphabets, SequenceValueToTextCase,
    ::testing::Values(
        Case{1, 1, atLowerAlpha, "a"}, Case{26, 1, atLowerAlpha, "z"},
        Case{27, 1, atLowerAlpha, "aa"}, Case{28, 1, atLowerAlpha, "ab"},
        Case{52, 1, atLowerAlpha, "az"}, Case{53, 1, atLowerAlpha, "ba"},
        Case{702, 1, atLowerAlpha, "zz"}, Case{703, 1, atLowerAlpha, "aaa"},
        Case{703, 1, atUpperAlpha, "AAA"}, Case{27, 4, atUpperAlpha, "AAAA"},
        Case{0, 1, atLowerAlpha, "a"}, Case{0, 0, atLowerAlpha, ""}, Case{-9, 0, atUpperAlpha, ""},
        Case{1, 1, atAllAlphabet, "A"}, Case{26, 1, atAllAlphabet, "Z"},
        Case{27, 1, atAllAlphabet, "a"}, Case{52, 1, atAllAlphabet, "z"},
        Case{53, 1, atAllAlphabet, "AA"}, Case{54, 1, atAllAlphabet, "AB"},
        Case{104, 1, atAllAlphabet, "Az"}, Case{105, 1, atAllAlphabet, "BA"},
        Case{1, 3, atAllAlphabet, "aaA"}, Case{1, 1, atAlphaNum, "0"}, Case{10, 1, atAlphaNum, "9"},
        Case{11, 1, atAlphaNum, "A"}, Case{36, 1, atAlphaNum, "Z"}, Case{37, 1, atAlphaNum, "a"},
        Case{62, 1, atAlphaNum, "z"}, Case{63, 1, atAlphaNum, "00"}, Case{64, 1, atAlphaNum, "01"},
        Case{5, 1, atAlphaNum, "4"}, Case{0, 1, atAlphaNum, "0"}, Case{5, 3, atAlphaNum, "004"},
        // The largest value still ends: 2147483647 in bijective base 26.
        Case{INT32_MAX, 1, atUpperAlpha, "FXSHRXW"}));

TEST(SequenceValueToText, LargestWidthPadsWithoutCutting) {
  EXPECT_EQ(SequenceValueToText(123456, 30, atNumbers), std::string(24, '0') + "123456");
}

} // namespace
} // namespace kestrawl
