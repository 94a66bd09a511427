// Ctrl-C and SIGTERM in the middle of transfers: kestrawl-cli cancels every transfer in flight
// at the first signal, leaves no part of a file and nothing temporary behind, keeps a file that
// was already there as it was, and ends with 128 + the signal's number.

#include "cli/cli_process.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

size_t EntriesIn(const fs::path &folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(folder)) ++count;
  return count;
}

struct InterruptCase {
  int signal;
  int connections;
};

void PrintTo(const InterruptCase &c, std::ostream *os) {
  *os << (c.signal == SIGINT ? "SIGINT" : "SIGTERM") << " with " << c.connections
      << " connection(s)";
}

class CliInterrupt : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(CliInterrupt, StopsTheTransfersInFlightKeepingWhatTheyReceived) {
  const InterruptCase &c = GetParam();
  TestServer server;
  TempDir dir;
  dir.write("File_1", "already here");

  // Every item stalls after its first 512 bytes, so each transfer in flight holds a part of a
  // file in its partial file when the signal comes.
  CliProcess process(
      CliLaunch({"--connections", std::to_string(c.connections), "--from", "1", "--to", "4",
                 "--dir", dir.folder(), server.url("/stall/65536?after=512&n=%s")}));
  ASSERT_TRUE(process.Started());
  // One partial file beside the existing one for each transfer in flight, each holding the
  // bytes sent before the stall.
  const size_t inFlight = static_cast<size_t>(c.connections);
  const auto received = [&] {
    if (EntriesIn(dir.path()) != 1 + inFlight) return false;
    for (size_t n = 1; n <= inFlight; ++n) {
      std::error_code error;
      const auto size = fs::file_size(dir.path() / ("File_" + std::to_string(n) + ".part"), error);
      if (error || size < 512) return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!received() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(EntriesIn(dir.path()), 1 + inFlight) << "the transfers did not begin";

  ASSERT_EQ(::kill(static_cast<pid_t>(process.Pid()), c.signal), 0);
  const CliResult result = process.Finish(20s);

  EXPECT_EQ(result.exitCode, 130) << result.err;
  EXPECT_EQ(result.err, "kestrawl-cli: interrupted\n");
  // What each transfer in flight received stays in its partial file, for a later run.
  EXPECT_EQ(EntriesIn(dir.path()), 1 + inFlight);
  for (size_t n = 1; n <= inFlight; ++n) {
    EXPECT_EQ(ReadWholeFile(dir.path() / ("File_" + std::to_string(n) + ".part")),
              TestServer::FileContent(65536).substr(0, 512));
  }
  EXPECT_EQ(ReadWholeFile(dir.path() / "File_1"), "already here");
  // The cancelled item is no failure of its own: its first lines and that it was aborted.
  EXPECT_EQ(result.out.find("ERROR"), std::string::npos) << result.out;
  EXPECT_EQ(result.out, "\nDownloading: " + server.url("/stall/65536?after=512&n=1") +
                            "\nTo: " + dir.folder() + "File_1\n*** Aborted ***\n");
  EXPECT_EQ(server.RequestCount(), inFlight);
  EXPECT_TRUE(server.WaitForHeldResponsesToEnd(10000)) << "a connection was left open";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt,
                         ::testing::Values(InterruptCase{SIGINT, 1}, InterruptCase{SIGINT, 4},
                                           InterruptCase{SIGTERM, 1}, InterruptCase{SIGTERM, 3}));

TEST(CliInterruptTestRun, EndsATestRunToo) {
  TempDir dir;
  // A test run of a very long series, which only the signal ends.
  CliProcess process(CliLaunch({"--test", "--concise", "--from", "1", "--to", "2000000000",
                                "http://127.0.0.1:1/%s"})
                         .In(dir.folder()));
  ASSERT_TRUE(process.Started());
  // Its first lines: the run is under way.
  ASSERT_TRUE(process.WaitForOutput(20s));
  ASSERT_EQ(::kill(static_cast<pid_t>(process.Pid()), SIGINT), 0);
  const CliResult result = process.Finish(20s);
  EXPECT_EQ(result.exitCode, 130) << result.err;
  EXPECT_EQ(EntriesIn(dir.path()), 0u);
}

} // namespace
} // namespace kestrawl::test
