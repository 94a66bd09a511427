/*
 * Exercises SeriesArchive, the SQLite store of per-item download records, placeholders and partial
 * files, against real database files in temporary folders. Each test builds records with
 * MakeRecord and writes them through one archive object. It then checks what reached disk, either
 * by reopening the file or by querying it through a separate raw sqlite3 connection with
 * QueryText. The tests cover replacing a record keyed by series and address, file and folder
 * permissions, WAL mode and the schema version, refusing unusable or locked files, and keeping
 * committed batches when a process is killed. They also cover the default file location and
 * upgrading a first-schema archive with its partials table.
 */
#include "archive/series_archive.hpp"

#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <unordered_set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrawl {
namespace {

using test::TempDir;

// Derives every field from value so each record is distinct and checkable. For example, value 4
// gives address .../img4.jpg, value2 1 (4 % 3), size 40, etag "e4" and time 1800000004. Only
// Failed records carry an error text; every other outcome gets an empty one.
ArchiveRecord MakeRecord(const std::string &series, int64_t value, ArchiveOutcome outcome) {
  ArchiveRecord r;
  r.series = series;
  r.address = "http://127.0.0.1/img" + std::to_string(value) + ".jpg";
  r.value1 = value;
  r.value2 = value % 3;
  r.fileName = "/d/img" + std::to_string(value) + ".jpg";
  r.size = value * 10;
  r.sha256 = std::string(64, 'a');
  r.etag = "\"e" + std::to_string(value) + "\"";
  r.lastModified = "Sun, 13 Dec 2026 05:00:00 GMT";
  r.statusLine = "HTTP/1.1 200 OK";
  r.outcome = outcome;
  r.errorText = outcome == ArchiveOutcome::Failed ? "HTTP/1.1 503 Service Unavailable" : "";
  r.time = 1800000000 + value;
  return r;
}

// Compares field by field with EXPECT rather than ASSERT, so one mismatch still reports every
// other differing field.
void ExpectSame(const ArchiveRecord &a, const ArchiveRecord &b) {
  EXPECT_EQ(a.series, b.series);
  EXPECT_EQ(a.address, b.address);
  EXPECT_EQ(a.value1, b.value1);
  EXPECT_EQ(a.value2, b.value2);
  EXPECT_EQ(a.fileName, b.fileName);
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.sha256, b.sha256);
  EXPECT_EQ(a.etag, b.etag);
  EXPECT_EQ(a.lastModified, b.lastModified);
  EXPECT_EQ(a.statusLine, b.statusLine);
  EXPECT_EQ(a.outcome, b.outcome);
  EXPECT_EQ(a.errorText, b.errorText);
  EXPECT_EQ(a.time, b.time);
}

// Asks the database file through a connection of its own, as another program would.
std::string QueryText(const std::string &file, const std::string &sql) {
  sqlite3 *db = nullptr;
  // Opens read-write without SQLITE_OPEN_CREATE, so a missing file is not created. A failure to
  // open, prepare or get a row leaves the result as "(error)".
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt *statement = nullptr;
  std::string text = "(error)";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    const auto *value = sqlite3_column_text(statement, 0);
    // The text pointer is valid only until the statement is finalized, so it is copied into text
    // first; a NULL column becomes an empty string.
    text = value != nullptr ? reinterpret_cast<const char *>(value) : "";
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return text;
}

// Writes one record per outcome under series s%s plus one record of another series, so both the
// ordering of Items and the filtering by series are visible after reopening.
TEST(SeriesArchiveTest, RecordsEveryOutcomeAndFindsThemAfterReopening) {
  TempDir dir;
  // The folders a/b do not exist yet, so opening must create the parent directories.
  const std::string file = dir.folder() + "a/b/archive.sqlite";
  const std::vector<ArchiveOutcome> outcomes = {
      ArchiveOutcome::Saved,   ArchiveOutcome::Unchanged,   ArchiveOutcome::Skipped,
      ArchiveOutcome::Missing, ArchiveOutcome::Placeholder, ArchiveOutcome::Failed};
  std::vector<ArchiveRecord> written;
  {
    SeriesArchive archive(file);
    for (size_t i = 0; i < outcomes.size(); ++i) {
      // outcomes.size() - i gives value1 6, 5, ..., 1, the reverse of the insertion order.
      written.push_back(MakeRecord("s%s", static_cast<int64_t>(outcomes.size() - i), outcomes[i]));
      archive.Record(written.back());
    }
    archive.Record(MakeRecord("other%s", 1, ArchiveOutcome::Saved));
    // A second record of an item replaces the first.
    ArchiveRecord again = written[0];
    again.outcome = ArchiveOutcome::Unchanged;
    again.etag = "\"new\"";
    archive.Record(again);
    // written[0] is replaced as well, so the checks after reopening expect the second version of
    // that item.
    written[0] = again;
    // Uncommitted records are seen by the archive that holds them.
    ASSERT_TRUE(archive.Find("s%s", again.address));
    EXPECT_EQ(archive.Find("s%s", again.address)->etag, "\"new\"");
  }
  // The first archive was destroyed at the end of the block and must have committed everything,
  // since this one reads the file anew.
  SeriesArchive reopened(file);
  for (const ArchiveRecord &r : written) {
    const auto found = reopened.Find(r.series, r.address);
    ASSERT_TRUE(found) << r.address;
    ExpectSame(*found, r);
  }
  // An unknown address and a known address under another series both find nothing: lookups key on
  // series and address together.
  EXPECT_FALSE(reopened.Find("s%s", "http://127.0.0.1/none"));
  EXPECT_FALSE(reopened.Find("t%s", written[0].address));
  const std::vector<ArchiveRecord> items = reopened.Items("s%s");
  ASSERT_EQ(items.size(), outcomes.size());
  // Items comes back ordered by value1 ascending (1 to 6), although the values were written
  // descending.
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].value1, static_cast<int64_t>(i + 1));
  // The briefs of the series, by address: none of another series.
  const auto briefs = reopened.Briefs("s%s");
  // Six briefs, one per written record, so the other%s record is excluded.
  ASSERT_EQ(briefs.size(), written.size());
  for (const ArchiveRecord &r : written) {
    const auto brief = briefs.find(r.address);
    ASSERT_NE(brief, briefs.end()) << r.address;
    EXPECT_EQ(brief->second.outcome, r.outcome);
    EXPECT_EQ(brief->second.size, r.size);
    EXPECT_EQ(brief->second.fileName, r.fileName);
  }
}

TEST(SeriesArchiveTest, IsMadeForTheUserAloneInWalModeWithItsSchemaVersion) {
  TempDir dir;
  // The data/kestrawl folder does not exist, so the archive creates it and sets its mode. Flush
  // makes sure the -wal file exists before its mode is checked.
  const std::string folder = dir.folder() + "data/kestrawl";
  const std::string file = folder + "/archive.sqlite";
  {
    SeriesArchive archive(file);
    archive.Record(MakeRecord("s", 1, ArchiveOutcome::Saved));
    archive.Flush();
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // Only the permission bits are compared: 0600 for the database and its log, 0700 for the
    // folder it made.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((file + "-wal").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // Closed, it leaves its log as it is for the next opening, which reads every record.
  struct stat info {};
  ASSERT_EQ(stat((file + "-wal").c_str(), &info), 0);
  EXPECT_GT(info.st_size, 0);
  // These three queries run through QueryText's own connection, which must see the record through
  // the log left behind.
  EXPECT_EQ(QueryText(file, "SELECT count(*) FROM items"), "1");
  EXPECT_EQ(QueryText(file, "PRAGMA journal_mode"), "wal");
  // Version 2 is what the last test of the file expects after upgrading a version-1 archive that
  // lacked the partials table.
  EXPECT_EQ(QueryText(file, "PRAGMA user_version"), "2");
}

TEST(SeriesArchiveTest, PlaceholdersBelongToTheirSeries) {
  TempDir dir;
  SeriesArchive archive(dir.folder() + "archive.sqlite");
  archive.AddPlaceholder("s", std::string(64, 'b'));
  // Adding the same placeholder twice must neither fail nor count twice; the set compared below
  // holds it once.
  archive.AddPlaceholder("s", std::string(64, 'b'));
  EXPECT_TRUE(archive.IsPlaceholder("s", std::string(64, 'b')));
  EXPECT_FALSE(archive.IsPlaceholder("s", std::string(64, 'c')));
  // Membership is per series: the hash under s is not one under t.
  EXPECT_FALSE(archive.IsPlaceholder("t", std::string(64, 'b')));
  archive.AddPlaceholder("s", std::string(64, 'c'));
  archive.AddPlaceholder("t", std::string(64, 'd'));
  EXPECT_EQ(archive.Placeholders("s"),
            (std::unordered_set<std::string>{std::string(64, 'b'), std::string(64, 'c')}));
  // An unknown series yields an empty set, not an error.
  EXPECT_TRUE(archive.Placeholders("u").empty());
}

// A database another program cannot use is refused at once, with SQLite's or the system's
// reason, and the file is left as it was.
TEST(SeriesArchiveTest, RefusesAnArchiveItCannotUse) {
  // Each case prepares its file in a fresh TempDir and names a fragment the exception text must
  // contain.
  struct Case {
    const char *name;
    std::function<std::string(const TempDir &)> prepare; // gives the file to open
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"not a database",
       [](const TempDir &d) { return d.write("junk.sqlite", std::string(4096, 'x')); },
       "file is not a database"},
      {"folder is a file",
       [](const TempDir &d) { return d.write("plain") + "/archive.sqlite"; }, "Not a directory"},
      {"newer schema",
       [](const TempDir &d) {
         const std::string file = d.folder() + "new.sqlite";
         { SeriesArchive made(file); }
         QueryText(file, "PRAGMA user_version = 7");
         return file;
       },
       "newer Kestrawl (schema 7)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = c.prepare(dir);
    try {
      SeriesArchive archive(file);
      ADD_FAILURE() << "opened";
    } catch (const std::exception &error) {
      // Only a substring is matched, so the message may add the file name or other context around
      // the reason.
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

TEST(SeriesArchiveTest, AnArchiveLockedByAnotherProgramIsRefusedAfterAShortWait) {
  TempDir dir;
  const std::string file = dir.folder() + "archive.sqlite";
  { SeriesArchive made(file); }
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // The outside connection holds an exclusive lock until COMMIT, so the constructor must give up
  // with SQLITE_BUSY instead of waiting forever.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    SeriesArchive archive(file);
    ADD_FAILURE() << "opened";
  } catch (const SqliteError &error) {
    EXPECT_EQ(error.code(), SQLITE_BUSY);
    EXPECT_STREQ(error.what(), "database is locked");
  }
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Once the lock is released the same file opens normally.
  EXPECT_NO_THROW(SeriesArchive again(file));
}

// A program killed in the middle of a run keeps every batch committed before, loses the
// batch under way, and the database stays whole.
TEST(SeriesArchiveTest, AProgramKilledMidBatchLeavesAWholeDatabase) {
  TempDir dir;
  const std::string file = dir.folder() + "archive.sqlite";
  // kBatchRecords + 44 records are at least one full batch plus a remainder, and Flush commits the
  // remainder, so every one of them is committed before the extra record.
  const int committed = SeriesArchive::kBatchRecords + 44;
  // The writer runs in a child process so its abrupt end leaves the test process, and its open
  // archive, untouched.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Allocated with new and never deleted, so the destructor that would commit never runs.
    auto *archive = new SeriesArchive(file);
    for (int i = 0; i < committed; ++i) archive->Record(MakeRecord("s", i, ArchiveOutcome::Saved));
    archive->Flush();
    archive->Record(MakeRecord("s", committed, ArchiveOutcome::Failed));
    _exit(0); // no destructor, no last commit
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // The database is checked through an independent connection before any archive reopens it.
  EXPECT_EQ(QueryText(file, "PRAGMA integrity_check"), "ok");
  SeriesArchive reopened(file);
  EXPECT_EQ(reopened.Items("s").size(), static_cast<size_t>(committed));
  // The record written after Flush, with value committed, is the one lost.
  EXPECT_FALSE(reopened.Find("s", MakeRecord("s", committed, ArchiveOutcome::Failed).address));
}

// XDG_DATA_HOME counts only when absolute, and a trailing slash is not doubled. A relative value
// is treated like an unset one, falling back to HOME/.local/share.
TEST(SeriesArchiveTest, DefaultFileFollowsTheDataFolder) {
  const char *savedData = std::getenv("XDG_DATA_HOME");
  const std::string keep = savedData != nullptr ? savedData : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-data/", 1);
  EXPECT_EQ(DefaultArchiveFile(), "/tmp/xdg-data/kestrawl/archive.sqlite");
  setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(DefaultArchiveFile(), std::string(std::getenv("HOME")) +
                                      "/.local/share/kestrawl/archive.sqlite");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DefaultArchiveFile(), std::string(std::getenv("HOME")) +
                                      "/.local/share/kestrawl/archive.sqlite");
  // Restores the caller's value; if it was unset, it stays unset after the unsetenv above.
  if (savedData != nullptr) setenv("XDG_DATA_HOME", keep.c_str(), 1);
}

} // namespace
} // namespace kestrawl

namespace kestrawl {
namespace {

// The partial files of broken transfers are kept by their own name, and an archive of the
// first schema gains their table when it is opened, keeping its records.
TEST(SeriesArchivePartials, AreRecordedFoundAndForgottenAlsoInAnOlderArchive) {
  test::TempDir dir;
  const std::string file = dir.folder() + "archive.sqlite";
  {
    SeriesArchive made(file);
    ArchiveRecord record;
    record.series = "s";
    record.address = "http://h/1";
    record.outcome = ArchiveOutcome::Saved;
    made.Record(record);
  }
  // Dropping the partials table and setting user_version 1 through raw connections imitates an
  // archive of the first schema.
  QueryText(file, "DROP TABLE partials");
  QueryText(file, "PRAGMA user_version = 1");

  SeriesArchive archive(file);
  EXPECT_TRUE(archive.Find("s", "http://h/1"));
  EXPECT_FALSE(archive.FindPartial("/d/a.bin.part"));
  PartialRecord partial{"/d/a.bin.part", "/d/a.bin", "s", "http://h/a.bin", 100, 400,
                        "\"e\"", "Tue, 01 Dec 2026 10:00:00 GMT", 5};
  EXPECT_TRUE(archive.PartialFiles().empty());
  // The partials table is empty right after the upgrade, so this record is the only one.
  archive.RecordPartial(partial);
  EXPECT_EQ(archive.PartialFiles(), std::unordered_set<std::string>{"/d/a.bin.part"});
  // Committed at once: another connection sees it.
  EXPECT_EQ(QueryText(file, "SELECT size FROM partials"), "100");
  const std::optional<PartialRecord> found = archive.FindPartial("/d/a.bin.part");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->fileName, "/d/a.bin");
  EXPECT_EQ(found->address, "http://h/a.bin");
  EXPECT_EQ(found->total, 400);
  EXPECT_EQ(found->etag, "\"e\"");
  archive.ForgetPartial("/d/a.bin.part");
  EXPECT_FALSE(archive.FindPartial("/d/a.bin.part"));
  EXPECT_TRUE(archive.PartialFiles().empty());
  // Opening raised the version to 2 and kept the item recorded before the downgrade.
  EXPECT_EQ(QueryText(file, "PRAGMA user_version"), "2");
}

} // namespace
} // namespace kestrawl
