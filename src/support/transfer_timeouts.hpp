// How long a transfer may wait before it gives up, shared by both transfer back-ends: a dead
// server fails the connect limit, a silent one the stall limit, and one that sends a trickle
// (a byte now and then, which restarts the stall limit every time) the low-speed limit, so
// that no server can hold an item, or a run, for ever.
#pragma once

#include <cstdint>
#include <string>

namespace kestrawl {

struct TransferTimeouts {
  // Name lookup, connection and secure handshake together.
  int32_t connectMs = 30000;
  // Once connected: the longest wait for the next byte of the answer. Every byte restarts it.
  int32_t stallMs = 60000;
  // Fewer than lowSpeedBytes a second, on average over lowSpeedSeconds whole seconds, fails
  // the transfer (libcurl's low-speed limit, which counts in whole seconds); 0 in either
  // turns the limit off.
  int32_t lowSpeedBytes = 100;
  int32_t lowSpeedSeconds = 60;
};

// "Connect timed out: no connection within 30 seconds"
std::string ConnectTimeoutText(const TransferTimeouts &timeouts);
// "Read timed out: nothing received for 60 seconds"
std::string StallTimeoutText(const TransferTimeouts &timeouts);
// "Too slow: fewer than 100 bytes a second for 60 seconds"
std::string LowSpeedText(const TransferTimeouts &timeouts);

// The limits of the transfers that are not given limits of their own: the main window's HTTP
// client (taken when the window is made) and the system download (taken at each call).
TransferTimeouts ProgramTransferTimeouts();

// While one lives, ProgramTransferTimeouts() gives its limits instead of the usual ones, so
// tests of whole runs can meet a stalled or dead server in a fraction of a second. Instances
// nest; the newest one holds. For the user-interface thread only, like the transfers.
class ScopedTransferTimeouts {
public:
  explicit ScopedTransferTimeouts(const TransferTimeouts &timeouts);
  ~ScopedTransferTimeouts();
  ScopedTransferTimeouts(const ScopedTransferTimeouts &) = delete;
  ScopedTransferTimeouts &operator=(const ScopedTransferTimeouts &) = delete;

  const TransferTimeouts &timeouts() const { return timeouts_; }

private:
  TransferTimeouts timeouts_;
  const ScopedTransferTimeouts *previous_;
};

} // namespace kestrawl
