// kestrawl-cli kind to servers, against the local test server: transfers at once to one host,
// the bandwidth cap of a whole run, and the pause a busy host asks for.

#include "cli/cli_run_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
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

// When each request reached the server, by the number in its address's n= field.
std::map<std::string, std::vector<std::chrono::steady_clock::time_point>>
ArrivalsByItem(const TestServer &server) {
  std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> arrivals;
  for (const RecordedRequest &request : server.Requests()) {
    arrivals[request.target.substr(request.target.rfind("n=") + 2)].push_back(request.receivedAt);
  }
  return arrivals;
}

long long MillisecondsBetween(std::chrono::steady_clock::time_point from,
                              std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A 429 with Retry-After holds every new request to its host (the address and its port) until
// the pause is over, whether the item is asked for again or fails as it did; the transfer to
// that host already under way goes on, and another host (another port) is not held.
TEST_F(CliPolitenessTest, ABusyHostsPauseHoldsItsRequestsAndNoOtherHosts) {
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    size_t busyRequests;
  };
  for (const Case &c : {Case{{}, 1, 1}, Case{{"--retry", "1"}, 0, 2}}) {
    SCOPED_TRACE(c.options.empty() ? "without retries" : "with --retry 1");
    TestServer other;
    TempDir dir;
    server_.ClearRequests();
    // Two at once: 1 and 2 start together; 3 and 4 wait for a connection, which 1's quick
    // busy answer frees. The server answers busy once per address: each case has its own.
    const std::string list =
        "{base}/busy/100?status=429&retry_after=2&case=" + std::to_string(c.busyRequests) +
        "&n=1\n" + "{base}/slow/2000?delay_ms=20&steps=200&n=2\n" + other.url("/files/100?n=3") +
        "\n{base}/files/100?n=4\n";
    std::vector<std::string> arguments = c.options;
    for (const char *option : {"--concise", "--connections", "2", "--dir"}) {
      arguments.push_back(option);
    }
    arguments.push_back(dir.folder());
    arguments.insert(arguments.end(), {"--list", "-"});
    const CliResult result = Run(arguments, list);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;

    auto arrivals = ArrivalsByItem(server_);
    for (const auto &[item, times] : ArrivalsByItem(other)) arrivals[item] = times;
    ASSERT_EQ(arrivals["1"].size(), c.busyRequests);
    ASSERT_EQ(arrivals["2"].size(), 1u);
    ASSERT_EQ(arrivals["3"].size(), 1u);
    ASSERT_EQ(arrivals["4"].size(), 1u);
    const auto busy = arrivals["1"].front();
    // Retry-After: 2 counts from the answer, which left the server after the request came.
    EXPECT_GE(MillisecondsBetween(busy, arrivals["4"].front()), 1900);
    if (c.busyRequests == 2) {
      EXPECT_GE(MillisecondsBetween(busy, arrivals["1"].back()), 1900);
    }
    // The other host was asked during the pause.
    EXPECT_LT(arrivals["3"].front(), arrivals["4"].front());
    EXPECT_EQ(FilesIn(dir.path()).size(), c.busyRequests == 2 ? 4u : 3u) << result.out;
  }
}

TEST_F(CliPolitenessTest, APauseOfOverTenMinutesFailsTheItemAtOnce) {
  for (const std::string retryAfter : {"601", "86400", "Fri, 31 Dec 9999 23:59:59 GMT"}) {
    SCOPED_TRACE(retryAfter);
    server_.ClearRequests();
    const CliResult result =
        Run({"--retry", "2", "--retry-busy", "{base}/busy/5?status=503&retry_after=" + retryAfter});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(server_.RequestCount(), 1u);
    EXPECT_NE(
        (result.out + result.err)
            .find("asks for a pause of over 600 s, longer than the run waits for a busy host"),
        std::string::npos)
        << result.out << result.err;
  }
}

} // namespace
} // namespace kestrawl::test
