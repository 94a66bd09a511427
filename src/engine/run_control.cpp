#include "engine/run_control.hpp"

#include "engine/certificate_file.hpp"
#include "engine/item_step.hpp"
#include "engine/open_end.hpp"
#include "engine/request_headers.hpp"
#include "engine/run_items.hpp"
#include "engine/run_plan.hpp"
#include "engine/sequence_text.hpp"
#include "support/address_parts.hpp"
#include "support/percent.hpp"
#include "support/text_routines.hpp"

#include <climits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

// The running state from the start checks to the end of the run, however it ends: the
// idle buttons come back and the paused banner goes.
class RunningState {
public:
  explicit RunningState(RunWindow &window) : window_(window) { window_.SetRunningState(true); }
  ~RunningState() {
    try {
      window_.SetRunningState(false);
      window_.SetPausedDisplay(true);
    } catch (...) {
      // The window is going away; there is nothing left to restore.
    }
  }
  RunningState(const RunningState &) = delete;
  RunningState &operator=(const RunningState &) = delete;

private:
  RunWindow &window_;
};

void CheckDestinationFolder(RunWindow &window) {
  // The folder is checked as the file names use it: without blanks at either end.
  const std::string folder = TrimText(window.ReadNameSettings().destFolder);
  if (folder.empty() || !window.EnsureFolder(folder)) {
    throw std::runtime_error("The destination folder could not be created");
  }
}

// The request headers and the cookies file go to the transfers of the run; a value that could
// break a request, or a cookies or certificate file that cannot be read, stops the run before
// it starts. The warnings about lines of the cookies file left out are for the run's log.
std::vector<std::string> SetUpRequests(RunWindow &window, TransferService &service) {
  const RequestHeaderSettings settings = window.RequestHeaderValues();
  RequestHeaders headers;
  const std::string fault = CheckRequestHeaders(settings, headers);
  if (!fault.empty()) throw std::runtime_error(fault);
  const CookieFileResult cookies = ReadCookiesFile(settings.cookiesFile);
  if (!cookies.error.empty()) throw std::runtime_error(cookies.error);
  const std::string certificates = CertificateFileFault(window.MoreOptionValues().caFile);
  if (!certificates.empty()) throw std::runtime_error(certificates);
  service.SetRequestHeaders(headers);
  service.AddCookies(cookies.lines);
  return cookies.warnings;
}

// Steps shared by both runs once their checks have passed.
void PrepareRun(RunWindow &window) {
  RunFields &fields = window.Fields();
  fields.FConsecutiveErrors = 0;
  fields.FLastErrorText.clear();
  fields.FLastErrorFileName.clear();
}

void BeginItems(RunWindow &window) {
  RunFields &fields = window.Fields();
  fields.FAbortRequested = false;
  window.ReleasePause();
  window.SaveSettings();
}

void ResetDisplay(RunWindow &window, const std::vector<std::string> &warnings) {
  window.SetLabel(RunLabel::Seq1LastGood, "Last: ---");
  window.SetLabel(RunLabel::Seq2LastGood, "Last: ---");
  window.ClearLog();
  for (const std::string &warning : warnings) window.AppendLog(warning);
  window.SetLastError("Last Error: ---", false);
}

std::string BarPercent(RunWindow &window, RunBar bar) {
  return std::to_string(CalcPercent(window.BarPosition(bar), window.BarMax(bar), true));
}

std::string DecimalText(RunWindow &window, int32_t value, RunSpin digits) {
  return SequenceValueToText(value, window.SpinValue(digits), atNumbers);
}

} // namespace

std::string ErrorSuffix(int32_t consecutiveErrors) {
  return consecutiveErrors > 2 ? "- Errors: " + std::to_string(consecutiveErrors) : std::string();
}

void RunNumericDownload(RunWindow &window, TransferService &service, bool testMode) {
  CheckDestinationFolder(window);
  if (!ContainsText("%s", window.ReadTemplateSettings().webSite)) {
    throw std::runtime_error(
        "You need to specify a %s in the web site URL where you want the number to appear");
  }
  if (const std::string fault = AddressBreakFault(window.ReadTemplateSettings().webSite);
      !fault.empty()) {
    throw std::runtime_error(fault);
  }
  const std::vector<std::string> warnings = SetUpRequests(window, service);
  PrepareRun(window);
  RunningState running(window);
  const std::shared_ptr<void> hourglass = window.ShowHourglass();
  BeginItems(window);

  const NumericWalkKind kind =
      ChooseNumericWalk(window.Seq1Checked(), window.Seq2Checked(), window.Seq2HasPriority());
  const bool twoSequences =
      kind == NumericWalkKind::Sequence1Outer || kind == NumericWalkKind::Sequence2Outer;
  const bool usesSequence1 = kind != NumericWalkKind::None;

  // A bar whose sequence the walk does not use stays empty, whatever its boxes hold; for a
  // sequence in use a finish below the start is refused by the bar.
  const auto range = [&window](RunSpin start, RunSpin finish) {
    return int64_t{window.SpinValue(finish)} - window.SpinValue(start);
  };
  window.SetBarPosition(RunBar::Seq1, 0);
  window.SetBarPosition(RunBar::Seq2, 0);
  window.SetBarMax(RunBar::Seq1,
                   usesSequence1 ? range(RunSpin::Seq1Start, RunSpin::Seq1Finish) : 0);
  window.SetBarMax(RunBar::Seq2, twoSequences ? range(RunSpin::Seq2Start, RunSpin::Seq2Finish) : 0);
  window.SetBar2Visible(window.Seq2Checked());
  ResetDisplay(window, warnings);
  int32_t count = 0;

  SequenceReaders sequence1{[&window] { return window.SpinValue(RunSpin::Seq1Start); },
                            [&window] { return window.SpinValue(RunSpin::Seq1Finish); }};
  SequenceReaders sequence2{[&window] { return window.SpinValue(RunSpin::Seq2Start); },
                            [&window] { return window.SpinValue(RunSpin::Seq2Finish); }};
  // With an open end the sequences run on past their Finish; the open end says where they stop.
  const MoreOptions more = window.MoreOptionValues();
  std::optional<OpenEnd> openEnd;
  if (more.openEnd && !testMode && usesSequence1) {
    openEnd.emplace(more.untilMissing, twoSequences);
    sequence1.finish = [] { return INT32_MAX; };
    sequence2.finish = [] { return INT32_MAX; };
  }
  const bool sequence2Inner = kind == NumericWalkKind::Sequence1Outer;
  const RunSpin innerFinish = sequence2Inner ? RunSpin::Seq2Finish : RunSpin::Seq1Finish;
  const RunSpin outerFinish = sequence2Inner ? RunSpin::Seq1Finish : RunSpin::Seq2Finish;
  std::optional<int64_t> lastOuter;
  NumericWalk walk(kind, sequence1, sequence2);
  // An item's address and name are made when it is taken from the plan.
  const auto next = [&window, &walk]() -> std::optional<RunItem> {
    const std::optional<PlanItem> values = walk.Next();
    if (!values) return std::nullopt;
    RunItem item;
    item.value1 = values->value1;
    item.value2 = values->value2;
    item.address = BuildURL(window.ReadTemplateSettings(), item.value1, item.value2);
    item.fileName = BuildSequenceFileName(window.ReadNameSettings(), item.value1, item.value2,
                                          ExtractURLExtension(item.address));
    return item;
  };
  ProgressSaver saver(window, service);
  RunArchive archive(window, window.MoreOptionValues(),
                     NumericSeries(window.ReadTemplateSettings().webSite), testMode,
                     [&service] { return service.UnixTimeSeconds(); });
  RunItems items(window, service, saver, testMode, next, &archive);
  while (const RunItem *item = items.Head()) {
    window.SetLabel(RunLabel::Seq1Value,
                    DecimalText(window, item->value1, RunSpin::Seq1DigitCount));
    window.SetLabel(RunLabel::Seq2Value,
                    twoSequences ? DecimalText(window, item->value2, RunSpin::Seq2DigitCount)
                                 : "---");
    window.SetBarPosition(RunBar::Seq1,
                          int64_t{item->value1} - window.SpinValue(RunSpin::Seq1Start));
    if (twoSequences) {
      window.SetBarPosition(RunBar::Seq2,
                            int64_t{item->value2} - window.SpinValue(RunSpin::Seq2Start));
    }

    const ItemResult result =
        DownloadFile(window, items.HeadTransfer(), item->address, item->fileName, count, testMode);
    if (result != ItemResult::Failed) {
      window.SetLabel(RunLabel::Seq1LastGood, "Last: " + window.Label(RunLabel::Seq1Value));
      if (twoSequences) {
        window.SetLabel(RunLabel::Seq2LastGood, "Last: " + window.Label(RunLabel::Seq2Value));
      }
      if (result == ItemResult::Downloaded) window.PreviewFile(item->fileName);
    }
    const int32_t value1 = item->value1;
    OpenEnd::Verdict verdict = OpenEnd::Verdict::GoOn;
    if (openEnd) {
      OpenEnd::Item reported;
      reported.inner = sequence2Inner ? item->value2 : item->value1;
      reported.outer = !twoSequences ? 0 : sequence2Inner ? item->value1 : item->value2;
      reported.innerFinish = window.SpinValue(innerFinish);
      reported.outerFinish = twoSequences ? window.SpinValue(outerFinish) : 0;
      reported.text = twoSequences ? std::to_string(item->value1) + "/" +
                                         std::to_string(item->value2)
                                   : std::to_string(item->value1);
      reported.firstOfStep = !lastOuter || *lastOuter != reported.outer;
      lastOuter = reported.outer;
      reported.missing = items.HeadMissing();
      reported.found = result != ItemResult::Failed;
      verdict = openEnd->Reported(reported);
    }
    items.PopHead();
    saver.Changed();
    if (verdict != OpenEnd::Verdict::GoOn) {
      // What was taken beyond the end is dropped before anything more is taken.
      window.AppendLog(openEnd->Reason());
      items.DropTaken();
      if (verdict == OpenEnd::Verdict::EndWalk) {
        walk.End();
      } else {
        walk.EndInnerPass();
      }
    }
    if (window.Fields().FAbortRequested) break;

    std::string progress;
    if (twoSequences) {
      const RunBar inner = sequence2Inner ? RunBar::Seq2 : RunBar::Seq1;
      const RunBar outer = sequence2Inner ? RunBar::Seq1 : RunBar::Seq2;
      progress = BarPercent(window, inner) + "% / " + BarPercent(window, outer) + "%";
    } else {
      progress = DecimalText(window, value1, RunSpin::Seq1DigitCount) + " / " +
                 BarPercent(window, RunBar::Seq1) + "%";
    }
    window.SetTitle("Kestrawl - " + progress + " - DL: " + std::to_string(count) +
                    ErrorSuffix(window.Fields().FConsecutiveErrors));
    saver.SaveIfDue();
  }
  saver.SaveAtEnd();
  archive.Finish();
}

void RunURLListDownload(RunWindow &window, TransferService &service, bool testMode) {
  CheckDestinationFolder(window);
  if (window.URLListLineCount() == 0) throw std::runtime_error("You have not specified any URLs");
  const std::vector<std::string> warnings = SetUpRequests(window, service);
  PrepareRun(window);
  RunningState running(window);
  const std::shared_ptr<void> hourglass = window.ShowHourglass();
  BeginItems(window);

  // Whatever ends the run, the bar of the list goes back to its start.
  struct RewindBar {
    RunWindow &window;
    ~RewindBar() {
      try {
        window.SetBarPosition(RunBar::Seq1, 0);
      } catch (...) {
      }
    }
  } rewind{window};

  const int32_t lineCount = window.URLListLineCount();
  window.SetBarPosition(RunBar::Seq1, 0);
  window.SetBarPosition(RunBar::Seq2, 0);
  window.SetBarMax(RunBar::Seq1, lineCount);
  window.SetBarMax(RunBar::Seq2, lineCount);
  window.SetBar2Visible(false);
  ResetDisplay(window, warnings);
  int32_t count = 0;

  ListWalk walk([&window] { return window.URLListLineCount(); },
                [&window](int32_t index) { return window.URLListLine(index); });
  ProgressSaver saver(window, service);
  const RunItems *itemsTaken = nullptr;
  // An item's name is made when it is taken from the plan, unique among the files there and
  // the names of the items taken before it and not yet reported; and made again, from the
  // same folder and prefix, when its turn comes: only then is it known which of the items
  // before it left a file.
  const auto next = [&window, &walk, &itemsTaken]() -> std::optional<RunItem> {
    std::optional<ListItem> line = walk.Next();
    if (!line) return std::nullopt;
    RunItem item;
    item.fromList = true;
    item.index = line->index;
    item.blank = line->address.empty();
    if (item.blank) return item;
    item.address = std::move(line->address);
    const SequenceNameSettings names = window.ReadNameSettings();
    const std::string folderName = window.ListFolderAddressName();
    item.fileName = BuildListFileName(
        names.destFolder, names.filePrefix, item.address,
        [itemsTaken](const std::string &name) { return itemsTaken->Reserved(name); }, folderName);
    item.skipName =
        ListFileNameBeforeUnique(names.destFolder, names.filePrefix, item.address, folderName);
    item.destFolder = names.destFolder;
    item.filePrefix = names.filePrefix;
    item.folderName = folderName;
    return item;
  };
  const SequenceNameSettings listNames = window.ReadNameSettings();
  RunArchive archive(window, window.MoreOptionValues(),
                     ListSeries(listNames.destFolder, listNames.filePrefix), testMode,
                     [&service] { return service.UnixTimeSeconds(); });
  const auto nameAtTurn = [](const RunItem &item) {
    return BuildListFileName(item.destFolder, item.filePrefix, item.address, {}, item.folderName);
  };
  RunItems items(window, service, saver, testMode, next, &archive, nameAtTurn);
  itemsTaken = &items;
  while (const RunItem *item = items.Head()) {
    window.SetLabel(RunLabel::Seq1Value, SequenceValueToText(item->index, 1, atNumbers));
    window.SetLabel(RunLabel::Seq2Value, "---");
    window.SetBarPosition(RunBar::Seq1, item->index);
    if (item->blank) {
      items.PopHead();
      continue;
    }

    const ItemResult result =
        DownloadFile(window, items.HeadTransfer(), item->address, item->fileName, count, testMode);
    if (result != ItemResult::Failed) {
      window.SetLabel(RunLabel::Seq1LastGood, "Last: " + window.Label(RunLabel::Seq1Value));
      if (result == ItemResult::Downloaded) window.PreviewFile(item->fileName);
    }
    const int32_t index = item->index;
    items.PopHead();
    saver.Changed();
    if (window.Fields().FAbortRequested) break;

    window.SetTitle("Kestrawl - " + std::to_string(index) + " / " +
                    BarPercent(window, RunBar::Seq1) + "% - DL: " + std::to_string(count) +
                    ErrorSuffix(window.Fields().FConsecutiveErrors));
    saver.SaveIfDue();
  }
  saver.SaveAtEnd();
  archive.Finish();
}

} // namespace kestrawl
