// The inside of RunItems, shared by the files that build it: run_items.cpp (the queue of
// items, their transfers, turns and waits) and run_items_archive.cpp (what the run records in
// the series archive, and when it commits). Not for other units.
#pragma once

#include "engine/run_items.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kestrawl {

namespace run_items {

inline bool IsMissingStatus(long status) {
  return status == 404 || status == 410;
}

// The item's file was saved (and has not changed since).
inline bool RecordsFile(ArchiveOutcome outcome) {
  return outcome == ArchiveOutcome::Saved || outcome == ArchiveOutcome::Unchanged;
}

inline bool RecordsFile(const std::optional<ArchiveRecord> &record) {
  return record && RecordsFile(record->outcome);
}

// The name whose file lets the item be skipped.
inline const std::string &SkipName(const RunItem &item) {
  return item.skipName.empty() ? item.fileName : item.skipName;
}

} // namespace run_items

struct RunItems::Entry {
  enum class State {
    Idle,      // nothing to ask for: a blank line, a test run, or an item that cannot be made
    Skipped,   // its file is there already
    Undecided, // an earlier item may write its file: skipped or started when its turn comes
    Scheduled, // waits for its (next) start
    InFlight,
    Ended
  };

  RunItem item;
  State state = State::Idle;
  // Skipped by Only new, as the archive records it saved and its file is there.
  bool skippedAsNew = false;
  // Left out by Retry failed: not reported at all.
  bool passedOver = false;
  // The archive's record of the item, looked up when it is taken (Only new, Check for changes).
  std::optional<ArchiveRecord> record;
  // Its turn has come: named again and its skip decided anew (TakeTurn).
  bool turnTaken = false;
  TransferId transfer = 0;
  // The back-end of its (last) transfer.
  TransferBackEnd backEnd = TransferBackEnd::Client;
  int retries = 0;
  int32_t mostRetries = 0;
  // The earliest start of a retry.
  int64_t retryAt = 0;
  // Lines of the item that wait until it is reported.
  std::vector<std::string> heldLog;
  // The name it was started under, when its turn gave it another.
  std::string renamedFrom;
  // The host its requests go to (HostKey), found when a limit per host first needs it.
  mutable std::optional<std::string> host;
  // The progress of its transfer so far, shown once the run waits for it.
  bool begun = false;
  int64_t total = 0;
  int64_t received = 0;
  // The name its transfer was started under, whose partial file it keeps.
  std::string startedAs;
  // The bytes of a partial file its transfer continues, and the whole file's length.
  int64_t resumedAt = 0;
  int64_t wholeLength = -1;
  // The error it fails with when the server's own does not say enough.
  std::string failText;
};

} // namespace kestrawl
