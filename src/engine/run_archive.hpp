// A run's use of the series archive: it opens the archive the options name (none in Run
// Test, none when the option is off), finds an item's record, records how each item ended,
// and commits the last batch at the end. The archive never fails a run: the first failure
// writes one warning to the log (WarningText) and the run goes on without it.
#pragma once

#include "archive/series_archive.hpp"
#include "engine/more_options.hpp"
#include "engine/run_window.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kestrawl {

// "Warning: the archive <file> is not used: <reason>" (as the log shows it).
std::string ArchiveWarningText(const std::string &fileName, const std::string &reason);

// The series of a numeric run is its address template as written; that of a list is the
// destination folder with the file prefix, where the list's files go.
std::string NumericSeries(const std::string &webSite);
std::string ListSeries(const std::string &destFolder, const std::string &filePrefix);

class RunArchive {
public:
  using Clock = std::function<int64_t()>; // seconds since 1970

  // Opens the archive unless testMode is set or the options turn it off.
  RunArchive(RunWindow &window, const MoreOptions &options, std::string series, bool testMode,
             Clock clock);
  // Commits what is left (Finish).
  ~RunArchive();
  RunArchive(const RunArchive &) = delete;
  RunArchive &operator=(const RunArchive &) = delete;

  bool active() const { return archive_ != nullptr; }
  const std::string &series() const { return series_; }
  const MoreOptions &options() const { return options_; }

  std::optional<ArchiveRecord> Find(const std::string &address);
  // The item's brief, or nullptr when the archive has no record of it. The first call reads
  // the briefs of the whole series in one query, so that a run that leaves most items out
  // asks the database nothing per item; what the run records keeps them current.
  const ArchiveBrief *Brief(const std::string &address);
  // Records the item under the run's series, stamped with the time.
  void Record(ArchiveRecord record);
  // True when a body's digest tells something: the archive records it, or a placeholder
  // sample is compared with it.
  bool UsesDigests() const { return archive_ != nullptr || !sample_.empty(); }
  bool IsPlaceholder(const std::string &sha256);
  // Why a body of that length and digest is a placeholder (too small, or the bytes of a
  // placeholder of the series), or an empty text when it is not one.
  std::string PlaceholderReason(int64_t size, const std::string &sha256);
  // The records of partial files (SeriesArchive); a record is made under the run's series.
  std::optional<PartialRecord> FindPartial(const std::string &partialFile);
  void RecordPartial(PartialRecord record);
  void ForgetPartial(const std::string &partialFile);
  // True while a batch of records waits to be committed (SeriesArchive::BatchUnderWay).
  bool BatchUnderWay() const { return archive_ && archive_->BatchUnderWay(); }
  // Commits the last batch.
  void Finish();

private:
  void Fail(const std::exception &error);

  RunWindow &window_;
  MoreOptions options_;
  std::string series_;
  Clock clock_;
  std::string fileName_;
  std::unique_ptr<SeriesArchive> archive_;
  std::optional<std::unordered_map<std::string, ArchiveBrief>> briefs_;
  // The series' placeholder digests and the names of the recorded partial files, each read in
  // one query at the first question and kept current by the run's own writes, so that an item
  // costs the database no question but its record. (The window marks no placeholder while its
  // run goes on; one that another program marks meanwhile counts from the next run.)
  std::optional<std::unordered_set<std::string>> placeholders_;
  std::optional<std::unordered_set<std::string>> partialFiles_;
  // The sample placeholder's digest, kept for the run also without an archive.
  std::string sample_;
};

// True when a file (not a folder) of that name is there with that size.
bool FileIsThereWithSize(const std::string &fileName, int64_t size);

} // namespace kestrawl
