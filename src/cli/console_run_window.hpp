// The command line's stand-in for the main window (RunWindow): the settings are fixed for the
// whole run, the log goes to the console line by line (the items' lines to standard output,
// the lines about the run to standard error; with quiet, only the failures, to standard
// error), the progress to one status line, and every question is answered as a Yes would be,
// with the question written to the log. It counts what the exit status and the closing line
// need: failed and skipped items, an end after identical errors, whether the folder could be
// made.
#pragma once

#include "cli/checksums.hpp"
#include "cli/console_output.hpp"
#include "cli/metered_transfers.hpp"
#include "cli/run_settings.hpp"
#include "cli/status_line.hpp"
#include "engine/run_window.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrawl::cli {

class ConsoleRunWindow final : public RunWindow, private HttpWorkListener {
public:
  // The list's lines are those of a URL-list run; a numeric run has none.
  ConsoleRunWindow(const RunSettings &settings, std::vector<std::string> listLines,
                   ConsoleOutput &output, MeteredTransfers &transfers);

  // Items that failed: an error logged for them, or an error that the run turned into its
  // question to go on.
  int32_t Failures() const { return failures_; }
  int32_t FilesDownloaded() const { return files_; }
  int32_t Skipped() const { return skipped_; }
  // The run ended after identical errors in a row, as --stop-after (or the window's "Abort
  // after") asks.
  bool StoppedAfterErrors() const { return stoppedAfterErrors_; }
  // The folder the run could not make, or (for a run that fetches) could make no file in,
  // when that stopped it; the system's reason in the second case.
  bool FolderRefused() const { return folderRefused_; }
  const std::string &RefusedFolder() const { return refusedFolder_; }
  const std::string &FolderUnwritableReason() const { return unwritableReason_; }

  // Ends the run after the item under way, whose transfer is cancelled (with every other
  // transfer not yet reported); the caller wakes the transfer service's wait.
  void RequestAbort() { fields_.FAbortRequested = true; }

  // Draws the status line afresh, at most every kStatusMilliseconds unless forced.
  static constexpr int64_t kStatusMilliseconds = 100;
  static constexpr int64_t kEventsMilliseconds = 10;
  void RefreshStatus(bool force = false);

  // --- RunWindow
  RunFields &Fields() override { return fields_; }
  TemplateSettings ReadTemplateSettings() override;
  SequenceNameSettings ReadNameSettings() override;
  bool Seq1Checked() override { return seq1_; }
  bool Seq2Checked() override { return seq2_; }
  bool Seq2HasPriority() override { return settings_.seq2HasPriority; }
  int32_t SpinValue(RunSpin spin) override;
  bool UseIE() override { return settings_.useIE; }
  bool AutoAbortChecked() override { return autoAbort_; }
  void UncheckAutoAbort() override { autoAbort_ = false; }
  int32_t URLListLineCount() override;
  std::string URLListLine(int32_t index) override;
  int32_t Connections() override { return settings_.connections; }
  bool SkipExisting() override { return settings_.skipExisting; }
  WaitRange DelayRange() override { return settings_.delay; }
  bool RetryBusy() override { return settings_.retryBusy; }
  RequestHeaderSettings RequestHeaderValues() override { return settings_.requestHeaders; }
  MoreOptions MoreOptionValues() override { return settings_.moreOptions; }
  // As wget names the page of an address that ends in "/".
  std::string ListFolderAddressName() override { return "index.html"; }
  int32_t RetryCount() override { return settings_.retries; }
  bool RejectPages() override { return settings_.rejectPages; }
  bool AutoAbortQuiet() override { return settings_.autoAbortQuiet; }

  void SetRunningState(bool running) override;
  bool PauseDown() override { return false; }
  void ReleasePause() override {}
  void SetPausedDisplay(bool) override {}
  void SetBarMax(RunBar bar, int64_t maximum) override;
  void SetBarPosition(RunBar bar, int64_t position) override;
  int64_t BarMax(RunBar bar) override { return barMax_[bar]; }
  int64_t BarPosition(RunBar bar) override { return barPosition_[bar]; }
  void SetBar2Visible(bool) override {}
  void SetLabel(RunLabel label, const std::string &caption) override;
  std::string Label(RunLabel label) override { return labels_[label]; }
  void SetLastError(const std::string &caption, bool withHint) override;
  // The console keeps every line: the window's limit of the log's length does not apply.
  int32_t LogLineCount() override { return 0; }
  void DeleteFirstLogLine() override {}
  void AppendLog(const std::string &line) override;
  void ClearLog() override {}
  void SetTitle(const std::string &) override {}
  HttpWorkListener &TransferProgress() override { return *this; }
  // In the status line's note.
  void ShowWaitCountdown(const std::string &text) override;

  bool EnsureFolder(const std::string &folder) override;
  std::shared_ptr<void> ShowHourglass() override { return nullptr; }
  // The window's settings store is the window's: the command line only reads it.
  void SaveSettings() override {}
  void SaveProgress() override {}
  Answer Ask(QuestionKind kind, const std::string &text) override;
  // Handles pending events at most every kEventsMilliseconds: a run that leaves out thousands
  // of items in a row would spend more time asking for events than on the items.
  void ProcessMessages() override;
  // A test run on the command line does not pretend to wait.
  void Sleep(int32_t) override {}
  void PauseWait(int32_t) override {}
  void PreviewFile(const std::string &fileName) override;
  void FileSaved(const std::string &fileName, const std::string &sha256) override;
  bool WantsFileDigests() const override { return !settings_.checksumsFile.empty(); }
  // The files the run saved, with their digests, when --checksums asks for them.
  const std::vector<ChecksumEntry> &SavedFiles() const { return saved_; }

private:
  // The transfer progress of the item the run waits for: the status line follows all
  // transfers through the meter instead.
  // Whether it continues a partial file or is tried again is said after the speed.
  void OnWorkBegin(int64_t) override { note_.clear(); }
  void OnWork(int64_t) override {}
  void OnWorkEnd() override {}
  void OnResumed(int64_t at, int64_t total) override;
  void OnRetry(int32_t attempt, int32_t most, int64_t waitSeconds) override;

  StatusFigures Figures() const;

  RunSettings settings_;
  std::vector<std::string> listLines_;
  ConsoleOutput &output_;
  MeteredTransfers &transfers_;
  RunFields fields_;
  bool seq1_;
  bool seq2_;
  bool autoAbort_;
  std::map<RunBar, int64_t> barMax_{{RunBar::Seq1, 0}, {RunBar::Seq2, 0}};
  std::map<RunBar, int64_t> barPosition_{{RunBar::Seq1, 0}, {RunBar::Seq2, 0}};
  std::map<RunLabel, std::string> labels_;
  int32_t failures_ = 0;
  int32_t files_ = 0;
  int32_t skipped_ = 0;
  bool stoppedAfterErrors_ = false;
  bool logLost_ = false;
  bool folderRefused_ = false;
  std::string refusedFolder_;
  std::string unwritableReason_;
  bool running_ = false;
  RateMeter rate_;
  int64_t lastStatusMs_ = -1;
  std::string countdown_;
  int64_t lastEventsMs_ = -1;
  std::string note_;
  std::vector<ChecksumEntry> saved_;
};

} // namespace kestrawl::cli
