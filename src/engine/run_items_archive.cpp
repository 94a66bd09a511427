// What a run records in the series archive as its items end, and when it commits: see
// run_items_impl.hpp.
#include "engine/run_items_impl.hpp"

#include <filesystem>
#include <system_error>

namespace kestrawl {
namespace {

using run_items::IsMissingStatus;
using run_items::RecordsFile;
using run_items::SkipName;

// Which item a record is of: its address and its place in the series.
ArchiveRecord RecordOfItem(const RunItem &item) {
  ArchiveRecord record;
  record.address = item.address;
  record.value1 = item.fromList ? item.index : item.value1;
  record.value2 = item.value2;
  return record;
}

// What the archive keeps of every item's answer: which item it is and how the server named
// its file's version.
ArchiveRecord RecordOfAnswer(const RunItem &item, const TransferOutcome &outcome) {
  ArchiveRecord record = RecordOfItem(item);
  record.statusLine = outcome.statusLine;
  record.etag = outcome.etag;
  record.lastModified = outcome.lastModified;
  return record;
}

} // namespace

// How an item's transfer ended goes to the archive: saved with its file's length and digest,
// unchanged with the file recorded before, missing (404, 410) or failed with the error.
void RunItems::RecordEnd(const Entry &entry, const TransferOutcome &outcome, bool saved,
                         const std::string &errorText) {
  if (archive_ == nullptr || !archive_->active()) return;
  ArchiveRecord record = RecordOfAnswer(entry.item, outcome);
  if (saved) {
    record.outcome = ArchiveOutcome::Saved;
    record.fileName = entry.item.fileName;
    record.size = outcome.size;
    record.sha256 = outcome.sha256;
  } else if (outcome.unchanged && entry.record) {
    record.outcome = ArchiveOutcome::Unchanged;
    record.fileName = entry.record->fileName;
    record.size = entry.record->size;
    record.sha256 = entry.record->sha256;
    // A 304 need not repeat the validators; the earlier ones still hold then.
    if (record.etag.empty()) record.etag = entry.record->etag;
    if (record.lastModified.empty()) record.lastModified = entry.record->lastModified;
  } else {
    record.outcome =
        IsMissingStatus(outcome.status) ? ArchiveOutcome::Missing : ArchiveOutcome::Failed;
    record.errorText = errorText;
  }
  archive_->Record(std::move(record));
}

void RunItems::RecordPlaceholder(const Entry &entry, const TransferOutcome &outcome) {
  if (archive_ == nullptr || !archive_->active()) return;
  ArchiveRecord record = RecordOfAnswer(entry.item, outcome);
  record.size = outcome.size;
  record.sha256 = outcome.sha256;
  record.outcome = ArchiveOutcome::Placeholder;
  archive_->Record(std::move(record));
}

// A file skipped because it is there already is recorded as skipped, unless the archive
// knows it as saved: that record says more.
void RunItems::RecordSkipped(const Entry &entry) {
  if (archive_ == nullptr || !archive_->active() || entry.skippedAsNew) return;
  const std::optional<ArchiveRecord> known =
      entry.record ? entry.record : archive_->Find(entry.item.address);
  if (RecordsFile(known)) return;
  ArchiveRecord record = RecordOfItem(entry.item);
  record.outcome = ArchiveOutcome::Skipped;
  record.fileName = SkipName(entry.item);
  std::error_code error;
  const auto size = std::filesystem::file_size(record.fileName, error);
  record.size = error ? -1 : static_cast<int64_t>(size);
  archive_->Record(std::move(record));
}

// Records are committed in batches, and the archive stays locked for other programs' writes
// while one waits; a batch that the run has seen waiting for kBatchMilliseconds (a long
// transfer, a wait between requests, a busy host) is committed then, on the run's clock.
void RunItems::CommitArchiveIfDue() {
  if (archive_ == nullptr || !archive_->BatchUnderWay()) {
    batchSeenAt_ = -1;
    return;
  }
  const int64_t now = service_.NowMs();
  if (batchSeenAt_ < 0) {
    batchSeenAt_ = now;
  } else if (now - batchSeenAt_ >= SeriesArchive::kBatchMilliseconds) {
    archive_->Finish();
    batchSeenAt_ = -1;
  }
}

} // namespace kestrawl
