/*
 * Sorts a log line by its opening words alone. Skip prefixes are tested before failure prefixes,
 * and those before run prefixes. A line matching none of them is an item's line.
 */
#include "cli/log_lines.hpp"

namespace kestrawl::cli {

bool EndsAfterErrors(const std::string &line) {
  return line.starts_with("Stopped after ") ||
         line.find(" consecutive errors encountered - Abort?") != std::string::npos;
}

LogLineKind KindOfLogLine(const std::string &line) {
  if (line.starts_with("skip: ") || line.starts_with("Skipped: ")) return LogLineKind::Skipped;
  if (line.starts_with("FAIL: ") || line.starts_with("*** ERROR: ") ||
      line.starts_with("An error was encountered: ")) {
    return LogLineKind::Failed;
  }
  if (line.starts_with("Retry in ") || EndsAfterErrors(line)) return LogLineKind::Run;
  return LogLineKind::Item;
}

} // namespace kestrawl::cli
