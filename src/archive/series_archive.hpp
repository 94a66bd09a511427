// The series archive: what every run did with every item of a series, kept in one SQLite
// database per user so that later runs can skip what they have, ask only for changes, retry
// what failed and report what is missing. An item is keyed by its series (the address
// template, or the list) and its address.
//
// The database runs in WAL mode with synchronous=NORMAL, is made with file mode 0600 (its
// folders 0700), and carries its schema version in PRAGMA user_version. Writes are batched:
// one transaction holds up to kBatchRecords records or kBatchMilliseconds of them, so that a
// run of small files is not slowed, and a program killed at any moment leaves the database
// consistent, with every batch before the last one kept. Closing leaves the log (the -wal file)
// for the next opening rather than copying it into the database, which would wait for the
// disk at the end of every run.
//
// Every failure throws SqliteError or std::runtime_error with a message fit for the log; the
// run turns the first one into a warning and goes on without the archive.
#pragma once

#include "archive/sqlite.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestrawl {

enum class ArchiveOutcome { Saved, Unchanged, Skipped, Missing, Placeholder, Failed };

// "saved", "unchanged", "skipped", "missing", "placeholder", "failed".
const char *OutcomeName(ArchiveOutcome outcome);
std::optional<ArchiveOutcome> OutcomeFromName(const std::string &name);

struct ArchiveRecord {
  std::string series;
  std::string address;
  // Where the item stands in its series: the values of the two sequences (the second 0 with
  // one sequence), or the line of a list as value1.
  int64_t value1 = 0;
  int64_t value2 = 0;
  std::string fileName;
  int64_t size = -1; // -1: no file
  std::string sha256;
  std::string etag;
  std::string lastModified;
  std::string statusLine;
  ArchiveOutcome outcome = ArchiveOutcome::Failed;
  std::string errorText;
  int64_t time = 0; // seconds since 1970
};

// What a run decides an item by before it asks the server: how the item ended and the file
// it left (Only new, Retry failed).
struct ArchiveBrief {
  ArchiveOutcome outcome = ArchiveOutcome::Failed;
  int64_t size = -1;
  std::string fileName;
};

// A partial file that a broken transfer left beside its final name: what a later transfer
// needs to continue it, keyed by the partial file's own name.
struct PartialRecord {
  std::string partialFile;
  std::string fileName; // the final name the partial file becomes once complete
  std::string series;
  std::string address;
  int64_t size = 0;   // bytes held when it was recorded
  int64_t total = -1; // the whole file's length, -1 when the answer gave none
  std::string etag;
  std::string lastModified;
  int64_t time = 0;
};

class SeriesArchive {
public:
  static constexpr int kSchemaVersion = 2;
  static constexpr int kBatchRecords = 256;
  static constexpr int64_t kBatchMilliseconds = 500;
  // How long a statement waits for another program's lock before the archive gives up.
  static constexpr int kBusyMilliseconds = 1000;
  // How much of the database file is read through a memory mapping.
  static constexpr int64_t kMappedBytes = int64_t{256} << 20;

  // Opens the database, making it (and its folders) when missing; fails when it cannot be
  // read and written, is not a database, or comes from a newer schema.
  explicit SeriesArchive(const std::string &fileName);
  // Commits the last batch; a failure then is lost with it.
  ~SeriesArchive();
  SeriesArchive(const SeriesArchive &) = delete;
  SeriesArchive &operator=(const SeriesArchive &) = delete;

  const std::string &fileName() const { return fileName_; }

  std::optional<ArchiveRecord> Find(const std::string &series, const std::string &address);
  // Adds or replaces the item's record, in the batch under way.
  void Record(const ArchiveRecord &record);
  // Commits the batch under way, if any.
  void Flush();
  // True while a batch waits to be committed: the database is locked for other programs'
  // writes until then.
  bool BatchUnderWay() const { return db_ && db_->InTransaction(); }
  // Every record of a series, by value1 then value2.
  std::vector<ArchiveRecord> Items(const std::string &series);
  // The brief of every item of a series, by address, in one query.
  std::unordered_map<std::string, ArchiveBrief> Briefs(const std::string &series);

  // The SHA-256 digests of the bodies that a series serves in place of a missing file.
  void AddPlaceholder(const std::string &series, const std::string &sha256);
  bool IsPlaceholder(const std::string &series, const std::string &sha256);
  // Every placeholder digest of a series, in one query.
  std::unordered_set<std::string> Placeholders(const std::string &series);

  // The partial files of broken transfers. Recording one commits at once (with the batch
  // under way), so that a program killed while the partial file grows leaves its record.
  std::optional<PartialRecord> FindPartial(const std::string &partialFile);
  void RecordPartial(const PartialRecord &record);
  void ForgetPartial(const std::string &partialFile);
  // The names of all partial files that have a record, in one query.
  std::unordered_set<std::string> PartialFiles();

private:
  void CreateOrMigrate();
  void CommitIfDue();

  std::string fileName_;
  std::unique_ptr<SqliteDatabase> db_;
  std::unique_ptr<SqliteStatement> find_;
  std::unique_ptr<SqliteStatement> upsert_;
  std::unique_ptr<SqliteStatement> findPartial_;
  std::unique_ptr<SqliteStatement> upsertPartial_;
  std::unique_ptr<SqliteStatement> forgetPartial_;
  int batched_ = 0;
  std::chrono::steady_clock::time_point batchStart_;
};

// The archive of the user's runs: $XDG_DATA_HOME/kestrawl/archive.sqlite, or
// ~/.local/share/kestrawl/archive.sqlite when that variable is not set (or not absolute).
std::string DefaultArchiveFile();

} // namespace kestrawl
