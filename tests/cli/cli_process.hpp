// The built kestrawl-cli as a process of its own: started with given arguments, with no
// display, no proxy and the test program's temporary config folder in its environment, and
// its exit status and both outputs collected.
#pragma once

#include <QProcess>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kestrawl::test {

struct CliResult {
  // The program's exit status; -1 when it did not end in time or ended by a signal.
  int exitCode = -1;
  std::string out;
  std::string err;

  // The standard output split into lines (without their line feeds).
  std::vector<std::string> OutLines() const;
};

struct CliLaunch {
  std::vector<std::string> arguments;
  // Where it starts; the test program's own folder when empty.
  std::string workingFolder;
  // Written to its standard input, which is then closed; none at all without it.
  std::string input;
  // A file to take its standard error instead of a pipe (a terminal, say).
  std::string errorFile;
};

// Starts the program; Finish waits for its end.
class CliProcess {
public:
  explicit CliProcess(const CliLaunch &launch);
  ~CliProcess();
  CliProcess(const CliProcess &) = delete;
  CliProcess &operator=(const CliProcess &) = delete;

  bool Started() const;
  long long Pid() const;
  // Waits until the program has written something to its standard output; false when it
  // wrote nothing within the limit.
  bool WaitForOutput(std::chrono::milliseconds limit);
  CliResult Finish(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
  std::unique_ptr<QProcess> process_;
  std::string out_;
};

// Runs the program to its end.
CliResult RunCli(const CliLaunch &launch);
CliResult RunCli(const std::vector<std::string> &arguments);

} // namespace kestrawl::test
