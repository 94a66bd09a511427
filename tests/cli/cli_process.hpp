// The built kestrawl-cli as a process of its own: started with given arguments, with no
// display, no proxy and the test program's temporary config folder in its environment, and
// its exit status and both outputs collected.
#pragma once

#include <QProcess>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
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

// How to start the program: its arguments, and what the setters change.
struct CliLaunch {
  explicit CliLaunch(std::vector<std::string> programArguments)
      : arguments(std::move(programArguments)) {}
  // Where it starts; the test program's own folder unless given.
  CliLaunch &In(std::string folder) {
    workingFolder = std::move(folder);
    return *this;
  }
  // Written to its standard input, which is then closed; none at all without it.
  CliLaunch &WithInput(std::string text) {
    input = std::move(text);
    return *this;
  }
  // A file to give its standard input (a terminal, say).
  CliLaunch &InputFrom(std::string file) {
    inputFile = std::move(file);
    return *this;
  }
  // A file to take its standard output instead of a pipe (a named pipe, say).
  CliLaunch &OutputTo(std::string file) {
    outputFile = std::move(file);
    return *this;
  }
  // A variable of its environment set to another value.
  CliLaunch &WithEnvironment(std::string name, std::string value) {
    environment.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  // Without the rights that let root write wherever it likes, so that a folder's
  // permissions hold for the program too (see PermissionsHoldForChildren).
  CliLaunch &WithoutPermissionOverride() {
    dropPermissionOverride = true;
    return *this;
  }
  // A file to take its standard error instead of a pipe (a terminal, say).
  CliLaunch &ErrorTo(std::string file) {
    errorFile = std::move(file);
    return *this;
  }

  std::vector<std::string> arguments;
  std::string workingFolder;
  std::string input;
  std::string inputFile;
  std::string outputFile;
  std::string errorFile;
  std::vector<std::pair<std::string, std::string>> environment;
  bool dropPermissionOverride = false;
};

// True when a program started WithoutPermissionOverride cannot write where the permissions
// forbid it: the test program is not root, or may take the rights from its children.
bool PermissionsHoldForChildren();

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
