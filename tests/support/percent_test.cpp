#include "support/percent.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

namespace kestrawl {
namespace {

struct PercentCase {
  int32_t done;
  int32_t total;
  int32_t clamped;
  int32_t unclamped;
};

void PrintTo(const PercentCase &c, std::ostream *os) {
  *os << c.done << " of " << c.total;
}

class CalcPercentCase : public ::testing::TestWithParam<PercentCase> {};

TEST_P(CalcPercentCase, RoundsHalfToEvenAndClamps) {
  const PercentCase &c = GetParam();
  EXPECT_EQ(CalcPercent(c.done, c.total, true), c.clamped);
  EXPECT_EQ(CalcPercent(c.done, c.total, false), c.unclamped);
}

INSTANTIATE_TEST_SUITE_P(
    Shares, CalcPercentCase,
    ::testing::Values(PercentCase{999, 1000, 99, 100}, PercentCase{1, 1000, 1, 0},
                      PercentCase{1000, 1000, 100, 100}, PercentCase{150, 100, 150, 150},
                      PercentCase{5, 0, 1, 0}, PercentCase{0, 0, 0, 0}, PercentCase{-5, 0, 0, 0},
                      PercentCase{0, 1000, 0, 0}, PercentCase{1, 8, 12, 12},
                      PercentCase{3, 8, 38, 38}, PercentCase{5, 8, 62, 62},
                      PercentCase{7, 8, 88, 88}, PercentCase{-1, 8, -12, -12},
                      PercentCase{1, 3, 33, 33}, PercentCase{2, 3, 67, 67},
                      PercentCase{1, 2, 50, 50}, PercentCase{INT32_MAX - 1, INT32_MAX, 99, 100},
                      PercentCase{1, INT32_MAX, 1, 0}, PercentCase{INT32_MAX, INT32_MAX, 100, 100},
                      // Far beyond the 32-bit range: held at its ends, never wrapped.
                      PercentCase{INT32_MAX, 1, INT32_MAX, INT32_MAX},
                      PercentCase{INT32_MIN, 1, INT32_MIN, INT32_MIN},
                      PercentCase{INT32_MAX, -1, INT32_MIN, INT32_MIN},
                      PercentCase{INT32_MIN, -1, INT32_MAX, INT32_MAX}));

// The progress bars span the difference of two 32-bit values, which needs 64 bits.
TEST(CalcPercent, TakesSixtyFourBitRanges) {
  constexpr int64_t kWhole = int64_t{UINT32_MAX};
  struct Wide {
    int64_t done, total;
    int32_t clamped, unclamped;
  };
  for (const Wide &c :
       {Wide{kWhole - 1, kWhole, 99, 100}, Wide{1, kWhole, 1, 0}, Wide{kWhole / 2, kWhole, 50, 50},
        Wide{kWhole, kWhole, 100, 100}, Wide{kWhole * 100, 1, INT32_MAX, INT32_MAX},
        Wide{1, 8, 12, 12}, Wide{7, 0, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
    EXPECT_EQ(CalcPercent(c.done, c.total, true), c.clamped);
    EXPECT_EQ(CalcPercent(c.done, c.total, false), c.unclamped);
  }
}

} // namespace
} // namespace kestrawl
