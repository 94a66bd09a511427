/*
 * Checks that ProgramTransferTimeouts gives 30000 and 60000 ms unless a ScopedTransferTimeouts is
 * alive, and that nested scopes override and then restore like a stack.
 */
#include "support/transfer_timeouts.hpp"

#include <gtest/gtest.h>

namespace kestrawl {
namespace {

bool Same(const TransferTimeouts &a, const TransferTimeouts &b) {
  return a.connectMs == b.connectMs && a.stallMs == b.stallMs;
}

TEST(ProgramTransferTimeouts, AreTheUsualOnesUnlessScoped) {
  EXPECT_TRUE(Same(ProgramTransferTimeouts(), TransferTimeouts{30000, 60000}));
  {
    const ScopedTransferTimeouts outer(TransferTimeouts{500, 200});
    EXPECT_TRUE(Same(ProgramTransferTimeouts(), TransferTimeouts{500, 200}));
    {
      const ScopedTransferTimeouts inner(TransferTimeouts{100, 50});
      EXPECT_TRUE(Same(ProgramTransferTimeouts(), TransferTimeouts{100, 50}));
    }
    // Ending the inner scope brings back the outer override, not the defaults.
    EXPECT_TRUE(Same(ProgramTransferTimeouts(), TransferTimeouts{500, 200}));
  }
  EXPECT_TRUE(Same(ProgramTransferTimeouts(), TransferTimeouts{30000, 60000}));
}

} // namespace
} // namespace kestrawl
