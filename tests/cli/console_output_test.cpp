// The log of a command-line run that does not go to a terminal: lines are held and written
// together, before any message and once enough have gathered.

#include "cli/console_output.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kestrawl::cli {
namespace {

// A pipe whose reading end never blocks.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
      read = ends[0];
      write = ends[1];
      fcntl(read, F_SETFL, O_NONBLOCK);
    }
  }
  ~Pipe() {
    close(read);
    close(write);
  }
  std::string Take() const {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(read, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    return text;
  }
};

TEST(ConsoleOutput, HoldsLogLinesUntilAWaitAMessageOrEnoughOfThem) {
  Pipe log;
  Pipe status;
  ASSERT_GE(log.read, 0);
  ASSERT_GE(status.read, 0);
  {
    ConsoleOutput output(log.write, status.write);
    EXPECT_TRUE(output.WriteLogLine("ok: a"));
    EXPECT_TRUE(output.WriteLogLine("ok: b"));
    EXPECT_EQ(log.Take(), "");
    EXPECT_TRUE(output.FlushLog());
    EXPECT_EQ(log.Take(), "ok: a\nok: b\n");

    // A message comes after the lines before it.
    output.WriteLogLine("ok: c");
    output.WriteMessage("done\n");
    EXPECT_EQ(log.Take(), "ok: c\n");
    EXPECT_EQ(status.Take(), "done\n");

    const std::string line(100, 'x');
    size_t written = 0;
    while (written < ConsoleOutput::kHeldLogBytes) {
      output.WriteLogLine(line);
      written += line.size() + 1;
    }
    EXPECT_EQ(log.Take().size(), written);
    output.WriteLogLine("last");
  }
  // The end writes what is left.
  EXPECT_EQ(log.Take(), "last\n");
}

} // namespace
} // namespace kestrawl::cli
