/*
 * Reads a URL list from a named file or from standard input in one piece, then cuts it into lines.
 * A failed open or read gives no lines at all, with the system's reason. CommandLineListLine then
 * works on one line's text.
 */
#include "cli/list_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrawl::cli {
namespace {

// Reads to the end of input and retries a read that a signal interrupted. Any other read error
// returns false and leaves errno holding its cause.
bool ReadAll(int fd, std::string &text) {
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

} // namespace

std::vector<std::string> SplitListLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Example: "a\nb\n" gives "a" and "b", because start reaches the end after the last line feed.
  // "a\n\nb" keeps its empty middle line, and empty text gives no lines.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string CommandLineListLine(const std::string &line) {
  const size_t hash = line.find('#');
  if (hash == std::string::npos) return line;
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == hash) return {};
  return line.substr(0, hash);
}

std::optional<std::vector<std::string>> ReadListFile(const std::string &file, std::string &error) {
  const bool standardInput = file == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  const bool read = ReadAll(fd, text);
  // Saved before close, which may change errno.
  const int readError = errno;
  if (!standardInput) ::close(fd);
  if (!read) {
    error = std::strerror(readError);
    return std::nullopt;
  }
  return SplitListLines(text);
}

} // namespace kestrawl::cli
