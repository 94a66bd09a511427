/*
 * Builds the messages for each exceeded transfer limit and keeps the program-wide limits.
 * ScopedTransferTimeouts instances stack through a file-level pointer: construction pushes, and
 * destruction restores the previous one, so they must end in reverse order.
 * ProgramTransferTimeouts reads the top, or the default limits when none lives.
 */
#include "support/transfer_timeouts.hpp"

namespace kestrawl {
namespace {

const ScopedTransferTimeouts *scopedTimeouts = nullptr;

// Whole seconds as "30 seconds" or "1 second"; anything finer as "0.25 seconds".
std::string DurationText(int32_t ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  std::string fraction = std::to_string(ms % 1000);
  // Padding comes before trimming: 250 ms gives "250", then "25", hence "0.25 seconds"; 5 ms gives
  // "005", hence "0.005".
  fraction.insert(0, 3 - fraction.size(), '0');
  while (fraction.back() == '0') fraction.pop_back();
  return std::to_string(ms / 1000) + "." + fraction + " seconds";
}

} // namespace

std::string ConnectTimeoutText(const TransferTimeouts &timeouts) {
  return "Connect timed out: no connection within " + DurationText(timeouts.connectMs);
}

std::string StallTimeoutText(const TransferTimeouts &timeouts) {
  return "Read timed out: nothing received for " + DurationText(timeouts.stallMs);
}

std::string LowSpeedText(const TransferTimeouts &timeouts) {
  return "Too slow: fewer than " + std::to_string(timeouts.lowSpeedBytes) +
         (timeouts.lowSpeedBytes == 1 ? " byte" : " bytes") + " a second for " +
         DurationText(timeouts.lowSpeedSeconds * 1000);
}

TransferTimeouts ProgramTransferTimeouts() {
  return scopedTimeouts != nullptr ? scopedTimeouts->timeouts() : TransferTimeouts{};
}

ScopedTransferTimeouts::ScopedTransferTimeouts(const TransferTimeouts &timeouts)
    : timeouts_(timeouts), previous_(scopedTimeouts) {
  scopedTimeouts = this;
}

ScopedTransferTimeouts::~ScopedTransferTimeouts() {
  scopedTimeouts = previous_;
}

} // namespace kestrawl
