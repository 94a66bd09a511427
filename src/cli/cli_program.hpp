// The kestrawl-cli program: reads its command line, runs one numeric or URL-list run on the
// program's engine and transfer service, and turns the run into its exit status.
#pragma once

namespace kestrawl::cli {

inline constexpr int kExitDone = 0;     // every item downloaded or skipped
inline constexpr int kExitFailures = 1; // some item failed
inline constexpr int kExitUsage = 2;    // the command line or its settings cannot make a run
inline constexpr int kExitFolder = 3;   // the destination folder cannot be made, or takes no files
inline constexpr int kExitStopped = 4;  // ended after identical errors in a row (--stop-after)
// Ended by Ctrl-C, SIGTERM or SIGHUP: 130, as a shell reports Ctrl-C, whichever it was, so a
// script tells an interrupted run by one status.
inline constexpr int kExitInterrupted = 130;

int RunCommandLine(int argc, char **argv);

} // namespace kestrawl::cli
