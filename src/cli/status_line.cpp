/*
 * Builds the terminal's status line and a run's closing summary from plain figures. Byte counts
 * become B, KiB, MiB or GiB with one decimal, worked in whole tenths. Two sequence positions fold
 * into one percentage. RateMeter keeps a short window of byte samples for the speed. StatusText
 * reaches SizeText through RateText, and RateMeter gives zero until it holds two samples.
 */
#include "cli/status_line.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrawl::cli {

std::string StatusText(const StatusFigures &figures) {
  return figures.item + "  " + std::to_string(figures.percent) + "%  files " +
         std::to_string(figures.files) + "  errors " + std::to_string(figures.errors) + "  " +
         RateText(figures.bytesPerSecond) + (figures.note.empty() ? "" : "  " + figures.note);
}

std::string SizeText(int64_t bytes) {
  // A negative count shows as "0 B".
  if (bytes < 1024) return std::to_string(std::max<int64_t>(bytes, 0)) + " B";
  // Tenths in whole numbers: no locale puts a comma in here.
  const char *const units[] = {"KiB", "MiB", "GiB"};
  int64_t scale = 1024;
  size_t unit = 0;
  // The loop stops at the last unit, so a value above 1024 GiB stays in GiB.
  while (unit + 1 < std::size(units) && bytes >= scale * 1024) {
    scale *= 1024;
    ++unit;
  }
  // Rounds half up to the nearest tenth: 1536 bytes gives (15360 + 512) / 1024 = 15, which prints
  // as "1.5 KiB".
  const int64_t tenths = (bytes * 10 + scale / 2) / scale;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

std::string RateText(int64_t bytesPerSecond) {
  return SizeText(bytesPerSecond) + "/s";
}

std::string SummaryText(const RunTotals &totals) {
  // Milliseconds are rounded to tenths the same way: 4149 gives (4149 + 50) / 100 = 41, printed
  // "4.1 s".
  const int64_t tenths = (std::max<int64_t>(totals.milliseconds, 0) + 50) / 100;
  const std::string time = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
  if (totals.testMode) {
    return std::to_string(totals.walked) + " walked in test mode, nothing fetched, " +
           std::to_string(totals.skipped) + " skipped";
  }
  return std::to_string(totals.saved) + " saved, " + std::to_string(totals.failed) + " failed, " +
         std::to_string(totals.skipped) + " skipped, " + SizeText(totals.bytes) + " in " + time;
}

int32_t NestedPercent(int64_t outerPosition, int64_t outerMax, int64_t innerPosition,
                      int64_t innerMax) {
  // Up to 2^64 items: counted in long double, which is precise enough for a percentage.
  const long double innerCount = static_cast<long double>(innerMax) + 1;
  const long double done = static_cast<long double>(outerPosition) * innerCount +
                           static_cast<long double>(innerPosition);
  // With outerMax 1 and innerMax 9, last is 2 * 10 - 1 = 19, and position (1, 9) gives 100. A
  // single item leaves last at 0 and gives 0.
  const long double last = (static_cast<long double>(outerMax) + 1) * innerCount - 1;
  if (last <= 0) return 0;
  return static_cast<int32_t>(std::lround(done * 100 / last));
}

// The front is dropped only while the next sample is already outside the window, so the oldest
// sample kept lies at or before the window's start. At least two samples always stay.
void RateMeter::Sample(int64_t nowMs, int64_t bytes) {
  samples_.emplace_back(nowMs, bytes);
  while (samples_.size() > 2 && samples_[1].first <= nowMs - kWindowMs) samples_.pop_front();
}

int64_t RateMeter::BytesPerSecond() const {
  if (samples_.size() < 2) return 0;
  const auto &[firstMs, firstBytes] = samples_.front();
  const auto &[lastMs, lastBytes] = samples_.back();
  if (lastMs <= firstMs) return 0;
  // Samples (0 ms, 0) and (2000 ms, 4000) give 2000 bytes per second. Equal times give 0 rather
  // than a division by zero.
  return (lastBytes - firstBytes) * 1000 / (lastMs - firstMs);
}

} // namespace kestrawl::cli
