#include "cli/console_run_window.hpp"

#include "cli/cli_options.hpp"
#include "cli/log_lines.hpp"
#include "engine/transfer_progress.hpp"
#include "engine/url_template.hpp"
#include "platform/core/application_core.hpp"
#include "support/folders.hpp"
#include "support/percent.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kestrawl::cli {
namespace {

// A question's text on one line: its line breaks, and the empty lines between its parts, go.
std::string OneLine(const std::string &text) {
  std::string line;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    const std::string part = text.substr(start, end == std::string::npos ? end : end - start);
    if (!part.empty()) line += (line.empty() ? "" : " ") + part;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return line;
}

} // namespace

ConsoleRunWindow::ConsoleRunWindow(const RunSettings &settings, std::vector<std::string> listLines,
                                   ConsoleOutput &output, MeteredTransfers &transfers)
    : settings_(settings), listLines_(std::move(listLines)), output_(output), transfers_(transfers),
      autoAbort_(settings.autoAbort) {
  // A quiet run writes only its failures, each on one line that names its address.
  fields_.FConciseLog = settings_.conciseLog || settings_.quiet;
  // The window's check boxes follow the template; here it never changes.
  const TemplateSequences inUse = SequencesInTemplate(settings_.webSite);
  seq1_ = inUse.seq1;
  seq2_ = inUse.seq2;
}

TemplateSettings ConsoleRunWindow::ReadTemplateSettings() {
  return {settings_.webSite, seq1_, seq2_, settings_.alphabet, settings_.digits1,
          settings_.digits2};
}

SequenceNameSettings ConsoleRunWindow::ReadNameSettings() {
  return {settings_.destFolder,
          settings_.filePrefix,
          settings_.alphabet,
          settings_.digits1,
          settings_.digits2,
          seq1_,
          seq2_};
}

int32_t ConsoleRunWindow::SpinValue(RunSpin spin) {
  switch (spin) {
  case RunSpin::Seq1Start:
    return settings_.start1;
  case RunSpin::Seq1Finish:
    return settings_.finish1;
  case RunSpin::Seq1DigitCount:
    return settings_.digits1;
  case RunSpin::Seq2Start:
    return settings_.start2;
  case RunSpin::Seq2Finish:
    return settings_.finish2;
  case RunSpin::Seq2DigitCount:
    return settings_.digits2;
  case RunSpin::AutoAbortCount:
    break;
  }
  return settings_.abortCount;
}

int32_t ConsoleRunWindow::URLListLineCount() {
  constexpr size_t kMostLines = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::min(listLines_.size(), kMostLines));
}

std::string ConsoleRunWindow::URLListLine(int32_t index) {
  return listLines_.at(static_cast<size_t>(index));
}

void ConsoleRunWindow::SetRunningState(bool running) {
  running_ = running;
  if (running) {
    RefreshStatus(true);
  } else {
    output_.ClearStatus();
  }
}

void ConsoleRunWindow::SetBarMax(RunBar bar, int64_t maximum) {
  if (maximum < 0) throw std::runtime_error(kBarRangeErrorText);
  barMax_[bar] = maximum;
  barPosition_[bar] = std::min(barPosition_[bar], maximum);
}

void ConsoleRunWindow::SetBarPosition(RunBar bar, int64_t position) {
  barPosition_[bar] = std::clamp<int64_t>(position, 0, barMax_[bar]);
  RefreshStatus();
}

void ConsoleRunWindow::SetLabel(RunLabel label, const std::string &caption) {
  labels_[label] = caption;
}

// The run sets the last error with its hint exactly when an item has failed.
void ConsoleRunWindow::SetLastError(const std::string &, bool withHint) {
  if (!withHint) return;
  ++failures_;
  RefreshStatus();
}

void ConsoleRunWindow::AppendLog(const std::string &line) {
  // A test run fetches nothing: its items are not "ok".
  const std::string shown =
      settings_.testMode && line.starts_with("ok: ") ? "test: " + line.substr(4) : line;
  const LogLineKind kind = KindOfLogLine(shown);
  if (kind == LogLineKind::Skipped) ++skipped_;
  if (EndsAfterErrors(shown)) stoppedAfterErrors_ = true;
  const std::string message = std::string(kProgramName) + ": " + shown + "\n";
  if (kind == LogLineKind::Run) {
    if (!settings_.quiet || stoppedAfterErrors_) output_.WriteMessage(message);
    return;
  }
  if (settings_.quiet) {
    if (kind == LogLineKind::Failed) output_.WriteMessage(message);
    return;
  }
  // Nobody reads the log any more (a closed pipe): the downloads go on without it.
  if (!output_.WriteLogLine(shown) && !logLost_) {
    logLost_ = true;
    output_.WriteMessage(std::string(kProgramName) +
                         ": standard output is closed; the run goes on without its log\n");
  }
}

bool ConsoleRunWindow::EnsureFolder(const std::string &folder) {
  // A folder that takes no file would fail every item of a run, each after its whole
  // transfer: the run does not start instead. A test run writes nothing.
  if (EnsureFolderQuietly(folder) &&
      (settings_.testMode || FolderTakesFiles(folder, unwritableReason_))) {
    return true;
  }
  folderRefused_ = true;
  refusedFolder_ = folder;
  return false;
}

Answer ConsoleRunWindow::Ask(QuestionKind kind, const std::string &text) {
  // The error question is the run's only way to report an item that failed by an error of
  // its own (an address that does not expand, say): the item counts as failed.
  if (kind == QuestionKind::Error) ++failures_;
  AppendLog(OneLine(text) + " Yes");
  return Answer::Yes;
}

void ConsoleRunWindow::ProcessMessages() {
  const int64_t now = transfers_.NowMs();
  if (lastEventsMs_ >= 0 && now >= lastEventsMs_ && now - lastEventsMs_ < kEventsMilliseconds) {
    return;
  }
  lastEventsMs_ = now;
  kestrawl::ProcessMessages();
}

void ConsoleRunWindow::PreviewFile(const std::string &) {
  ++files_;
  RefreshStatus();
}

void ConsoleRunWindow::FileSaved(const std::string &fileName, const std::string &sha256) {
  if (!settings_.checksumsFile.empty() && !sha256.empty()) {
    saved_.push_back({sha256, NameInList(fileName, settings_.checksumsFile)});
  }
}

void ConsoleRunWindow::OnResumed(int64_t at, int64_t total) {
  note_ = ResumedText(at, total);
  RefreshStatus(true);
}

// The wait before the retry is counted down (ShowWaitCountdown).
void ConsoleRunWindow::OnRetry(int32_t attempt, int32_t most, int64_t) {
  if (attempt <= 0) return;
  note_ = RetryText(attempt, most);
  RefreshStatus(true);
}

StatusFigures ConsoleRunWindow::Figures() const {
  const auto label = [this](RunLabel which) {
    const auto found = labels_.find(which);
    return found == labels_.end() ? std::string() : found->second;
  };
  const auto max = [this](RunBar bar) { return barMax_.at(bar); };
  const auto position = [this](RunBar bar) { return barPosition_.at(bar); };

  StatusFigures figures;
  figures.note = note_;
  figures.files = files_;
  figures.errors = failures_;
  if (settings_.listMode) {
    figures.item = "line " + label(RunLabel::Seq1Value);
    figures.percent = CalcPercent(position(RunBar::Seq1), max(RunBar::Seq1), true);
  } else if (seq2_) {
    figures.item = "item " + label(RunLabel::Seq1Value) + "/" + label(RunLabel::Seq2Value);
    figures.percent = settings_.seq2HasPriority
                          ? NestedPercent(position(RunBar::Seq1), max(RunBar::Seq1),
                                          position(RunBar::Seq2), max(RunBar::Seq2))
                          : NestedPercent(position(RunBar::Seq2), max(RunBar::Seq2),
                                          position(RunBar::Seq1), max(RunBar::Seq1));
  } else {
    figures.item = "item " + label(RunLabel::Seq1Value);
    figures.percent = CalcPercent(position(RunBar::Seq1), max(RunBar::Seq1), true);
  }
  if (!countdown_.empty()) figures.note += (note_.empty() ? "" : ", ") + countdown_;
  return figures;
}

void ConsoleRunWindow::ShowWaitCountdown(const std::string &text) {
  countdown_ = text;
  RefreshStatus(true);
}

void ConsoleRunWindow::RefreshStatus(bool force) {
  if (!output_.StatusShown() || !running_) return;
  const int64_t now = transfers_.NowMs();
  if (!force && lastStatusMs_ >= 0 && now - lastStatusMs_ < kStatusMilliseconds) return;
  lastStatusMs_ = now;
  rate_.Sample(now, transfers_.BytesReceived());
  StatusFigures figures = Figures();
  figures.bytesPerSecond = rate_.BytesPerSecond();
  output_.ShowStatus(StatusText(figures));
}

} // namespace kestrawl::cli
