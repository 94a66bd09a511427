// The one-line progress display that the command line keeps on a terminal: the item under
// way, how far the run is, the files and errors so far, and the speed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace kestrawl::cli {

struct StatusFigures {
  std::string item;
  int32_t percent = 0;
  int32_t files = 0;
  int32_t errors = 0;
  int64_t bytesPerSecond = 0;
  // What the item under way does besides: "resumed at 1.2 GB of 2.0 GB", "retry 1 of 3".
  std::string note{};
};

// "item 0042  37%  files 41  errors 1  1.2 MiB/s", and two blanks and the note when there is one
std::string StatusText(const StatusFigures &figures);

// Bytes per second in B/s up to 1023, then KiB/s, MiB/s or GiB/s with one decimal.
std::string RateText(int64_t bytesPerSecond);
// Bytes the same way: "512 B", "31.2 MiB".
std::string SizeText(int64_t bytes);

// The closing line of a run: "118 saved, 2 failed, 0 skipped, 31.2 MiB in 4.1 s"; a test
// run fetches nothing: "3 walked in test mode, nothing fetched, 0 skipped".
struct RunTotals {
  int32_t saved = 0;
  int32_t failed = 0;
  int32_t skipped = 0;
  int32_t walked = 0;
  int64_t bytes = 0;
  int64_t milliseconds = 0;
  bool testMode = false;
};
std::string SummaryText(const RunTotals &totals);

// How far a two-sequence walk is: the outer bar's position and maximum, and the inner's, as
// one percentage of all its items (each bar runs from 0 at its first value to its maximum at
// its last).
int32_t NestedPercent(int64_t outerPosition, int64_t outerMax, int64_t innerPosition,
                      int64_t innerMax);

// The speed over the last two seconds, from samples of a growing byte count.
class RateMeter {
public:
  static constexpr int64_t kWindowMs = 2000;
  void Sample(int64_t nowMs, int64_t bytes);
  int64_t BytesPerSecond() const;

private:
  std::deque<std::pair<int64_t, int64_t>> samples_;
};

} // namespace kestrawl::cli
