// The items of a run between the plan and the report. Items are taken from the plan and their
// transfers started ahead, up to the number of simultaneous downloads, while the run reports
// them one at a time in plan order: the item at the head waits for its own transfer, and the
// others go on meanwhile. With one connection an item is taken only once the one before it has
// been reported, which is the run one item at a time.
//
// Here also live the options that act before and between requests: skip files already there,
// the least time between the starts of two requests, asking a busy server again (and when it
// says how long it needs, holding every request to its host that long); and the
// run's use of the series archive: only new items, asking only for changes, and the record of
// how each item ended.
#pragma once

#include "engine/item_step.hpp"
#include "engine/progress_saver.hpp"
#include "engine/resume_items.hpp"
#include "engine/run_archive.hpp"
#include "engine/run_window.hpp"
#include "engine/transfer_service.hpp"
#include "engine/wait_range.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrawl {

// How many times a busy server is asked again before its answer counts.
inline constexpr int kMostRetries = 3;

// One item of the plan, as the run prepared it when it took it.
struct RunItem {
  int32_t value1 = 0;
  int32_t value2 = 0;
  int32_t index = 0;
  // An item of a URL list, placed by its line index rather than by its values.
  bool fromList = false;
  // A line of the list without an address: only its labels are shown.
  bool blank = false;
  std::string address;
  std::string fileName;
  // The name whose file, when it is there, lets the item be skipped: for a list, the name
  // before it is made unique.
  std::string skipName;
  // For a list: the folder, the prefix and the name of an address ending in "/" that its
  // name was made with when it was taken.
  std::string destFolder;
  std::string filePrefix;
  std::string folderName;
};

class RunItems {
public:
  using NextItem = std::function<std::optional<RunItem>()>;
  using NameAtTurn = std::function<std::string(const RunItem &item)>;

  // next takes the next item of the plan (reading the window's settings as it does), or gives
  // nothing once the plan has ended. The archive, when given, is not owned. nameAtTurn, when
  // given, names each item again when its turn comes, once every item before it has been
  // reported: a name that depends on the files already there (a URL list's unique names) comes
  // out as in a run one item at a time, however many items went ahead, since an item's file
  // takes its name only when it is reported. For the same reason, with "skip files already
  // there", an item that an earlier item not yet reported may write under its name starts only
  // when its turn comes, and is skipped then if the file is there.
  RunItems(RunWindow &window, TransferService &service, ProgressSaver &saver, bool testMode,
           NextItem next, RunArchive *archive = nullptr, NameAtTurn nameAtTurn = {});
  // Cancels every transfer not yet reported: no file, nothing temporary left.
  ~RunItems();
  RunItems(const RunItems &) = delete;
  RunItems &operator=(const RunItems &) = delete;

  // The next item to report, taking items from the plan and starting them as there is room;
  // nullptr once the plan has ended and every item has been reported.
  const RunItem *Head();
  // The transfer of the head item, for the item step.
  ItemTransfer &HeadTransfer();
  // The head item has been reported.
  void PopHead();
  // The head item's answer said its file is missing (404, 410).
  bool HeadMissing() const { return headMissing_; }
  // Drops every item taken and not yet reported: transfers under way are cancelled and leave
  // nothing. The plan goes on with the item it gives next.
  void DropTaken();
  // Names that items taken but not yet reported will write: a URL list's unique names must
  // not fall on them either.
  bool Reserved(const std::string &fileName) const;

private:
  struct Entry;
  class HeadTransferView;
  class ProgressRouter;

  int32_t Limit();
  size_t InFlight() const;
  const std::string &HostOf(const Entry &entry) const;
  size_t InFlightTo(const std::string &host) const;
  // Until when (NowMs) the entry's host asked for a pause; 0 when it did not.
  int64_t BusyUntil(const Entry &entry) const;
  void HoldHost(const std::string &host, int64_t until);
  void Fill();
  void Prepare(Entry &entry);
  void TakeTurn(Entry &entry);
  void Schedule(Entry &entry);
  void StartDue();
  void Collect();
  void CollectOne(Entry &entry);
  void Log(Entry &entry, const std::string &line);
  Entry *Find(TransferId id);
  // keep: a transfer under way leaves its partial file (Abort), rather than nothing.
  void Forget(Entry &entry, bool keep = false);
  void PartialDone(const Entry &entry);
  // Shows the progress of the transfer the run now waits for, as far as it has come.
  void ShowBegin(const Entry &entry);
  ItemTransferEnd AwaitHead();
  void RecordEnd(const Entry &entry, const TransferOutcome &outcome, bool saved,
                 const std::string &errorText);
  void RecordSkipped(const Entry &entry);
  void RecordPlaceholder(const Entry &entry, const TransferOutcome &outcome);
  int64_t StartableAt(const Entry &entry) const;
  int64_t NextWake() const;
  void CommitArchiveIfDue();
  int64_t CountDown(const Entry &head, int64_t wake);

  RunWindow &window_;
  TransferService &service_;
  ProgressSaver &saver_;
  bool testMode_;
  NextItem next_;
  RunArchive *archive_;
  // When (NowMs) the run first saw the archive's batch under way; -1: none.
  int64_t batchSeenAt_ = -1;
  NameAtTurn nameAtTurn_;
  bool planEnded_ = false;
  bool headMissing_ = false;
  std::deque<std::unique_ptr<Entry>> queue_;
  // The entry the run is waiting for, whose progress the window shows.
  Entry *awaited_ = nullptr;
  std::optional<int64_t> lastStart_;
  // The wait after the last start, drawn from the range in force.
  WaitDraw waitDraw_;
  // Hosts that answered 429 or 503 with a Retry-After: no request goes to them before then.
  std::map<std::string, int64_t> busyUntil_;
  // The countdown the awaited item shows; empty while none is shown.
  std::string countdownShown_;
  std::unique_ptr<HeadTransferView> headView_;
  std::unique_ptr<ProgressRouter> router_;
  RunPartials partials_;
};

} // namespace kestrawl
