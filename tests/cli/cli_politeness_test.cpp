// kestrawl-cli kind to servers, against the local test server: transfers at once to one host,
// and the bandwidth cap of a whole run.

#include "cli/cli_run_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

using CliPolitenessTest = CliRunFixture;

TEST_F(CliPolitenessTest, MaxPerHostKeepsToSoManyConnectionsToTheHost) {
  std::string list;
  for (int i = 0; i < 8; ++i) {
    list += "{base}/slow/200?delay_ms=10&steps=20&n=" + std::to_string(i) + "\n";
  }
  const CliResult result =
      Run({"--concise", "--connections", "4", "--max-per-host", "2", "--list", "-"}, list);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.OutLines().size(), 8u);
  EXPECT_EQ(server_.RequestCount(), 8u);
  // Each slow answer holds its connection for a while: four at once would have needed four.
  EXPECT_LE(server_.ConnectionCount(), 2u);
  EXPECT_EQ(FilesIn(dir_.path()).size(), 8u);
}

} // namespace
} // namespace kestrawl::test
