// Where a command-line run writes: the log, a line at a time, to one file descriptor
// (standard output), and the progress display, drawn again in place on one line of a
// terminal, to another (standard error).
#pragma once

#include <string>

namespace kestrawl::cli {

class ConsoleOutput {
public:
  // The status line is shown only when wanted and statusFd is a terminal; it is cleared before each
  // log line when logFd is one too, so the two never mix on the screen.
  ConsoleOutput(int logFd, int statusFd, bool statusWanted = true);
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput &) = delete;
  ConsoleOutput &operator=(const ConsoleOutput &) = delete;

  // Writes the line and a line feed; false when the log cannot be written (a closed pipe, a
  // full disk), after which nothing more is written to it. On a terminal the line is written
  // at once; elsewhere lines are held and written together (FlushLog), once kHeldLogBytes
  // have gathered and before every message, so that a run of small files costs no system
  // call per line.
  bool WriteLogLine(const std::string &line);
  // Writes the lines held; the run calls it before it waits for anything.
  bool FlushLog();
  bool LogBroken() const { return logBroken_; }
  static constexpr size_t kHeldLogBytes = 16 * 1024;

  bool StatusShown() const { return statusOn_; }
  // Draws the text over the status line, cut to the terminal's width.
  void ShowStatus(const std::string &text);
  void ClearStatus();

  // A message for the user on the status descriptor, on a line of its own.
  void WriteMessage(const std::string &text);

private:
  static bool WriteAll(int fd, const std::string &text);

  int logFd_;
  int statusFd_;
  bool statusOn_;
  bool logOnTerminal_;
  bool logBroken_ = false;
  // What the status line shows now; empty when it is clear.
  std::string shown_;
  // Log lines not written yet.
  std::string held_;
};

} // namespace kestrawl::cli
