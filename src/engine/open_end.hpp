// The open end of a numeric series: the fastest-changing sequence goes on past its Finish until
// a number of items in a row are missing (404, 410, or a placeholder), judged in plan order as
// the items are reported, however many downloads run at once. With two sequences each step of
// the other sequence runs its own open end, and the other sequence, too, goes on past its
// Finish until a step finds no file at all. Run Test keeps to Finish.
#pragma once

#include <cstdint>
#include <string>

namespace kestrawl {

inline constexpr int32_t kMinUntilMissing = 1;
inline constexpr int32_t kMaxUntilMissing = 1000;
inline constexpr int32_t kDesignUntilMissing = 5;

class OpenEnd {
public:
  enum class Verdict {
    GoOn,
    EndPass, // the fastest sequence ends here; the next outer step (if any) follows
    EndWalk  // the series ends here
  };

  // untilMissing is the number of missing items in a row that end a pass (clamped to 1 ..
  // 1000); twoSequences tells whether an outer sequence steps around the passes.
  OpenEnd(int32_t untilMissing, bool twoSequences);

  // One item reported, in plan order: its values as the window shows them ("12", or the pair
  // "3/12"), its inner and outer values with the Finish each has now, whether it is the first
  // of its outer step, and whether it was missing or found (saved, unchanged or skipped).
  struct Item {
    std::string text;
    int64_t inner = 0;
    int64_t innerFinish = 0;
    int64_t outer = 0;
    int64_t outerFinish = 0;
    bool firstOfStep = false;
    bool missing = false;
    bool found = false;
  };
  Verdict Reported(const Item &item);
  // The log line that says where and why the series (or the pass) ended.
  const std::string &Reason() const { return reason_; }

private:
  int32_t untilMissing_;
  bool twoSequences_;
  int32_t streak_ = 0;
  std::string streakFrom_;
  bool foundInStep_ = false;
  std::string reason_;
};

} // namespace kestrawl
