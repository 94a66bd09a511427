/*
 * Decides item by item, in plan order, when an open-ended pass or the whole series ends, by
 * counting missing items in a row and noting whether the current outer step found any file.
 */
#include "engine/open_end.hpp"

#include <algorithm>

namespace kestrawl {

OpenEnd::OpenEnd(int32_t untilMissing, bool twoSequences)
    : untilMissing_(std::clamp(untilMissing, kMinUntilMissing, kMaxUntilMissing)),
      twoSequences_(twoSequences) {}

OpenEnd::Verdict OpenEnd::Reported(const Item &item) {
  if (item.firstOfStep) {
    streak_ = 0;
    foundInStep_ = false;
  }
  if (item.found) foundInStep_ = true;
  if (item.missing) {
    if (streak_ == 0) streakFrom_ = item.text;
    ++streak_;
  } else {
    streak_ = 0;
  }
  // Within Finish every item is visited, as without the option.
  if (item.inner <= item.innerFinish || streak_ < untilMissing_) return Verdict::GoOn;

  const std::string missing = std::to_string(streak_) + " in a row missing (" + streakFrom_ +
                              (streak_ > 1 ? " to " + item.text : std::string()) + ")";
  if (!twoSequences_) {
    reason_ = "The series ends: " + missing;
    return Verdict::EndWalk;
  }
  // Only an outer step past its Finish that found nothing ends the whole walk; otherwise only the
  // pass ends.
  if (item.outer > item.outerFinish && !foundInStep_) {
    reason_ = "The series ends: no file found in step " + std::to_string(item.outer) + ", " +
              missing;
    return Verdict::EndWalk;
  }
  reason_ = "Step " + std::to_string(item.outer) + " ends: " + missing;
  return Verdict::EndPass;
}

} // namespace kestrawl
