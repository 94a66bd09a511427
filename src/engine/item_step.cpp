#include "engine/item_step.hpp"

#include <limits>
#include <stdexcept>

namespace kestrawl {
namespace {

void AddOne(int32_t &counter) {
  if (counter < std::numeric_limits<int32_t>::max()) ++counter;
}

// Writes the failure's log line and follows the series of identical errors; may ask
// whether to abort.
void RecordFailure(RunWindow &window, const std::string &address, const std::string &error) {
  RunFields &fields = window.Fields();
  if (!fields.FConciseLog) {
    window.AppendLog("*** ERROR: " + error + "***");
  } else if (window.UseIE()) {
    window.AppendLog("FAIL: " + address);
  } else {
    window.AppendLog("FAIL: " + address + " - " + error);
  }

  std::string caption = "Last Error: " + error;
  if (error == fields.FLastErrorText && fields.FConsecutiveErrors > 0) {
    AddOne(fields.FConsecutiveErrors);
    caption += " (" + std::to_string(fields.FConsecutiveErrors) + "times )";
  } else {
    fields.FConsecutiveErrors = 1;
  }
  fields.FLastErrorText = error;
  window.SetLastError(caption, true);

  if (window.AutoAbortChecked() && !fields.FAbortRequested &&
      fields.FConsecutiveErrors >= window.SpinValue(RunSpin::AutoAbortCount)) {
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

bool DownloadFile(RunWindow &window, const std::string &address, const std::string &fileName,
                  int32_t &count, bool testMode) {
  RunFields &fields = window.Fields();
  bool result = false;
  try {
    if (address.empty()) throw std::runtime_error("Source is invalid");
    if (fileName.empty()) throw std::runtime_error("Dest is invalid");

    while (window.LogLineCount() > kLogLineLimit) window.DeleteFirstLogLine();
    if (!fields.FConciseLog) {
      window.AppendLog("");
      window.AppendLog("Downloading: " + address);
      window.AppendLog("To: " + fileName);
    }

    std::string error;
    bool transferred = true;
    if (testMode) {
      window.Sleep(kTestWaitMilliseconds);
    } else if (window.UseIE()) {
      transferred = window.DownloadViaIE(address, fileName, error);
    } else {
      transferred = window.DownloadViaHTTP(address, fileName, error);
    }

    if (transferred) {
      AddOne(count);
      if (fields.FConciseLog) window.AppendLog("ok: " + address);
      result = true;
      fields.FConsecutiveErrors = 0;
    } else {
      RecordFailure(window, address, error);
    }

    while (window.PauseDown() && !fields.FAbortRequested) {
      window.SetPausedDisplay(false);
      window.PauseWait(kPauseBeatMilliseconds);
      window.ProcessMessages();
    }
  } catch (const std::exception &error) {
    const Answer answer =
        window.Ask(QuestionKind::Error, std::string("An error was encountered: ") + error.what() +
                                            "\r\n\r\nContinue downloading?");
    fields.FAbortRequested = answer == Answer::No;
  }

  window.SetLabel(RunLabel::FileCount, "Files downloaded: " + std::to_string(count));
  window.ProcessMessages();
  return result;
}

} // namespace kestrawl
