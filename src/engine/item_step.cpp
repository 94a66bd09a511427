/*
 * Reports one item of a run to the run window: DownloadFile logs the skip or the start, waits for
 * the item's transfer (or sleeps in a test run), then logs and counts by how the transfer ended,
 * and holds the run while Pause is down. Failures go to RecordFailure, which keeps the series of
 * identical errors in the window's RunFields and may request an abort. Settle is called before
 * each wait for the user, and a std::exception becomes a question whose answer sets the abort
 * request.
 */
#include "engine/item_step.hpp"

#include "engine/error_identity.hpp"
#include "support/shown_text.hpp"

#include <limits>
#include <stdexcept>

namespace kestrawl {
namespace {

// Saturates instead of overflowing: a counter at the int32_t maximum stays there.
void AddOne(int32_t &counter) {
  if (counter < std::numeric_limits<int32_t>::max()) ++counter;
}

// Writes the failure's log line and follows the series of identical errors; may ask
// whether to abort.
void RecordFailure(RunWindow &window, ItemTransfer &transfer, const std::string &address,
                   const std::string &fileName, const std::string &error, TransferBackEnd backEnd) {
  RunFields &fields = window.Fields();
  if (!fields.FConciseLog) {
    window.AppendLog("*** ERROR: " + error + "***");
  } else if (backEnd == TransferBackEnd::SystemDownload) {
    window.AppendLog("FAIL: " + address);
  } else {
    window.AppendLog("FAIL: " + address + " - " + error);
  }

  std::string caption = "Last Error: " + error;
  // A series goes on only while the count is above 0; a downloaded, skipped or unchanged item sets
  // it to 0, so the same error after one starts again at 1. Two failures in a row that SameError
  // matches, with error A, give the caption "Last Error: A (2times )".
  if (fields.FConsecutiveErrors > 0 &&
      SameError(fields.FLastErrorText, fields.FLastErrorFileName, error, fileName)) {
    AddOne(fields.FConsecutiveErrors);
    caption += " (" + std::to_string(fields.FConsecutiveErrors) + "times )";
  } else {
    fields.FConsecutiveErrors = 1;
  }
  fields.FLastErrorText = error;
  fields.FLastErrorFileName = fileName;
  window.SetLastError(caption, true);

  // Once the series reaches the set count, the question comes at most once: quiet mode or any
  // answer but No sets FAbortRequested, and No unchecks the option, so neither asks again.
  if (window.AutoAbortChecked() && !fields.FAbortRequested &&
      fields.FConsecutiveErrors >= window.SpinValue(RunSpin::AutoAbortCount)) {
    if (window.AutoAbortQuiet()) {
      // A run left alone: it ends as after a Yes, and the log says why.
      fields.FAbortRequested = true;
      window.AppendLog("Stopped after " + std::to_string(fields.FConsecutiveErrors) +
                       " identical errors");
      return;
    }
    transfer.Settle();
    const Answer answer =
        window.Ask(QuestionKind::Information, std::to_string(fields.FConsecutiveErrors) +
                                                  " consecutive errors encountered - Abort?");
    if (answer == Answer::No) {
      window.UncheckAutoAbort();
    } else {
      fields.FAbortRequested = true;
    }
  }
}

} // namespace

ItemResult DownloadFile(RunWindow &window, ItemTransfer &transfer, const std::string &addressGiven,
                        const std::string &fileNameGiven, int32_t &count, bool testMode) {
  RunFields &fields = window.Fields();
  ItemResult result = ItemResult::Failed;
  try {
    // The address and name come from outside (a typed template, a list): they are shown with
    // their controls written visibly, and the address without its password.
    const std::string address = ShownAddress(addressGiven);
    const std::string fileName = ShownText(fileNameGiven);
    // The checks use the given values; their runtime_error goes to the handler below and becomes
    // the question to continue, with the result Failed.
    if (addressGiven.empty()) throw std::runtime_error("Source is invalid");
    if (fileNameGiven.empty()) throw std::runtime_error("Dest is invalid");

    while (window.LogLineCount() > kLogLineLimit) window.DeleteFirstLogLine();
    if (transfer.Skipped()) {
      if (fields.FConciseLog) {
        window.AppendLog("skip: " + address);
      } else {
        window.AppendLog("");
        window.AppendLog("Skipped: " + fileName);
      }
      result = ItemResult::Skipped;
      fields.FConsecutiveErrors = 0;
    } else {
      if (!fields.FConciseLog) {
        window.AppendLog("");
        window.AppendLog("Downloading: " + address);
        window.AppendLog("To: " + fileName);
      }
      // Starts as Done so that a test run, which never awaits the transfer, counts as a success.
      ItemTransferEnd end{ItemTransferEnd::Done, {}};
      if (testMode) {
        window.Sleep(kTestWaitMilliseconds);
      } else {
        end = transfer.Await();
      }
      if (end.kind == ItemTransferEnd::Done) {
        AddOne(count);
        if (fields.FConciseLog) window.AppendLog("ok: " + address);
        result = ItemResult::Downloaded;
        fields.FConsecutiveErrors = 0;
      } else if (end.kind == ItemTransferEnd::Unchanged) {
        window.AppendLog(fields.FConciseLog ? "same: " + address : "Unchanged: " + fileName);
        result = ItemResult::Unchanged;
        fields.FConsecutiveErrors = 0;
      } else if (end.kind == ItemTransferEnd::Failed) {
        RecordFailure(window, transfer, address, fileName, ShownText(end.errorText), end.backEnd);
      } else {
        // Stopped by the abort: not counted, no error, but the log says how the item ended.
        window.AppendLog(fields.FConciseLog ? kAbortedConcisePrefix + address
                                            : std::string(kAbortedDetailedLine));
      }
    }

    // Settle is called once before the loop; the loop ends when Pause is released or an abort is
    // requested while messages are processed.
    if (window.PauseDown() && !fields.FAbortRequested) transfer.Settle();
    while (window.PauseDown() && !fields.FAbortRequested) {
      window.SetPausedDisplay(false);
      window.PauseWait(kPauseBeatMilliseconds);
      window.ProcessMessages();
    }
  } catch (const std::exception &error) {
    transfer.Settle();
    const Answer answer = window.Ask(QuestionKind::Error,
                                     std::string("An error was encountered: ") +
                                         ShownText(error.what()) + "\r\n\r\nContinue downloading?");
    // The answer sets the abort request either way: No requests it, any other answer leaves it
    // unset.
    fields.FAbortRequested = answer == Answer::No;
  }

  window.SetLabel(RunLabel::FileCount, "Files downloaded: " + std::to_string(count));
  window.ProcessMessages();
  return result;
}

} // namespace kestrawl
