// What each line of the run's log is to a script reading kestrawl-cli: a line of an item's
// result (standard output), an item that failed, or a word about the run itself (standard
// error). The lines are the window's log lines, told apart by how they begin.
#pragma once

#include <string>

namespace kestrawl::cli {

enum class LogLineKind {
  Item,    // "Downloading: ...", "To: ...", "ok: ...", the blank line between items
  Skipped, // "skip: ..." or "Skipped: ...": an item left out, its file being there
  Failed,  // "FAIL: ...", "*** ERROR: ...", or the question after an item's own error
  Run,     // about the run: a retry to come, or the end after identical errors
};

LogLineKind KindOfLogLine(const std::string &line);

// True for the lines that end a run after identical errors: "Stopped after N identical
// errors", or the question "N consecutive errors encountered - Abort?" with its answer.
bool EndsAfterErrors(const std::string &line);

} // namespace kestrawl::cli
