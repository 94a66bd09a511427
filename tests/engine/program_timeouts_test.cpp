#include "engine/http_client.hpp"

#include "fixtures/test_server.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrawl {
namespace {

// A client given no limits takes the program's limits as they are when it is made, and
// keeps them.
TEST(ProgramTimeouts, AClientWithoutLimitsOfItsOwnTakesTheProgramsAtItsMaking) {
  test::TestServer server;
  const ScopedTransferTimeouts scoped(TransferTimeouts{3000, 150});
  HttpClient client;
  EXPECT_EQ(client.timeouts().connectMs, 3000);
  EXPECT_EQ(client.timeouts().stallMs, 150);
  std::string body;
  try {
    client.Get(server.url("/stall/1000?after=10"), body);
    ADD_FAILURE() << "no time-out";
  } catch (const HttpError &error) {
    EXPECT_STREQ(error.what(), "Read timed out: nothing received for 0.15 seconds");
  }
  const ScopedTransferTimeouts later(TransferTimeouts{4000, 250});
  EXPECT_EQ(client.timeouts().stallMs, 150);
  EXPECT_EQ(HttpClient().timeouts().stallMs, 250);
}

} // namespace
} // namespace kestrawl
