/*
 * Writes a prompt to one descriptor and reads a line from a terminal with echo off. The terminal's
 * earlier settings are put back before returning, whatever the read gave.
 */
#include "cli/password_prompt.hpp"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace kestrawl::cli {
namespace {

void WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

} // namespace

std::optional<std::string> AskPassword(int inputFd, int promptFd, const std::string &prompt) {
  termios before{};
  if (::isatty(inputFd) != 1 || ::tcgetattr(inputFd, &before) != 0) return std::nullopt;
  termios silent = before;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHONL still echoes the line feed, so the cursor moves on past the hidden answer.
  silent.c_lflag |= ECHONL;
  // Now, keeping what was typed ahead.
  ::tcsetattr(inputFd, TCSANOW, &silent);
  WriteAll(promptFd, prompt);

  std::string line;
  bool ended = false;
  while (true) {
    char c = 0;
    // Reads one byte at a time, so nothing after the line feed is taken.
    const ssize_t got = ::read(inputFd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (c == '\n') {
      ended = true;
      break;
    }
    line.push_back(c);
  }
  ::tcsetattr(inputFd, TCSAFLUSH, &before);
  if (!ended) return std::nullopt;
  // A terminal that sends CR LF leaves a carriage return, and it is dropped.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

} // namespace kestrawl::cli
