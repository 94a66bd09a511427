// Whether an item whose transfer failed is asked for again, and after how long: the retries
// the user asks for (broken transfers, a server's passing fault) and those of a busy server.
#pragma once

#include "engine/transfer_service.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrawl {

struct RetryRules {
  int32_t retryCount = 0; // the retries the user asks for; 0 for none
  bool retryBusy = false; // "Retry when the server is busy"
};

struct RetryChoice {
  bool again = false;
  int64_t waitSeconds = 0; // the wait the log and the progress show
  int64_t waitMs = 0;      // the wait kept, with its spread where it has one
  int32_t mostRetries = 0; // the retries the item may have in all
  // The pause a busy host asked for: every request of the run to that host waits for it,
  // whether this item is asked for again or not.
  std::optional<int64_t> holdHostSeconds;
  // Set when the item fails because the pause asked for is longer than a busy host is given.
  std::string failText;
};

// The choice for an item that has had retriesSoFar retries and ended with outcome.
RetryChoice ChooseRetry(const TransferOutcome &outcome, int32_t retriesSoFar,
                        const RetryRules &rules, int64_t unixNow);

} // namespace kestrawl
