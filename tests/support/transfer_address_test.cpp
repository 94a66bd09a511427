/*
 * Checks that blanks and control bytes in an address become percent escapes while all other bytes
 * pass unchanged, and that each timeout text states its limit in seconds.
 */
#include "support/transfer_address.hpp"
#include "support/transfer_timeouts.hpp"

#include <gtest/gtest.h>

namespace kestrawl {
namespace {

TEST(EncodeBlanksInAddress, EncodesBlanksAndLeavesTheRest) {
  struct Case {
    std::string address;
    std::string encoded;
  };
  // Tab, 0x01, DEL and NUL become upper-case %XX escapes. An existing '%20', a lone '%' and bytes
  // above 0x7F pass through.
  const Case cases[] = {
      {"http://host/a b.jpg", "http://host/a%20b.jpg"},
      {"http://host/a%20b.jpg", "http://host/a%20b.jpg"},
      {std::string("http://host/\t\x01\x7F.jpg"), "http://host/%09%01%7F.jpg"},
      {std::string("http://host/a\0b", 15), "http://host/a%00b"},
      {"http://host/\xC3\xA9.jpg?q=1&r=%", "http://host/\xC3\xA9.jpg?q=1&r=%"},
      {"", ""},
  };
  // SCOPED_TRACE adds the input address to each failure, since every case shares this one test.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(EncodeBlanksInAddress(c.address), c.encoded);
  }
}

// Milliseconds are printed as seconds without trailing zeros: 250 gives 0.25 and 1005 gives 1.005.
// Exactly 1000 gives the singular '1 second'.
TEST(TransferTimeouts, TextsNameTheLimit) {
  EXPECT_EQ(ConnectTimeoutText(TransferTimeouts{}),
            "Connect timed out: no connection within 30 seconds");
  EXPECT_EQ(StallTimeoutText(TransferTimeouts{}),
            "Read timed out: nothing received for 60 seconds");
  EXPECT_EQ(StallTimeoutText(TransferTimeouts{0, 1000}),
            "Read timed out: nothing received for 1 second");
  EXPECT_EQ(StallTimeoutText(TransferTimeouts{0, 250}),
            "Read timed out: nothing received for 0.25 seconds");
  EXPECT_EQ(ConnectTimeoutText(TransferTimeouts{1005, 0}),
            "Connect timed out: no connection within 1.005 seconds");
}

} // namespace
} // namespace kestrawl
