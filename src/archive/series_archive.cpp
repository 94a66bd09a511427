#include "archive/series_archive.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kestrawl {
namespace {

constexpr const char *kOutcomeNames[] = {"saved",   "unchanged",   "skipped",
                                         "missing", "placeholder", "failed"};

std::runtime_error SystemFailure(const std::string &what, int error) {
  return std::runtime_error(what + ": " + std::generic_category().message(error));
}

// Makes the folders above the file that are missing, for the user alone.
void MakeFolders(const std::string &fileName) {
  for (size_t slash = fileName.find('/', 1); slash != std::string::npos;
       slash = fileName.find('/', slash + 1)) {
    const std::string folder = fileName.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      throw SystemFailure("Cannot make the folder \"" + folder + "\"", errno);
    }
  }
}

// A new database file is made here, for the user alone: SQLite would make it readable by
// all, and gives its WAL and shared-memory files the mode of the database file.
void MakeFileForUser(const std::string &fileName) {
  const int fd = open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw SystemFailure("Cannot open \"" + fileName + "\"", errno);
  close(fd);
}

constexpr const char *kSchema = R"sql(
CREATE TABLE items (
  series TEXT NOT NULL,
  address TEXT NOT NULL,
  value1 INTEGER NOT NULL,
  value2 INTEGER NOT NULL,
  file_name TEXT NOT NULL,
  size INTEGER NOT NULL,
  sha256 TEXT NOT NULL,
  etag TEXT NOT NULL,
  last_modified TEXT NOT NULL,
  status_line TEXT NOT NULL,
  outcome TEXT NOT NULL,
  error_text TEXT NOT NULL,
  time INTEGER NOT NULL,
  PRIMARY KEY (series, address)
) WITHOUT ROWID;
CREATE INDEX items_by_position ON items (series, value1, value2);
CREATE TABLE placeholders (
  series TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  PRIMARY KEY (series, sha256)
) WITHOUT ROWID;
)sql";

// Added by schema 2: the partial files of broken transfers.
constexpr const char *kPartialsSchema = R"sql(
CREATE TABLE partials (
  partial_file TEXT PRIMARY KEY NOT NULL,
  file_name TEXT NOT NULL,
  series TEXT NOT NULL,
  address TEXT NOT NULL,
  size INTEGER NOT NULL,
  total INTEGER NOT NULL,
  etag TEXT NOT NULL,
  last_modified TEXT NOT NULL,
  time INTEGER NOT NULL
) WITHOUT ROWID;
)sql";

constexpr const char *kColumns = "series, address, value1, value2, file_name, size, sha256, etag, "
                                 "last_modified, status_line, outcome, error_text, time";

ArchiveRecord ReadRecord(const SqliteStatement &row) {
  ArchiveRecord record;
  record.series = row.Text(0);
  record.address = row.Text(1);
  record.value1 = row.Int(2);
  record.value2 = row.Int(3);
  record.fileName = row.Text(4);
  record.size = row.Int(5);
  record.sha256 = row.Text(6);
  record.etag = row.Text(7);
  record.lastModified = row.Text(8);
  record.statusLine = row.Text(9);
  record.outcome = OutcomeFromName(row.Text(10)).value_or(ArchiveOutcome::Failed);
  record.errorText = row.Text(11);
  record.time = row.Int(12);
  return record;
}

} // namespace

const char *OutcomeName(ArchiveOutcome outcome) {
  return kOutcomeNames[static_cast<int>(outcome)];
}

std::optional<ArchiveOutcome> OutcomeFromName(const std::string &name) {
  for (int i = 0; i < 6; ++i) {
    if (name == kOutcomeNames[i]) return static_cast<ArchiveOutcome>(i);
  }
  return std::nullopt;
}

SeriesArchive::SeriesArchive(const std::string &fileName) : fileName_(fileName) {
  if (fileName.empty()) throw std::runtime_error("No archive file is named");
  MakeFolders(fileName);
  struct stat info {};
  const bool made = stat(fileName.c_str(), &info) != 0;
  if (made) MakeFileForUser(fileName);
  db_ = std::make_unique<SqliteDatabase>(fileName, kBusyMilliseconds);
  // SQLite opens a file it may not write read-only, without a word.
  if (sqlite3_db_readonly(db_->handle(), "main") == 1) {
    throw SqliteError(SQLITE_READONLY, "attempt to write a readonly database");
  }
  // The last connection to close would copy the log into the database and remove it, with
  // two waits for the disk at the end of every run; the log stays instead, and is copied
  // when it has grown (every 1000 pages, as SQLite does by itself) or by the next opening.
  sqlite3_db_config(db_->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // A database just made holds nothing yet that a crash could lose (an opening that finds no
  // tables makes them): it is switched to the log and given its tables without the waits for
  // the disk that guard a database's content.
  db_->Exec(made ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL");
  db_->Exec("PRAGMA journal_mode=WAL");
  // Reads through a mapping instead of one system call per page: a run that reads a long
  // series' records (Only new, Retry failed, the series map) reads every page of it.
  db_->Exec("PRAGMA mmap_size=" + std::to_string(kMappedBytes));
  CreateOrMigrate();
  if (made) db_->Exec("PRAGMA synchronous=NORMAL");
  find_ = std::make_unique<SqliteStatement>(
      *db_, std::string("SELECT ") + kColumns + " FROM items WHERE series = ?1 AND address = ?2");
  upsert_ = std::make_unique<SqliteStatement>(
      *db_, std::string("INSERT OR REPLACE INTO items (") + kColumns +
                ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  // A run looks for the partial file of every item it starts.
  findPartial_ = std::make_unique<SqliteStatement>(
      *db_, "SELECT file_name, series, address, size, total, etag, last_modified, time "
            "FROM partials WHERE partial_file = ?1");
  upsertPartial_ = std::make_unique<SqliteStatement>(
      *db_, "INSERT OR REPLACE INTO partials (partial_file, file_name, series, address, size, "
            "total, etag, last_modified, time) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  forgetPartial_ =
      std::make_unique<SqliteStatement>(*db_, "DELETE FROM partials WHERE partial_file = ?1");
}

SeriesArchive::~SeriesArchive() {
  try {
    Flush();
  } catch (...) {
    // The batch is lost; the database keeps what it had before it.
  }
  find_.reset();
  upsert_.reset();
  findPartial_.reset();
  upsertPartial_.reset();
  forgetPartial_.reset();
}

// Makes the tables of a new database, or brings an older one up to this schema, in one
// transaction; this also shows at once whether another program holds the database locked.
void SeriesArchive::CreateOrMigrate() {
  SqliteTransaction transaction(*db_);
  const int64_t version = db_->QueryInt("PRAGMA user_version");
  if (version > kSchemaVersion) {
    throw std::runtime_error("The archive was made by a newer Kestrawl (schema " +
                             std::to_string(version) + ")");
  }
  if (version == 0) db_->Exec(kSchema);
  if (version < 2) db_->Exec(kPartialsSchema);
  if (version < kSchemaVersion) {
    db_->Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
  }
  transaction.Commit();
}

std::optional<ArchiveRecord> SeriesArchive::Find(const std::string &series,
                                                 const std::string &address) {
  find_->Bind(1, series).Bind(2, address);
  std::optional<ArchiveRecord> found;
  try {
    if (find_->Step()) found = ReadRecord(*find_);
  } catch (...) {
    find_->Reset();
    throw;
  }
  find_->Reset();
  return found;
}

void SeriesArchive::Record(const ArchiveRecord &r) {
  if (!db_->InTransaction()) {
    db_->Exec("BEGIN IMMEDIATE");
    batched_ = 0;
    batchStart_ = std::chrono::steady_clock::now();
  }
  upsert_->Bind(1, r.series).Bind(2, r.address).Bind(3, r.value1).Bind(4, r.value2);
  upsert_->Bind(5, r.fileName).Bind(6, r.size).Bind(7, r.sha256).Bind(8, r.etag);
  upsert_->Bind(9, r.lastModified).Bind(10, r.statusLine);
  upsert_->Bind(11, std::string(OutcomeName(r.outcome))).Bind(12, r.errorText).Bind(13, r.time);
  try {
    upsert_->Run();
  } catch (...) {
    upsert_->Reset();
    throw;
  }
  ++batched_;
  CommitIfDue();
}

void SeriesArchive::CommitIfDue() {
  const auto age = std::chrono::steady_clock::now() - batchStart_;
  if (batched_ >= kBatchRecords || age >= std::chrono::milliseconds(kBatchMilliseconds)) Flush();
}

void SeriesArchive::Flush() {
  if (db_ && db_->InTransaction()) db_->Exec("COMMIT");
  batched_ = 0;
}

std::vector<ArchiveRecord> SeriesArchive::Items(const std::string &series) {
  SqliteStatement statement(*db_, std::string("SELECT ") + kColumns +
                                      " FROM items WHERE series = ?1 ORDER BY value1, value2");
  statement.Bind(1, series);
  std::vector<ArchiveRecord> records;
  while (statement.Step()) records.push_back(ReadRecord(statement));
  return records;
}

std::unordered_map<std::string, ArchiveBrief> SeriesArchive::Briefs(const std::string &series) {
  SqliteStatement statement(
      *db_, "SELECT address, outcome, size, file_name FROM items WHERE series = ?1");
  statement.Bind(1, series);
  std::unordered_map<std::string, ArchiveBrief> briefs;
  while (statement.Step()) {
    ArchiveBrief &brief = briefs[statement.Text(0)];
    brief.outcome = OutcomeFromName(statement.Text(1)).value_or(ArchiveOutcome::Failed);
    brief.size = statement.Int(2);
    brief.fileName = statement.Text(3);
  }
  return briefs;
}

void SeriesArchive::AddPlaceholder(const std::string &series, const std::string &sha256) {
  SqliteStatement statement(*db_,
                            "INSERT OR IGNORE INTO placeholders (series, sha256) VALUES (?1, ?2)");
  statement.Bind(1, series).Bind(2, sha256);
  statement.Run();
  CommitIfDue();
}

bool SeriesArchive::IsPlaceholder(const std::string &series, const std::string &sha256) {
  SqliteStatement statement(*db_,
                            "SELECT 1 FROM placeholders WHERE series = ?1 AND sha256 = ?2");
  statement.Bind(1, series).Bind(2, sha256);
  return statement.Step();
}

std::unordered_set<std::string> SeriesArchive::Placeholders(const std::string &series) {
  SqliteStatement statement(*db_, "SELECT sha256 FROM placeholders WHERE series = ?1");
  statement.Bind(1, series);
  std::unordered_set<std::string> digests;
  while (statement.Step()) digests.insert(statement.Text(0));
  return digests;
}

std::optional<PartialRecord> SeriesArchive::FindPartial(const std::string &partialFile) {
  SqliteStatement &statement = *findPartial_;
  statement.Bind(1, partialFile);
  struct Reset {
    SqliteStatement &statement;
    ~Reset() { statement.Reset(); }
  } reset{statement};
  if (!statement.Step()) return std::nullopt;
  PartialRecord record;
  record.partialFile = partialFile;
  record.fileName = statement.Text(0);
  record.series = statement.Text(1);
  record.address = statement.Text(2);
  record.size = statement.Int(3);
  record.total = statement.Int(4);
  record.etag = statement.Text(5);
  record.lastModified = statement.Text(6);
  record.time = statement.Int(7);
  return record;
}

void SeriesArchive::RecordPartial(const PartialRecord &r) {
  SqliteStatement &statement = *upsertPartial_;
  statement.Bind(1, r.partialFile).Bind(2, r.fileName).Bind(3, r.series).Bind(4, r.address);
  statement.Bind(5, r.size).Bind(6, r.total).Bind(7, r.etag).Bind(8, r.lastModified);
  statement.Bind(9, r.time);
  try {
    statement.Run();
  } catch (...) {
    statement.Reset();
    throw;
  }
  Flush();
}

void SeriesArchive::ForgetPartial(const std::string &partialFile) {
  forgetPartial_->Bind(1, partialFile);
  try {
    forgetPartial_->Run();
  } catch (...) {
    forgetPartial_->Reset();
    throw;
  }
  CommitIfDue();
}

std::unordered_set<std::string> SeriesArchive::PartialFiles() {
  SqliteStatement statement(*db_, "SELECT partial_file FROM partials");
  std::unordered_set<std::string> names;
  while (statement.Step()) names.insert(statement.Text(0));
  return names;
}

std::string DefaultArchiveFile() {
  const char *data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  if (data != nullptr && data[0] == '/') {
    folder = data;
  } else {
    const char *home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/kestrawl/archive.sqlite";
}

} // namespace kestrawl
