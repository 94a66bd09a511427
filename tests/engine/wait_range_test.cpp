/*
 * Checks reading, writing and drawing of wait ranges. ParseWaitSpan accepts only "low-high" made
 * of two decimal whole numbers with low not above high. ReadWaitText also takes a single number
 * and keeps the result within a bound, and WaitRangeText writes a range back. WaitDraw must give a
 * fixed value for a single number and spread its values evenly over a range.
 */
#include "engine/wait_range.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace kestrawl {
namespace {

TEST(ParseWaitSpan, ReadsTwoWholeNumbersInOrder) {
  struct Case {
    const char *text;
    std::optional<WaitRange> range;
  };
  // Blanks around the numbers and the dash are allowed. "1-99999999999" fails because the second
  // number does not fit, and "0x10-0x20" fails because hex is not read.
  for (const Case &c :
       {Case{"500-1500", WaitRange{500, 1500}}, Case{" 0 - 60000 ", WaitRange{0, 60000}},
        Case{"7-7", WaitRange{7, 7}}, Case{"1500-500", std::nullopt}, Case{"500", std::nullopt},
        Case{"-500", std::nullopt}, Case{"500-", std::nullopt}, Case{"1-2-3", std::nullopt},
        Case{"0x10-0x20", std::nullopt}, Case{"1-99999999999", std::nullopt},
        Case{"", std::nullopt}}) {
    EXPECT_EQ(ParseWaitSpan(c.text), c.range) << c.text;
  }
}

TEST(ReadWaitText, ARangeOrOneNumberWithinTheBounds) {
  struct Case {
    const char *text;
    WaitRange range;
  };
  // With a bound of 1000: "$10" reads as 16, while text that is no number or is negative gives 0.
  // 70000 is cut to the bound, 500-1500 becomes 500-1000, and a reversed range gives 0.
  for (const Case &c :
       {Case{"250", {250, 250}}, Case{"$10", {16, 16}}, Case{"x", {0, 0}}, Case{"-1", {0, 0}},
        Case{"70000", {1000, 1000}}, Case{"500-1500", {500, 1000}}, Case{"1500-500", {0, 0}}}) {
    EXPECT_EQ(ReadWaitText(c.text, 1000), c.range) << c.text;
  }
  EXPECT_EQ(WaitRangeText({500, 1500}), "500-1500");
  EXPECT_EQ(WaitRangeText({750, 750}), "750");
}

TEST(WaitDraw, ASingleNumberIsAlwaysItselfAndARangeIsCoveredEvenly) {
  WaitDraw draw;
  std::set<int32_t> seen;
  int below = 0;
  // Next moves the draw on between rounds, and Exactly(700) must still give 700 every time.
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(draw.WaitFor(WaitRange::Exactly(700)), 700);
    const int32_t wait = draw.WaitFor({0, 9});
    ASSERT_GE(wait, 0);
    ASSERT_LE(wait, 9);
    seen.insert(wait);
    if (wait < 5) ++below;
    draw.Next();
  }
  EXPECT_EQ(seen.size(), 10u) << "every whole number of the range comes up";
  // Half of the draws fall in the lower half; 2000 draws stray past 800..1200 with a chance
  // far below one in a million.
  EXPECT_GT(below, 800);
  EXPECT_LT(below, 1200);
}

} // namespace
} // namespace kestrawl
