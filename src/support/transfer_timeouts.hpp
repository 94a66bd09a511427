// How long a transfer may wait before it gives up: shared by both transfer back-ends, so a
// dead or stalled server can never hold the program for ever.
#pragma once

#include <cstdint>
#include <string>

namespace kestrawl {

struct TransferTimeouts {
  // Name lookup, connection and secure handshake together.
  int32_t connectMs = 30000;
  // Once connected: the longest wait for the next byte of the answer.
  int32_t stallMs = 60000;
};

// "Connect timed out: no connection within 30 seconds"
std::string ConnectTimeoutText(const TransferTimeouts &timeouts);
// "Read timed out: nothing received for 60 seconds"
std::string StallTimeoutText(const TransferTimeouts &timeouts);

} // namespace kestrawl
