#include "cli/console_output.hpp"

#include "support/shown_text.hpp"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrawl::cli {
namespace {

// The terminal's width in columns; 80 when it does not say.
size_t TerminalColumns(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Takes the cursor back to the start of the line and clears it.
const std::string kClearLine = "\r\033[K";

} // namespace

ConsoleOutput::ConsoleOutput(int logFd, int statusFd, bool statusWanted)
    : logFd_(logFd), statusFd_(statusFd), statusOn_(statusWanted && ::isatty(statusFd) == 1),
      logOnTerminal_(::isatty(logFd) == 1) {}

ConsoleOutput::~ConsoleOutput() {
  FlushLog();
  ClearStatus();
}

bool ConsoleOutput::WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool ConsoleOutput::WriteLogLine(const std::string &line) {
  if (logBroken_) return false;
  if (logOnTerminal_) ClearStatus();
  // A line may hold text from outside (a status line, an address): on a terminal, a control
  // character in it could move the cursor, retitle the window or forge a line.
  held_ += ShownText(line);
  held_ += '\n';
  if (logOnTerminal_ || held_.size() >= kHeldLogBytes) FlushLog();
  return !logBroken_;
}

bool ConsoleOutput::FlushLog() {
  if (held_.empty() || logBroken_) return !logBroken_;
  if (!WriteAll(logFd_, held_)) logBroken_ = true;
  held_.clear();
  return !logBroken_;
}

void ConsoleOutput::ShowStatus(const std::string &text) {
  if (!statusOn_) return;
  // One column short of the width, so the cursor never wraps to a line of its own.
  const size_t columns = TerminalColumns(statusFd_);
  std::string line = ShownText(text).substr(0, columns > 1 ? columns - 1 : 0);
  if (line == shown_) return;
  WriteAll(statusFd_, kClearLine + line);
  shown_ = std::move(line);
}

void ConsoleOutput::ClearStatus() {
  if (!statusOn_ || shown_.empty()) return;
  WriteAll(statusFd_, kClearLine);
  shown_.clear();
}

void ConsoleOutput::WriteMessage(const std::string &text) {
  // After the log lines before it, as both may go to one file.
  FlushLog();
  ClearStatus();
  WriteAll(statusFd_, text);
}

} // namespace kestrawl::cli
