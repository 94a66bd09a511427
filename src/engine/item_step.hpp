// One item of a run: its log lines, the transfer (or the test run's pretended one), the
// success counter, the series of identical errors with the question to abort, the pause
// wait, and the question that turns an unexpected error into a choice to go on.
#pragma once

#include "engine/run_window.hpp"

#include <cstdint>
#include <string>

namespace kestrawl {

// The run log keeps at most this many lines before an item adds its own.
inline constexpr int32_t kLogLineLimit = 1000;
// The test run's pretended transfer, and one beat of the paused banner's blink.
inline constexpr int32_t kTestWaitMilliseconds = 250;
inline constexpr int32_t kPauseBeatMilliseconds = 500;

// True when the item's file was transferred (a test run always succeeds). Adds 1 to count
// on success. Never throws: an unexpected error becomes the question "An error was
// encountered: ..." whose answer No requests an abort.
bool DownloadFile(RunWindow &window, const std::string &address, const std::string &fileName,
                  int32_t &count, bool testMode);

} // namespace kestrawl
