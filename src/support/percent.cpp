#include "support/percent.hpp"

#include <cmath>
#include <limits>

namespace kestrawl {

int32_t CalcPercent(int32_t done, int32_t total, bool clamp) {
  return CalcPercent(int64_t{done}, int64_t{total}, clamp);
}

int32_t CalcPercent(int64_t done, int64_t total, bool clamp) {
  int32_t percent = 0;
  if (total != 0) {
    // Extended precision and the default rounding mode (to nearest, ties to even) round a
    // share such as 12.5 the way the progress displays always have.
    const long double share = static_cast<long double>(done) / total * 100;
    const long double rounded = std::nearbyint(share);
    if (rounded >= static_cast<long double>(std::numeric_limits<int32_t>::max())) {
      percent = std::numeric_limits<int32_t>::max();
    } else if (rounded <= static_cast<long double>(std::numeric_limits<int32_t>::min())) {
      percent = std::numeric_limits<int32_t>::min();
    } else {
      percent = static_cast<int32_t>(rounded);
    }
  }
  if (clamp) {
    if (percent == 100 && done < total) {
      percent = 99;
    } else if (percent == 0 && done > 0) {
      percent = 1;
    }
  }
  return percent;
}

} // namespace kestrawl
