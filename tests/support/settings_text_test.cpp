#include "support/settings_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace kestrawl {
namespace {

struct BoolCase {
  std::string text;
  std::optional<bool> value; // nothing: not a known text, so the default
};

void PrintTo(const BoolCase &c, std::ostream *os) {
  *os << "'" << c.text << "'";
}

class TextToBoolCase : public ::testing::TestWithParam<BoolCase> {};

TEST_P(TextToBoolCase, KnowsSixTextsInAnyCase) {
  const BoolCase &c = GetParam();
  for (const bool fallback : {false, true}) {
    EXPECT_EQ(TextToBool(c.text, fallback), c.value.value_or(fallback)) << "default " << fallback;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextToBoolCase,
    ::testing::Values(BoolCase{"True", true}, BoolCase{"true", true}, BoolCase{"TRUE", true},
                      BoolCase{"Yes", true}, BoolCase{"yEs", true}, BoolCase{"-1", true},
                      BoolCase{"False", false}, BoolCase{"false", false}, BoolCase{"No", false},
                      BoolCase{"NO", false}, BoolCase{"0", false}, BoolCase{"1", std::nullopt},
                      BoolCase{"", std::nullopt}, BoolCase{" True", std::nullopt},
                      BoolCase{"True ", std::nullopt}, BoolCase{"Truex", std::nullopt},
                      BoolCase{"T", std::nullopt}, BoolCase{"-0", std::nullopt},
                      BoolCase{"00", std::nullopt}));

TEST(BoolToText, WritesWhatTextToBoolReadsBack) {
  EXPECT_EQ(BoolToText(true), "True");
  EXPECT_EQ(BoolToText(false), "False");
  for (const bool value : {false, true}) EXPECT_EQ(TextToBool(BoolToText(value), !value), value);
}

} // namespace
} // namespace kestrawl
