// What a run needs of the main window: the settings it reads at the moments the run plan
// names, the progress display it writes, and the desktop services it uses (folder check,
// busy cursor, questions, pending events, preview, settings save). The transfers are not the
// window's: the run has a transfer service of its own. The main window implements it; the
// engine's tests use a plain stand-in, and the command line a console of its own.
#pragma once

#include "engine/file_naming.hpp"
#include "engine/more_options.hpp"
#include "engine/request_headers.hpp"
#include "engine/url_template.hpp"
#include "engine/wait_range.hpp"
#include "engine/work_listener.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace kestrawl {

// The state of a run that the window keeps as its own fields, since its other commands use
// it too: closing the window requests an abort, a double click on the log switches its
// style, and the settings store keeps the style.
struct RunFields {
  bool FAbortRequested = false;
  int32_t FConsecutiveErrors = 0;
  std::string FLastErrorText;
  // The file name of the item that failed with FLastErrorText: two errors that differ only
  // in their items' file names are the same error.
  std::string FLastErrorFileName;
  bool FConciseLog = false;
};

enum class RunSpin {
  Seq1Start,
  Seq1Finish,
  Seq1DigitCount,
  Seq2Start,
  Seq2Finish,
  Seq2DigitCount,
  AutoAbortCount
};
enum class RunLabel { Seq1Value, Seq2Value, Seq1LastGood, Seq2LastGood, FileCount };
enum class RunBar { Seq1, Seq2 };
// What a bar says when it is given a negative maximum (a sequence whose finish is below its
// start).
inline constexpr const char *kBarRangeErrorText = "TProgressBar property out of range";

// The kinds of the run's Yes/No questions.
enum class QuestionKind { Information, Error, Confirmation };
// The answer; Other stands for every outcome but the two buttons, closing the box included.
enum class Answer { Yes, No, Other };

class RunWindow {
public:
  virtual ~RunWindow() = default;

  virtual RunFields &Fields() = 0;

  // Settings, read at the moment of the call.
  virtual TemplateSettings ReadTemplateSettings() = 0;
  virtual SequenceNameSettings ReadNameSettings() = 0;
  virtual bool Seq1Checked() = 0;
  virtual bool Seq2Checked() = 0;
  virtual bool Seq2HasPriority() = 0;
  virtual int32_t SpinValue(RunSpin spin) = 0;
  virtual bool UseIE() = 0;
  virtual bool AutoAbortChecked() = 0;
  virtual void UncheckAutoAbort() = 0;
  virtual int32_t URLListLineCount() = 0;
  virtual std::string URLListLine(int32_t index) = 0;
  // The options beyond the series itself, each with the value that changes nothing as its
  // design value: transfers at the same time (1 to 16), skip files already there, the least
  // time between the starts of two requests (0 to 60000 ms, or a range each wait is drawn
  // from), retry when the server is busy,
  // count web pages as errors, and stop at the count of identical errors without asking.
  virtual int32_t Connections() = 0;
  virtual bool SkipExisting() = 0;
  virtual WaitRange DelayRange() = 0;
  virtual bool RetryBusy() = 0;
  virtual bool RejectPages() = 0;
  virtual bool AutoAbortQuiet() = 0;
  // The values that go with every request (User-Agent, Referer, extra headers) and the
  // cookies file read at the start of a run.
  virtual RequestHeaderSettings RequestHeaderValues() = 0;
  // The options of the "More Options..." dialog, as they stand at the moment of the call.
  virtual MoreOptions MoreOptionValues() = 0;
  // The name a URL-list item takes whose address ends in "/" (naming no file): none by
  // design, which leaves the prefix alone as the name.
  virtual std::string ListFolderAddressName() { return {}; }
  // How many times an item is asked for again after a transient failure (a busy server, 500,
  // 502 or 504, a broken connection), with a growing wait (BackOffSeconds): none by design.
  virtual int32_t RetryCount() { return 0; }

  // The progress display.
  virtual void SetRunningState(bool running) = 0;
  virtual bool PauseDown() = 0;
  virtual void ReleasePause() = 0;
  virtual void SetPausedDisplay(bool hide) = 0;
  // Throws kBarRangeErrorText when the maximum is negative (the bar refuses it).
  virtual void SetBarMax(RunBar bar, int64_t maximum) = 0;
  virtual void SetBarPosition(RunBar bar, int64_t position) = 0;
  virtual int64_t BarMax(RunBar bar) = 0;
  virtual int64_t BarPosition(RunBar bar) = 0;
  virtual void SetBar2Visible(bool visible) = 0;
  virtual void SetLabel(RunLabel label, const std::string &caption) = 0;
  virtual std::string Label(RunLabel label) = 0;
  // The caption of lblLastError, and its hint when withHint is set.
  virtual void SetLastError(const std::string &caption, bool withHint) = 0;
  virtual int32_t LogLineCount() = 0;
  virtual void DeleteFirstLogLine() = 0;
  virtual void AppendLog(const std::string &line) = 0;
  virtual void ClearLog() = 0;
  virtual void SetTitle(const std::string &title) = 0;
  // The progress of the transfer of the item being reported (lblCurrFile).
  virtual HttpWorkListener &TransferProgress() = 0;
  // The item being reported waits to be asked for (again), for its retry or for the pause its
  // busy host asked of every request: WaitCountdownText, given again as each second passes;
  // empty once the wait is over. Nothing to show by design.
  virtual void ShowWaitCountdown(const std::string &text) { static_cast<void>(text); }

  // Services.
  virtual bool EnsureFolder(const std::string &folder) = 0;
  virtual std::shared_ptr<void> ShowHourglass() = 0;
  virtual void SaveSettings() = 0;
  // Saves the values that resume a series (the sequence value and last-good labels, the last
  // error), so that a run the program did not survive can be taken up again.
  virtual void SaveProgress() = 0;
  virtual Answer Ask(QuestionKind kind, const std::string &text) = 0;
  // Handles all pending window events.
  virtual void ProcessMessages() = 0;
  // Waits without handling events (the test run's pretended transfer).
  virtual void Sleep(int32_t milliseconds) = 0;
  // One beat of the pause wait: up to the given time, handling events, and back sooner
  // once the pause is released or an abort requested.
  virtual void PauseWait(int32_t milliseconds) = 0;
  virtual void PreviewFile(const std::string &fileName) = 0;
  // A file was put in place, with the SHA-256 of its bytes (hashed as they were written), or
  // an empty text when nothing asked for digests: the archive, a placeholder sample, or
  // WantsFileDigests.
  virtual void FileSaved(const std::string & /*fileName*/, const std::string & /*sha256*/) {}
  virtual bool WantsFileDigests() const { return false; }
};

} // namespace kestrawl
