/*
 * Tests ProgressBar, which takes a maximum and a position through SetMax and SetPosition and reads
 * them back through Max and Position, while the widget's minimum, maximum and value say what is
 * drawn. Filled reads the drawn share from the widget's own values, so the checks hold however the
 * bar maps its range onto them. The cases cover a rejected negative maximum, a range wider than 32
 * bits, a zero maximum, and clamping of the position.
 */
#include "platform/progress_bar.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrawl {
namespace {

// The share of the bar that shows as filled.
double Filled(const ProgressBar &bar) {
  // Worked in double so a wide range cannot overflow. It divides by maximum minus minimum, which
  // the zero-maximum test shows stays above zero.
  return static_cast<double>(bar.value() - bar.minimum()) / (bar.maximum() - bar.minimum());
}

TEST(ProgressBar, RefusesANegativeMaximumAndKeepsItsRange) {
  ProgressBar bar;
  bar.SetMax(10);
  bar.SetPosition(4);
  // A rejected maximum throws std::runtime_error and must leave both the maximum and the position
  // as they were.
  try {
    bar.SetMax(-1);
    FAIL() << "a negative maximum was taken";
  } catch (const std::runtime_error &error) {
    EXPECT_EQ(std::string(error.what()), "TProgressBar property out of range");
  }
  EXPECT_EQ(bar.Max(), 10);
  EXPECT_EQ(bar.Position(), 4);
}

TEST(ProgressBar, ShowsTheWhole32BitRangeInProportion) {
  // From -2147483648 to 2147483647: the widest range two 32-bit values give.
  const int64_t widest = int64_t{INT32_MAX} - INT32_MIN;
  // widest is 4294967295, more than an int holds, so these checks pass only if the bar shows that
  // range in proportion.
  ProgressBar bar;
  bar.SetMax(widest);
  EXPECT_EQ(bar.Max(), widest);
  EXPECT_DOUBLE_EQ(Filled(bar), 0.0);
  // widest / 2 is 2147483647 after integer division, a share just under one half, hence the
  // tolerance.
  bar.SetPosition(widest / 2);
  EXPECT_NEAR(Filled(bar), 0.5, 1e-6);
  bar.SetPosition(widest);
  EXPECT_EQ(bar.Position(), widest);
  EXPECT_DOUBLE_EQ(Filled(bar), 1.0);
}

TEST(ProgressBar, ShowsAMaximumOfZeroAsAnEmptyBarNotABusyOne) {
  ProgressBar bar;
  bar.SetMax(0);
  bar.SetPosition(0);
  // Qt draws a range of 0..0 as an endless busy animation.
  EXPECT_LT(bar.minimum(), bar.maximum());
  EXPECT_EQ(bar.value(), bar.minimum());
}

TEST(ProgressBar, KeepsThePositionWithinItsRange) {
  ProgressBar bar;
  bar.SetMax(100);
  // Outside 0..100 the position is clamped: -5 becomes 0 and 250 becomes 100.
  bar.SetPosition(-5);
  EXPECT_EQ(bar.Position(), 0);
  bar.SetPosition(250);
  EXPECT_EQ(bar.Position(), 100);
  EXPECT_DOUBLE_EQ(Filled(bar), 1.0);
  bar.SetPosition(80);
  // Lowering the maximum to 50 pulls the position of 80 down to 50. Raising it to 200 leaves the
  // position at 50, a share of 50 / 200 = 0.25.
  bar.SetMax(50);
  EXPECT_EQ(bar.Position(), 50);
  EXPECT_DOUBLE_EQ(Filled(bar), 1.0);
  bar.SetMax(200);
  EXPECT_EQ(bar.Position(), 50);
  EXPECT_DOUBLE_EQ(Filled(bar), 0.25);
}

} // namespace
} // namespace kestrawl
