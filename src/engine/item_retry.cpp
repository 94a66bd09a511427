#include "engine/item_retry.hpp"

#include "engine/retry_after.hpp"
#include "engine/run_items.hpp"

#include <algorithm>
#include <random>

namespace kestrawl {
namespace {

// The answers of a server that says it is overloaded.
bool IsBusyStatus(long status) {
  return status == 429 || status == 503;
}

bool IsBusy(const TransferOutcome &outcome) {
  return IsBusyStatus(outcome.status) || outcome.resetBeforeAnyByte;
}

// A failure that asking again may mend: a busy server, a passing fault of a server or of a
// gateway, or a connection that broke.
bool IsTransient(const TransferOutcome &outcome) {
  const long status = outcome.status;
  return IsBusy(outcome) || status == 500 || status == 502 || status == 504 ||
         outcome.connectionBroken || outcome.broken;
}

// Up to a quarter more than the wait, so that transfers that broke together do not all ask
// again at the same moment.
int64_t WithSpread(int64_t waitMs) {
  static std::minstd_rand random(std::random_device{}());
  if (waitMs <= 0) return waitMs;
  return waitMs + static_cast<int64_t>(random() % static_cast<uint64_t>(waitMs / 4 + 1));
}

} // namespace

RetryChoice ChooseRetry(const TransferOutcome &outcome, int32_t retriesSoFar,
                        const RetryRules &rules, int64_t unixNow) {
  RetryChoice choice;
  const bool asked =
      rules.retryCount > 0 && IsTransient(outcome) && retriesSoFar < rules.retryCount;
  const bool busy = IsBusy(outcome) && retriesSoFar < kMostRetries && rules.retryBusy;
  const bool busyAnswer = !outcome.ok && IsBusyStatus(outcome.status);
  const std::optional<int64_t> asks =
      busyAnswer ? RetryAfterSeconds(outcome.retryAfter, unixNow) : std::nullopt;
  const bool tooLong = asks && *asks > kMostBusyWaitSeconds;
  // Transfers to the host under way go on: the server took them.
  if (asks && !tooLong) choice.holdHostSeconds = *asks;
  if (outcome.ok || !(asked || busy)) return choice;
  // Asked for a longer pause than a busy host is given, the item fails at once.
  if (tooLong) {
    choice.failText = outcome.errorText + " (the server asks for a pause of over " +
                      std::to_string(kMostBusyWaitSeconds) +
                      " s, longer than the run waits for a busy host)";
    return choice;
  }
  const int attempt = retriesSoFar + 1;
  int64_t wait = asked ? BackOffSeconds(outcome.retryAfter, attempt, unixNow)
                       : RetryWaitSeconds(outcome.retryAfter, attempt, unixNow);
  // The Retry-After of another answer is cut to the longest wait, as it always was.
  if (!busyAnswer) wait = std::min(wait, kMostRetryWaitSeconds);
  choice.again = true;
  choice.waitSeconds = wait;
  choice.waitMs = asked && outcome.retryAfter.empty() ? WithSpread(wait * 1000) : wait * 1000;
  choice.mostRetries = asked ? rules.retryCount : kMostRetries;
  return choice;
}

} // namespace kestrawl
