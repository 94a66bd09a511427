// One item of a run as the user sees it: its log lines, the wait for its transfer (or the test
// run's pretended one), the success counter, the series of identical errors with the question
// to abort, the pause wait, and the question that turns an unexpected error into a choice to
// go on.
#pragma once

#include "engine/run_window.hpp"
#include "engine/transfer_service.hpp"

#include <cstdint>
#include <string>

namespace kestrawl {

// The run log keeps at most this many lines before an item adds its own.
inline constexpr int32_t kLogLineLimit = 1000;
// The test run's pretended transfer, and one beat of the paused banner's blink.
inline constexpr int32_t kTestWaitMilliseconds = 250;
inline constexpr int32_t kPauseBeatMilliseconds = 500;

// The log line of an item whose transfer an abort stopped: in the detailed style after its
// "To:" line, in the concise style followed by the address.
inline constexpr const char *kAbortedDetailedLine = "*** Aborted ***";
inline constexpr const char *kAbortedConcisePrefix = "aborted: ";

// How the transfer of an item ended, as the item step takes it.
struct ItemTransferEnd {
  enum Kind {
    Done,      // the file is in place
    Failed,    // errorText says why
    Cancelled, // an abort came first: nothing written or counted; logged as aborted
    Unchanged  // the server said the file has not changed since: it stays as it is
  };
  Kind kind = Failed;
  std::string errorText;
  // The back-end that fetched the item, whatever the option says by the time it is reported.
  TransferBackEnd backEnd = TransferBackEnd::Client;
};

// The item's transfer, started by the run before the item is reported.
class ItemTransfer {
public:
  virtual ~ItemTransfer() = default;
  // True when the item asks for nothing because a file of its name is already there.
  virtual bool Skipped() = 0;
  // Waits, handling events, until the transfer has ended, and puts a successful one's file in
  // place; cancels it when an abort is requested first.
  virtual ItemTransferEnd Await() = 0;
  // Before the run waits for the user (a question, the pause): what the run holds that other
  // programs wait for is let go.
  virtual void Settle() {}
};

enum class ItemResult { Failed, Downloaded, Skipped, Unchanged };

// Reports the item. Downloaded adds 1 to count; Skipped and Unchanged count nothing and end a
// series of identical errors. Never throws: an unexpected error becomes the question "An error was
// encountered: ..." whose answer No requests an abort. A test run waits instead of the
// transfer and always succeeds (unless the item is skipped).
ItemResult DownloadFile(RunWindow &window, ItemTransfer &transfer, const std::string &address,
                        const std::string &fileName, int32_t &count, bool testMode);

} // namespace kestrawl
