// A run's partial files: which partial file an item's transfer keeps or continues (one this
// run left, or one the archive records), the archive's records of them as transfers begin,
// break and end, and the stale temporary files of each destination folder, removed once per
// run. A partial file that neither this run nor the archive claims is someone else's: the
// transfer then writes a hidden temporary file, as without the option.
#pragma once

#include "archive/series_archive.hpp"
#include "engine/run_archive.hpp"
#include "engine/transfer_service.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace kestrawl {

// A known length up to this many bytes is not recorded while it comes: a small file whose
// program was killed is simply fetched again.
inline constexpr int64_t kRecordPartialFromBytes = 1024 * 1024;

class RunPartials {
public:
  // archive may be nullptr or inactive: partial files then live only as long as the run.
  RunPartials(RunArchive *archive, bool enabled);

  // Sets keepPartial and the fields that continue a partial file on the request.
  void Prepare(TransferRequest &request, int64_t nowUnixSeconds);
  // The transfer's body began, continuing resumedAt bytes.
  void Begun(const std::string &address, const std::string &fileName, const PartialBegun &begun);
  // The transfer ended without its file: its partial file's bytes are recorded, or forgotten
  // when none are left.
  void Ended(const std::string &fileName, const TransferOutcome &outcome);
  // The transfer was stopped and kept its partial file (Abort).
  void Kept(const std::string &fileName);
  // The item needs its partial file no more: it is in place, or the item ended otherwise.
  void Done(const std::string &fileName);

private:
  void Record(const PartialRecord &record);

  RunArchive *archive_;
  bool enabled_;
  // This run's partial files, by the partial file's name.
  std::map<std::string, PartialRecord> known_;
  // Partial files the archive holds a record of.
  std::set<std::string> recorded_;
  std::set<std::string> cleanedFolders_;
};

} // namespace kestrawl
