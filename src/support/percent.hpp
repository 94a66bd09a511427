// The rounded percentages of the progress displays.
#pragma once

#include <cstdint>

namespace kestrawl {

// done of total in percent, rounded to the nearest integer with halves going to the even
// neighbour (1 of 8 gives 12, 3 of 8 gives 38); 0 when total is 0. With clamp, 100 while
// done is below total becomes 99, and then 0 while done is above 0 becomes 1; there is no
// upper limit. A result beyond the 32-bit range is held at its nearest end.
int32_t CalcPercent(int32_t done, int32_t total, bool clamp);

// The same for the 64-bit ranges of the progress bars, which span any two 32-bit values.
int32_t CalcPercent(int64_t done, int64_t total, bool clamp);

} // namespace kestrawl
