#include "engine/run_items_impl.hpp"

#include "engine/host_limits.hpp"
#include "engine/item_retry.hpp"
#include "engine/partial_files.hpp"
#include "engine/retry_after.hpp"
#include "engine/run_settings_limits.hpp"
#include "engine/transfer_progress.hpp"
#include "support/shown_text.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace kestrawl {
namespace {

using run_items::IsMissingStatus;
using run_items::RecordsFile;
using run_items::SkipName;

// True when a file (not a folder) of that name is there.
bool FileIsThere(const std::string &name) {
  std::error_code error;
  const auto status = std::filesystem::status(name, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// "Keep the server's file dates": the file's modification time becomes its Last-Modified.
void KeepServerDate(const std::string &fileName, const TransferOutcome &outcome) {
  const std::optional<int64_t> date = HttpDateSeconds(outcome.lastModified);
  if (!date) return;
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*date), 0}};
  utimensat(AT_FDCWD, fileName.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

// The head item's transfer as the item step sees it.
class RunItems::HeadTransferView final : public ItemTransfer {
public:
  explicit HeadTransferView(RunItems &items) : items_(items) {}
  bool Skipped() override {
    return !items_.queue_.empty() && items_.queue_.front()->state == Entry::State::Skipped;
  }
  ItemTransferEnd Await() override { return items_.AwaitHead(); }
  void Settle() override {
    if (items_.archive_ != nullptr) items_.archive_->Finish();
  }

private:
  RunItems &items_;
};

// Keeps the progress of every transfer and shows that of the item the run waits for.
class RunItems::ProgressRouter final : public TransferListener {
public:
  explicit ProgressRouter(RunItems &items) : items_(items) {}
  // The progress shown counts the bytes of a partial file the transfer continues.
  void OnWorkBegin(TransferId id, int64_t total) override {
    Entry *entry = items_.Find(id);
    if (entry == nullptr) return;
    entry->begun = true;
    entry->total = total + entry->resumedAt;
    entry->received = entry->resumedAt;
    if (entry == items_.awaited_) items_.ShowBegin(*entry);
  }
  void OnWork(TransferId id, int64_t count) override {
    Entry *entry = items_.Find(id);
    if (entry == nullptr) return;
    entry->received = count + entry->resumedAt;
    if (entry == items_.awaited_) items_.window_.TransferProgress().OnWork(entry->received);
  }
  void OnPartialBegun(TransferId id, const PartialBegun &begun) override {
    Entry *entry = items_.Find(id);
    if (entry == nullptr) return;
    entry->resumedAt = begun.resumedAt;
    entry->wholeLength = begun.total;
    items_.partials_.Begun(entry->item.address, entry->startedAs, begun);
  }
  void OnWorkEnd(TransferId id) override {
    Entry *entry = items_.Find(id);
    if (entry == nullptr || !entry->begun) return;
    entry->begun = false;
    if (entry == items_.awaited_) items_.window_.TransferProgress().OnWorkEnd();
  }

private:
  RunItems &items_;
};

// --- RunItems ----------------------------------------------------------------------------------

RunItems::RunItems(RunWindow &window, TransferService &service, ProgressSaver &saver, bool testMode,
                   NextItem next, RunArchive *archive, NameAtTurn nameAtTurn)
    : window_(window), service_(service), saver_(saver), testMode_(testMode),
      next_(std::move(next)), archive_(archive), nameAtTurn_(std::move(nameAtTurn)),
      headView_(std::make_unique<HeadTransferView>(*this)),
      router_(std::make_unique<ProgressRouter>(*this)),
      partials_(archive, window.MoreOptionValues().keepPartial) {
  service_.SetListener(router_.get());
}

// The run is stopped: what its transfers under way received stays in their partial files.
RunItems::~RunItems() {
  awaited_ = nullptr;
  for (const auto &entry : queue_) Forget(*entry, true);
  service_.SetListener(nullptr);
}

int32_t RunItems::Limit() {
  // A test run fetches nothing: it goes one item at a time whatever the setting.
  if (testMode_) return 1;
  return std::clamp(window_.Connections(), 1, kMostConnections);
}

size_t RunItems::InFlight() const {
  return static_cast<size_t>(std::count_if(queue_.begin(), queue_.end(), [](const auto &entry) {
    return entry->state == Entry::State::InFlight;
  }));
}

const std::string &RunItems::HostOf(const Entry &entry) const {
  if (!entry.host) entry.host = HostKey(entry.item.address);
  return *entry.host;
}

int64_t RunItems::BusyUntil(const Entry &entry) const {
  if (busyUntil_.empty()) return 0;
  const auto found = busyUntil_.find(HostOf(entry));
  return found == busyUntil_.end() ? 0 : found->second;
}

void RunItems::HoldHost(const std::string &host, int64_t until) {
  if (host.empty()) return;
  int64_t &held = busyUntil_[host];
  held = std::max(held, until);
}

size_t RunItems::InFlightTo(const std::string &host) const {
  size_t count = 0;
  for (const auto &entry : queue_) {
    if (entry->state == Entry::State::InFlight && HostOf(*entry) == host) ++count;
  }
  return count;
}

bool RunItems::Reserved(const std::string &fileName) const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [&fileName](const auto &entry) { return entry->item.fileName == fileName; });
}

RunItems::Entry *RunItems::Find(TransferId id) {
  for (const auto &entry : queue_) {
    if (entry->state == Entry::State::InFlight && entry->transfer == id) return entry.get();
  }
  return nullptr;
}

// Takes items from the plan while there is room. With one connection only an empty queue has
// room, so the plan is read exactly when the run one item at a time reads it; with more, a few
// items ahead are kept (each waits with its file complete once its transfer has ended), and
// none are taken while paused or once an abort is requested.
void RunItems::Fill() {
  while (!planEnded_) {
    if (!queue_.empty()) {
      const int32_t limit = Limit();
      const size_t room = limit == 1 ? 1 : static_cast<size_t>(limit) * 4;
      if (queue_.size() >= room || window_.PauseDown() || window_.Fields().FAbortRequested) {
        return;
      }
    }
    std::optional<RunItem> item = next_();
    if (!item) {
      planEnded_ = true;
      return;
    }
    auto entry = std::make_unique<Entry>();
    entry->item = std::move(*item);
    Prepare(*entry);
    queue_.push_back(std::move(entry));
  }
}

void RunItems::Prepare(Entry &entry) {
  const RunItem &item = entry.item;
  if (item.blank || item.address.empty() || item.fileName.empty()) return;
  if (window_.SkipExisting()) {
    if (FileIsThere(SkipName(item))) {
      entry.state = Entry::State::Skipped;
      return;
    }
    // An earlier item not reported yet may write the file that would make this one skipped.
    const bool mayBeWritten =
        std::any_of(queue_.begin(), queue_.end(), [&item](const auto &earlier) {
          return earlier->state != Entry::State::Skipped && !earlier->item.blank &&
                 SkipName(earlier->item) == SkipName(item);
        });
    if (mayBeWritten) {
      entry.state = Entry::State::Undecided;
      return;
    }
  }
  Schedule(entry);
}

// The item asks for its file, unless it is a test run's or the archive records the file saved
// and there (Only new).
void RunItems::Schedule(Entry &entry) {
  entry.state = Entry::State::Idle;
  if (testMode_) return;
  const RunItem &item = entry.item;
  // The decisions come from the series' briefs, read once; only an item asked for a change
  // needs its whole record.
  if (archive_ != nullptr && archive_->options().retryFailed) {
    const ArchiveBrief *brief = archive_->Brief(item.address);
    if (brief == nullptr || brief->outcome != ArchiveOutcome::Failed) {
      entry.passedOver = true;
      return;
    }
  } else if (archive_ != nullptr && archive_->active() &&
             (archive_->options().onlyNew || archive_->options().checkChanges)) {
    const ArchiveBrief *brief = archive_->Brief(item.address);
    const bool recordsFile = brief != nullptr && RecordsFile(brief->outcome);
    if (archive_->options().onlyNew && recordsFile &&
        FileIsThereWithSize(brief->fileName, brief->size)) {
      entry.state = Entry::State::Skipped;
      entry.skippedAsNew = true;
      return;
    }
    if (archive_->options().checkChanges && recordsFile) {
      entry.record = archive_->Find(item.address);
    }
  }
  entry.state = Entry::State::Scheduled;
}

// The item's turn has come, every item before it reported: its name is made again as a run
// one item at a time makes it, and with "skip files already there" it is skipped when a file
// of its name is there by now, whatever went ahead for it.
void RunItems::TakeTurn(Entry &entry) {
  if (entry.turnTaken) return;
  entry.turnTaken = true;
  RunItem &item = entry.item;
  if (item.blank || item.address.empty() || item.fileName.empty()) return;
  const bool underWay = entry.state == Entry::State::InFlight || entry.state == Entry::State::Ended;
  if (nameAtTurn_) {
    std::string name = nameAtTurn_(item);
    if (!name.empty() && name != item.fileName) {
      if (underWay) service_.Rename(entry.transfer, name);
      entry.renamedFrom = std::move(item.fileName);
      item.fileName = std::move(name);
    }
  }
  if (entry.state == Entry::State::Skipped) return;
  if (window_.SkipExisting() && FileIsThere(SkipName(item))) {
    Forget(entry);
    entry.state = Entry::State::Skipped;
    return;
  }
  if (entry.state == Entry::State::Undecided) Schedule(entry);
}

// Starts the scheduled items, in plan order, as far as the number of connections, the pause
// and the wait between requests allow. The head item always starts: the run waits for it.
void RunItems::StartDue() {
  const int32_t limit = Limit();
  std::erase_if(busyUntil_,
                [now = service_.NowMs()](const auto &host) { return host.second <= now; });
  const MoreOptions more = window_.MoreOptionValues();
  const int32_t perHost = TransfersPerHost(more.maxPerHost, limit);
  for (const auto &owned : queue_) {
    Entry &entry = *owned;
    if (entry.state != Entry::State::Scheduled) continue;
    const bool head = &entry == queue_.front().get();
    if (!head && (InFlight() >= static_cast<size_t>(limit) || window_.PauseDown())) return;
    // An item whose host has its fill waits for one of that host's transfers to end, without
    // holding up the items for other hosts behind it; the head item too.
    if (perHost < limit && InFlightTo(HostOf(entry)) >= static_cast<size_t>(perHost)) continue;
    const int64_t now = service_.NowMs();
    if (now < StartableAt(entry)) {
      // A retry, or an item for a host that asked for a pause, waits for its own time without
      // holding up the items behind it.
      if ((entry.retries > 0 && now < entry.retryAt) || now < BusyUntil(entry)) continue;
      return;
    }
    TransferRequest request;
    request.address = entry.item.address;
    request.fileName = entry.item.fileName;
    request.backEnd = window_.UseIE() ? TransferBackEnd::SystemDownload : TransferBackEnd::Client;
    request.rejectPages = window_.RejectPages();
    // Asked only for a change when the file the archive records is still as it was saved.
    const std::optional<ArchiveRecord> &record = entry.record;
    if (archive_ != nullptr && archive_->options().checkChanges && RecordsFile(record) &&
        FileIsThereWithSize(record->fileName, record->size)) {
      request.ifNoneMatch = record->etag;
      request.ifModifiedSince = record->lastModified;
    }
    request.followRedirects = more.followRedirects;
    request.maxFileSize = more.maxFileSize;
    request.limitRate = more.limitRate;
    request.caFile = more.caFile;
    request.http2PriorKnowledge = more.http2PriorKnowledge;
    request.hashBody =
        (archive_ != nullptr && archive_->UsesDigests()) || window_.WantsFileDigests();
    partials_.Prepare(request, service_.UnixTimeSeconds());
    entry.startedAs = request.fileName;
    entry.resumedAt = 0;
    entry.wholeLength = -1;
    entry.begun = false;
    entry.backEnd = request.backEnd;
    entry.transfer = service_.Start(request);
    entry.state = Entry::State::InFlight;
    lastStart_ = now;
    waitDraw_.Next();
  }
}

void RunItems::Collect() {
  for (const auto &entry : queue_) {
    if (entry->state == Entry::State::InFlight) CollectOne(*entry);
  }
}

void RunItems::CollectOne(Entry &entry) {
  const TransferOutcome *outcome = service_.Outcome(entry.transfer);
  if (outcome == nullptr) return;
  if (!outcome->ok) partials_.Ended(entry.startedAs, *outcome);
  // A range the server answered in a way that cannot continue the partial file: the file is
  // asked for again from the start, at once, as the same try.
  if (outcome->startAgain) {
    service_.Cancel(entry.transfer);
    entry.state = Entry::State::Scheduled;
    return;
  }
  const int32_t retryCount = std::max(window_.RetryCount(), window_.MoreOptionValues().retryBroken);
  const RetryChoice choice = ChooseRetry(*outcome, entry.retries, {retryCount, window_.RetryBusy()},
                                         service_.UnixTimeSeconds());
  // One moment for the host's pause and the item's retry, which the same Retry-After sets.
  const int64_t now = service_.NowMs();
  if (choice.holdHostSeconds) HoldHost(HostOf(entry), now + *choice.holdHostSeconds * 1000);
  if (!choice.failText.empty()) entry.failText = choice.failText;
  if (choice.again) {
    ++entry.retries;
    Log(entry, "Retry in " + std::to_string(choice.waitSeconds) +
                   " s: " + ShownText(outcome->errorText));
    entry.mostRetries = choice.mostRetries;
    if (&entry == awaited_)
      window_.TransferProgress().OnRetry(entry.retries, entry.mostRetries, choice.waitSeconds);
    // The outcome belongs to the transfer: it is read before the transfer is let go.
    entry.retryAt = now + choice.waitMs;
    service_.Cancel(entry.transfer);
    entry.state = Entry::State::Scheduled;
    return;
  }
  entry.state = Entry::State::Ended;
}

// The lines of the item the run waits for go to the log at once; the others wait for their
// item's turn, so the log reads in plan order.
void RunItems::Log(Entry &entry, const std::string &line) {
  if (&entry == awaited_) {
    window_.AppendLog(line);
  } else {
    entry.heldLog.push_back(line);
  }
}

void RunItems::Forget(Entry &entry, bool keep) {
  if (entry.state == Entry::State::InFlight || entry.state == Entry::State::Ended) {
    if (keep) {
      service_.Keep(entry.transfer);
      partials_.Kept(entry.startedAs);
    } else {
      service_.Cancel(entry.transfer);
      PartialDone(entry);
    }
  }
  entry.state = Entry::State::Idle;
}

void RunItems::PartialDone(const Entry &entry) {
  if (!entry.startedAs.empty()) partials_.Done(entry.startedAs);
}

void RunItems::ShowBegin(const Entry &entry) {
  HttpWorkListener &progress = window_.TransferProgress();
  progress.OnWorkBegin(entry.total);
  if (entry.resumedAt > 0) progress.OnResumed(entry.resumedAt, entry.wholeLength);
  if (entry.retries > 0) progress.OnRetry(entry.retries, entry.mostRetries, 0);
  if (entry.received > 0) progress.OnWork(entry.received);
}

int64_t RunItems::StartableAt(const Entry &entry) const {
  int64_t at = std::max(entry.retries > 0 ? entry.retryAt : 0, BusyUntil(entry));
  if (lastStart_) at = std::max(at, *lastStart_ + waitDraw_.WaitFor(window_.DelayRange()));
  return at;
}

// The next moment something is due: a start held back by the wait between requests or by a
// retry's wait, the save of the progress, or the commit of the archive's batch. A start held back
// by anything else (the number of connections, the pause) waits for a transfer to end or for the
// user.
int64_t RunItems::NextWake() const {
  int64_t wake = saver_.DueAt();
  const int64_t now = service_.NowMs();
  if (batchSeenAt_ >= 0) {
    const int64_t commitAt = batchSeenAt_ + SeriesArchive::kBatchMilliseconds;
    wake = wake == TransferService::kNoDeadline ? commitAt : std::min(wake, commitAt);
  }
  for (const auto &entry : queue_) {
    if (entry->state != Entry::State::Scheduled) continue;
    const int64_t at = StartableAt(*entry);
    if (at > now) wake = wake == TransferService::kNoDeadline ? at : std::min(wake, at);
  }
  return wake;
}

// While the item the run waits for waits for its retry or for its host's pause, the window
// shows the whole seconds left, and the run wakes as each one passes to count it down.
int64_t RunItems::CountDown(const Entry &head, int64_t wake) {
  const int64_t now = service_.NowMs();
  const bool scheduled = head.state == Entry::State::Scheduled;
  const int64_t hostAt = scheduled ? BusyUntil(head) : 0;
  const int64_t retryAt = scheduled && head.retries > 0 ? head.retryAt : 0;
  const int64_t at = std::max(hostAt, retryAt);
  const int64_t left = at > now ? (at - now + 999) / 1000 : 0;
  std::string text = left > 0 ? WaitCountdownText(left, hostAt >= retryAt) : std::string();
  if (text != countdownShown_) {
    countdownShown_ = std::move(text);
    window_.ShowWaitCountdown(countdownShown_);
  }
  if (left == 0) return wake;
  const int64_t tick = at - (left - 1) * 1000;
  return wake == TransferService::kNoDeadline ? tick : std::min(wake, tick);
}

ItemTransferEnd RunItems::AwaitHead() {
  Entry &head = *queue_.front();
  awaited_ = &head;
  struct Release {
    RunItems &items;
    ~Release() {
      items.awaited_ = nullptr;
      if (!items.countdownShown_.empty()) {
        items.countdownShown_.clear();
        items.window_.ShowWaitCountdown({});
      }
    }
  } release{*this};

  for (const std::string &line : head.heldLog) window_.AppendLog(line);
  head.heldLog.clear();
  if (head.state == Entry::State::InFlight && head.begun) ShowBegin(head);

  while (true) {
    Collect();
    if (head.state == Entry::State::Ended) break;
    if (window_.Fields().FAbortRequested) {
      Forget(head, true);
      return {ItemTransferEnd::Cancelled, {}};
    }
    StartDue();
    Fill();
    StartDue();
    saver_.SaveIfDue();
    CommitArchiveIfDue();
    if (head.state == Entry::State::InFlight && service_.Outcome(head.transfer) != nullptr) {
      continue;
    }
    service_.Wait(CountDown(head, NextWake()));
  }

  const TransferOutcome outcome = *service_.Outcome(head.transfer);
  headMissing_ = !outcome.ok && IsMissingStatus(outcome.status);
  // A body that stands in for a missing file is not kept: the item is missing.
  if (outcome.ok && archive_ != nullptr) {
    const std::string placeholder = archive_->PlaceholderReason(outcome.size, outcome.sha256);
    if (!placeholder.empty()) {
      service_.Cancel(head.transfer);
      PartialDone(head);
      head.state = Entry::State::Idle;
      headMissing_ = true;
      RecordPlaceholder(head, outcome);
      return {ItemTransferEnd::Failed, placeholder};
    }
  }
  if (outcome.unchanged) {
    service_.Cancel(head.transfer);
    PartialDone(head);
    head.state = Entry::State::Idle;
    RecordEnd(head, outcome, false, {});
    return {ItemTransferEnd::Unchanged, {}};
  }
  std::string error;
  const bool committed = service_.Commit(head.transfer, error);
  head.state = Entry::State::Idle;
  if (committed) {
    PartialDone(head);
    window_.FileSaved(head.item.fileName, outcome.sha256);
    if (window_.MoreOptionValues().serverDates) KeepServerDate(head.item.fileName, outcome);
    RecordEnd(head, outcome, true, {});
    return {ItemTransferEnd::Done, {}, head.backEnd};
  }
  std::string errorText = outcome.ok              ? error
                          : head.failText.empty() ? outcome.errorText
                                                  : head.failText;
  // A text made before the item took its name at its turn names the file it was started as.
  if (!head.renamedFrom.empty()) {
    for (size_t at = 0; (at = errorText.find(head.renamedFrom, at)) != std::string::npos;) {
      errorText.replace(at, head.renamedFrom.size(), head.item.fileName);
      at += head.item.fileName.size();
    }
  }
  RecordEnd(head, outcome, false, errorText);
  return {ItemTransferEnd::Failed, errorText, head.backEnd};
}

const RunItem *RunItems::Head() {
  Fill();
  // Items that Retry failed leaves out are never reported.
  while (!queue_.empty() && queue_.front()->passedOver) {
    queue_.pop_front();
    Fill();
  }
  if (queue_.empty()) return nullptr;
  TakeTurn(*queue_.front());
  StartDue();
  return &queue_.front()->item;
}

ItemTransfer &RunItems::HeadTransfer() {
  return *headView_;
}

void RunItems::DropTaken() {
  for (const auto &entry : queue_) Forget(*entry);
  queue_.clear();
}

void RunItems::PopHead() {
  headMissing_ = false;
  if (queue_.empty()) return;
  if (queue_.front()->state == Entry::State::Skipped) RecordSkipped(*queue_.front());
  Forget(*queue_.front());
  queue_.pop_front();
}

} // namespace kestrawl
