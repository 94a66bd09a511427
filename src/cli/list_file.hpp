// The URL list of a command-line run, read from a file or from standard input.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrawl::cli {

// The lines of the text as the window's list holds them: split at each line feed, a final
// line feed starting no new line. A carriage return before a line feed stays on its line,
// where the run's trimming takes it off with the other blanks.
std::vector<std::string> SplitListLines(const std::string &text);

// A list line as the command line takes it, as wget and curl read their lists: a line whose
// first character that is not blank is "#" is a comment, left blank; a "#fragment" belongs to
// the page in a browser, and is neither sent nor part of a name: it is cut off.
std::string CommandLineListLine(const std::string &line);

// The lines of the file, or of standard input for "-"; nothing when it cannot be read, with
// the reason in error.
std::optional<std::vector<std::string>> ReadListFile(const std::string &file, std::string &error);

} // namespace kestrawl::cli
