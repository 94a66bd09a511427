#include "engine/back_ends.hpp"
#include "engine/curl_transfers.hpp"

#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrawl {
namespace {

// A service given no limits takes the program's limits as they are when it is made, and
// keeps them.
TEST(ProgramTimeouts, AServiceWithoutLimitsOfItsOwnTakesTheProgramsAtItsMaking) {
  test::TestServer server;
  test::TempDir dir;
  QtEventLoop loop;
  const ScopedTransferTimeouts scoped(TransferTimeouts{3000, 150});
  CurlTransferService service(loop);
  EXPECT_EQ(service.timeouts().connectMs, 3000);
  EXPECT_EQ(service.timeouts().stallMs, 150);
  std::string error;
  EXPECT_FALSE(
      DownloadViaHTTP(service, server.url("/stall/1000?after=10"), dir.folder() + "f", error));
  EXPECT_EQ(error, "Read timed out: nothing received for 0.15 seconds");
  const ScopedTransferTimeouts later(TransferTimeouts{4000, 250});
  EXPECT_EQ(service.timeouts().stallMs, 150);
  EXPECT_EQ(CurlTransferService(loop).timeouts().stallMs, 250);
}

} // namespace
} // namespace kestrawl
