/*
 * Formats the size, resume, retry and wait texts and drives the current-file label through one
 * transfer. WorkBegin shows the label, keeps the total and clears the resume and retry notes,
 * which OnResumed and OnRetry then set. Each Work call rebuilds the caption from the percentage
 * and the notes, and sets it only when it has changed. WorkEnd hides the label and zeroes the
 * total, so Work calls after it leave the caption alone.
 */
#include "engine/transfer_progress.hpp"

#include "support/percent.hpp"

#include <cstdio>
#include <iterator>

namespace kestrawl {
namespace {

int32_t Low32Signed(int64_t value) {
  // Keeps the low 32 bits: 4294967301 gives 5, and 4294967295 gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

std::string ShortSizeText(int64_t bytes) {
  // Negative sizes also take this branch and print as plain bytes.
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static const char *const units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  size_t unit = 0;
  // 999,950 bytes would otherwise print as 1000.0 kB, so the threshold moves it to 1.0 MB. TB is
  // never left, so larger sizes read as thousands of TB.
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string ResumedText(int64_t at, int64_t total) {
  std::string text = "resumed at " + ShortSizeText(at);
  // A negative total means the whole length is unknown.
  if (total >= 0) text += " of " + ShortSizeText(total);
  return text;
}

std::string RetryText(int32_t attempt, int32_t most) {
  return "retry " + std::to_string(attempt) + " of " + std::to_string(most);
}

std::string WaitCountdownText(int64_t seconds, bool hostBusy) {
  return (hostBusy ? "host busy, waiting " : "next try in ") + std::to_string(seconds) + " s";
}

void TransferProgressDisplay::IdHTTP1WorkBegin(int64_t aWorkCountMax) {
  lblCurrFile_.SetVisible(true);
  FWorkCountMax = Low32Signed(aWorkCountMax);
  resumed_.clear();
  retry_.clear();
}

void TransferProgressDisplay::OnResumed(int64_t at, int64_t total) {
  resumed_ = ResumedText(at, total);
}

void TransferProgressDisplay::OnRetry(int32_t attempt, int32_t most, int64_t) {
  // An attempt of 0 or below clears the note, and the wait is not shown here.
  retry_ = attempt > 0 ? RetryText(attempt, most) : std::string();
}

void TransferProgressDisplay::IdHTTP1Work(int64_t aWorkCount) {
  if (FWorkCountMax <= 1) return;
  std::string caption =
      "Current File: " + std::to_string(CalcPercent(Low32Signed(aWorkCount), FWorkCountMax, true)) +
      "%";
  if (!resumed_.empty() || !retry_.empty()) {
    caption += " (" + resumed_ + (!resumed_.empty() && !retry_.empty() ? ", " : "") + retry_ + ")";
  }
  // An unchanged caption is not set again.
  if (caption == shownCaption_) return;
  lblCurrFile_.SetCaption(caption);
  shownCaption_ = std::move(caption);
}

void TransferProgressDisplay::IdHTTP1WorkEnd() {
  lblCurrFile_.SetVisible(false);
  FWorkCountMax = 0;
}

} // namespace kestrawl
