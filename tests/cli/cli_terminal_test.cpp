// The progress display of kestrawl-cli when standard error is a terminal: one line, drawn
// again in place and cleared at the end, while the log on standard output stays plain.

#include "cli/cli_process.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <regex>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace kestrawl::test {
namespace {

// A pseudo-terminal: the program gets its other end as a file to write to.
class PseudoTerminal {
public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    if (const char *name = ::ptsname(master_)) device_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal &) = delete;
  PseudoTerminal &operator=(const PseudoTerminal &) = delete;

  const std::string &device() const { return device_; }

  // Types the text, as a user at the terminal would.
  void Type(const std::string &text) {
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // What has been written to the terminal so far.
  std::string Drain() {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master_, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<size_t>(got));
    }
    return text;
  }

private:
  int master_ = -1;
  std::string device_;
};

TEST(CliTerminal, DrawsOneProgressLineInPlaceAndClearsItAtTheEnd) {
  PseudoTerminal terminal;
  if (terminal.device().empty()) GTEST_SKIP() << "no pseudo-terminal here";
  TestServer server;
  TempDir dir;
  // Slow enough for the line to be drawn a few times.
  CliProcess process(CliLaunch({"--concise", "--from", "1", "--to", "3", "--dir", dir.folder(),
                                server.url("/slow/3000?delay_ms=10&steps=100&n=%s")})
                         .ErrorTo(terminal.device()));
  std::string shown;
  const CliResult result = process.Finish();
  shown += terminal.Drain();
  EXPECT_EQ(result.exitCode, 0);

  const std::string clearLine = "\r\033[K";
  // The closing totals come last, on a line of their own once the progress line is cleared.
  const size_t totals = shown.rfind(clearLine);
  ASSERT_NE(totals, std::string::npos) << shown;
  EXPECT_TRUE(std::regex_match(shown.substr(totals + clearLine.size()),
                               std::regex("3 saved, 0 failed, 0 skipped, [^\r\n]* s\r?\n")))
      << shown;
  shown.resize(totals + clearLine.size());
  // Every drawing starts by clearing the line; none adds a line of its own.
  EXPECT_TRUE(shown.starts_with(clearLine)) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
  EXPECT_NE(shown.find("files 0  errors 0"), std::string::npos) << shown;
  EXPECT_NE(shown.find("B/s"), std::string::npos) << shown;
  // The line is gone when the program ends.
  EXPECT_TRUE(shown.ends_with(clearLine)) << shown;
  // The log itself carries no drawing.
  EXPECT_EQ(result.out.find('\033'), std::string::npos);
  EXPECT_EQ(result.OutLines().size(), 3u);
}

// The pause a busy host asks for is counted down on the progress line, and the retry says so.
TEST(CliTerminal, CountsABusyHostsPauseDown) {
  PseudoTerminal terminal;
  if (terminal.device().empty()) GTEST_SKIP() << "no pseudo-terminal here";
  TestServer server;
  TempDir dir;
  const CliResult result = RunCli(CliLaunch({"--concise", "--retry", "1", "--dir", dir.folder(),
                                             server.url("/busy/10?status=503&retry_after=2")})
                                      .ErrorTo(terminal.device()));
  const std::string shown = terminal.Drain();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(std::regex_search(shown, std::regex("retry 1 of 1, host busy, waiting [12] s")))
      << shown;
}

TEST(CliTerminal, AsksForAPasswordLeftOutOfMinusU) {
  PseudoTerminal terminal;
  if (terminal.device().empty()) GTEST_SKIP() << "no pseudo-terminal here";
  TestServer server;
  TempDir dir;
  // Typed ahead: the prompt keeps what is waiting.
  terminal.Type("pw\n");
  const CliResult result =
      RunCli(CliLaunch({"-u", "user", "--dir", dir.folder(), server.url("/headers")})
                 .InputFrom(terminal.device()));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.err.starts_with("Enter host password for user 'user':")) << result.err;
  // "user:pw" in Basic authentication.
  EXPECT_EQ(server.LastRequest().Header("Authorization"), "Basic dXNlcjpwdw==");
}

} // namespace
} // namespace kestrawl::test
