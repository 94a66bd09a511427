// When two failed items count as the same error, for the series of identical errors that the
// window counts ("Last Error: E (3times )", the caption's "- Errors:") and that can end a run
// ("Abort after n consecutive errors"): the texts shown keep every detail, but a detail that
// differs from item to item by its nature must not make a series of one fault look like many.
#pragma once

#include <string>
#include <string_view>

namespace kestrawl {

// The text without the elapsed times that the HTTP library writes into its messages
// ("Failed to connect to host port 80 after 3054 ms: Connection refused" becomes "Failed to
// connect to host port 80: Connection refused"; " after 30001 milliseconds" goes the same way).
std::string WithoutElapsedTimes(std::string_view text);

// True when the two errors differ at most in the file name of their items: each text with
// every occurrence of its own item's full file name taken out is the same. An empty file name
// takes nothing out.
bool SameError(const std::string &previous, const std::string &previousFileName,
               const std::string &current, const std::string &currentFileName);

} // namespace kestrawl
