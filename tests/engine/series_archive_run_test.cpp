// Runs that use the series archive, on the real transfers against the local server and a real
// SQLite database in a temporary folder: what a run records, Only new on a series that grew
// between two runs, Check for changes against a server that answers 304, and an archive that
// cannot be used.

#include "archive/series_archive.hpp"
#include "engine/curl_transfers.hpp"
#include "engine/run_archive.hpp"
#include "engine/run_control.hpp"
#include "support/sha256.hpp"

#include "fake_run_window.hpp"
#include "fake_transfer_service.hpp"
#include "fixtures/series_server.hpp"
#include "fixtures/temp_dir.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using test::FakeRunWindow;
using test::ReadWholeFile;
using test::SeriesServer;
using test::TempDir;
using Strings = std::vector<std::string>;

class SeriesArchiveRun : public ::testing::TestWithParam<bool> {
protected:
  SeriesArchiveRun() {
    window.templateSettings = {series.Template(), true, false, atNumbers, 1, 1};
    window.nameSettings = {dest.folder(), "s_", atNumbers, 1, 1, true, false};
    window.spins[RunSpin::Seq1Start] = 1;
    window.spins[RunSpin::Seq1Finish] = 6;
    window.useIE = GetParam();
    window.moreOptions.archiveFile = archiveFile;
  }

  void Run(bool testMode = false) {
    window.log.clear();
    RunNumericDownload(window, client, testMode);
  }
  std::string FileOf(int n) const { return dest.folder() + "s_" + std::to_string(n); }
  std::optional<ArchiveRecord> Record(int n) {
    SeriesArchive archive(archiveFile);
    return archive.Find(series.Template(), series.Address(n));
  }
  size_t RecordCount() {
    SeriesArchive archive(archiveFile);
    return archive.Items(series.Template()).size();
  }
  bool LogHas(const std::string &line) const {
    return std::find(window.log.begin(), window.log.end(), line) != window.log.end();
  }

  SeriesServer series;
  TempDir dest;
  TempDir data;
  std::string archiveFile = data.folder() + "archive.sqlite";
  FakeRunWindow window;
  QtEventLoop loop;
  CurlTransferService client{loop, TransferTimeouts{5000, 5000}};
};

// Saved items with their length, digest and validators; a missing and a failed one.
TEST_P(SeriesArchiveRun, RecordsHowEveryItemEnded) {
  series.PresentUpTo(4);
  series.SetFailing(5, 503);
  Run();
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    const auto record = Record(n);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->outcome, ArchiveOutcome::Saved);
    EXPECT_EQ(record->fileName, FileOf(n));
    const std::string content = series.CurrentContent(n);
    EXPECT_EQ(ReadWholeFile(FileOf(n)), content);
    EXPECT_EQ(record->size, static_cast<int64_t>(content.size()));
    EXPECT_EQ(record->sha256, Sha256Hex(content));
    EXPECT_EQ(record->etag, "\"" + std::to_string(n) + "-v0\"");
    EXPECT_EQ(record->lastModified, "Mon, 01 Jun 2026 10:00:00 GMT");
    EXPECT_EQ(record->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(record->value1, n);
    EXPECT_GT(record->time, 1700000000);
  }
  const auto failed = Record(5);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->outcome, ArchiveOutcome::Failed);
  EXPECT_EQ(failed->statusLine, "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(failed->errorText,
            GetParam() ? "Unknown Error" : "HTTP/1.1 503 Service Unavailable");
  const auto missing = Record(6);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->outcome, ArchiveOutcome::Missing);
  EXPECT_EQ(missing->size, -1);
  EXPECT_EQ(RecordCount(), 6u);
}

// Run Test and a run with the archive turned off record nothing, and do not even make the
// database.
TEST_P(SeriesArchiveRun, RunTestAndTheOptionOffRecordNothing) {
  series.PresentUpTo(6);
  Run(true);
  EXPECT_FALSE(fs::exists(archiveFile));
  window.moreOptions.archive = false;
  Run();
  EXPECT_FALSE(fs::exists(archiveFile));
  EXPECT_TRUE(fs::exists(FileOf(6)));
}

// A series that grew between two runs: Only new asks only for the items not saved before, and
// for those whose file has gone or no longer has its recorded size.
TEST_P(SeriesArchiveRun, OnlyNewAsksForWhatTheFirstRunDidNotSave) {
  series.PresentUpTo(3);
  Run();
  EXPECT_EQ(series.Requested(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  series.PresentUpTo(6);
  series.ClearRequested();
  fs::remove(FileOf(2));
  { std::ofstream(FileOf(3), std::ios::app) << "grown"; }
  window.moreOptions.onlyNew = true;
  Run();
  EXPECT_EQ(series.Requested(), (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_TRUE(LogHas("Skipped: " + FileOf(1)));
  EXPECT_FALSE(LogHas("Skipped: " + FileOf(2)));
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(ReadWholeFile(FileOf(n)), series.CurrentContent(n)) << n;
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: 6");
  // A third run asks for nothing at all.
  series.ClearRequested();
  Run();
  EXPECT_TRUE(series.Requested().empty());
  EXPECT_EQ(Record(1)->outcome, ArchiveOutcome::Saved);
}

// Check for changes sends the recorded validators; a 304 leaves the file as it is, is logged
// as unchanged and counts as a success for the last good value; a changed file is fetched.
TEST_P(SeriesArchiveRun, CheckForChangesFetchesOnlyChangedFiles) {
  series.PresentUpTo(4);
  window.spins[RunSpin::Seq1Finish] = 4;
  Run();
  const auto firstWrite = fs::last_write_time(FileOf(1));
  series.Change(3);
  series.ClearRequested();
  window.moreOptions.checkChanges = true;
  Run();
  EXPECT_EQ(series.Requested(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(series.NotModifiedCount(), 3);
  for (const int n : {1, 2, 4}) {
    EXPECT_TRUE(LogHas("Unchanged: " + FileOf(n))) << n;
    EXPECT_EQ(Record(n)->outcome, ArchiveOutcome::Unchanged);
    EXPECT_EQ(Record(n)->size, static_cast<int64_t>(series.CurrentContent(n).size()));
  }
  EXPECT_EQ(fs::last_write_time(FileOf(1)), firstWrite);
  EXPECT_EQ(ReadWholeFile(FileOf(3)), series.CurrentContent(3));
  EXPECT_EQ(Record(3)->outcome, ArchiveOutcome::Saved);
  EXPECT_EQ(Record(3)->etag, "\"3-v1\"");
  EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 1");
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: 4");
  EXPECT_EQ(window.lastErrorCaption, "Last Error: ---");
  // Without the option nothing is conditional.
  series.ClearRequested();
  window.moreOptions.checkChanges = false;
  Run();
  EXPECT_EQ(series.NotModifiedCount(), 0);
  EXPECT_FALSE(series.server.LastRequest().HasHeader("If-None-Match"));
}

// A file gone since it was saved is fetched whole: a 304 would leave nothing.
TEST_P(SeriesArchiveRun, CheckForChangesFetchesAFileThatIsGone) {
  series.PresentUpTo(2);
  window.spins[RunSpin::Seq1Finish] = 2;
  Run();
  fs::remove(FileOf(2));
  window.moreOptions.checkChanges = true;
  series.ClearRequested();
  Run();
  EXPECT_EQ(series.NotModifiedCount(), 1);
  EXPECT_EQ(ReadWholeFile(FileOf(2)), series.CurrentContent(2));
  EXPECT_FALSE(series.server.LastRequest().HasHeader("If-None-Match"));
}

// A body smaller than the smallest file is missing: no file, a placeholder in the archive.
TEST_P(SeriesArchiveRun, ABodyBelowTheSmallestSizeIsMissing) {
  series.PresentUpTo(3);
  window.spins[RunSpin::Seq1Finish] = 3;
  window.moreOptions.minFileSize = 300; // items 1 and 2 are shorter
  Run();
  EXPECT_FALSE(fs::exists(FileOf(1)));
  EXPECT_FALSE(fs::exists(FileOf(2)));
  EXPECT_EQ(ReadWholeFile(FileOf(3)), series.CurrentContent(3));
  EXPECT_EQ(Record(1)->outcome, ArchiveOutcome::Placeholder);
  EXPECT_EQ(Record(1)->size, static_cast<int64_t>(series.CurrentContent(1).size()));
  EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 1");
  EXPECT_TRUE(LogHas("*** ERROR: Placeholder: " +
                     std::to_string(series.CurrentContent(2).size()) +
                     " bytes, below the smallest file of 300***"));
  EXPECT_EQ(test::FolderEntries(dest.path()), (std::vector<std::string>{"s_3"}));
}

// A server that answers a missing picture with a placeholder and status 200: a sample of it
// makes those items missing, in this run and, kept in the archive, in the next one.
TEST_P(SeriesArchiveRun, PlaceholdersServedWith200AreMissing) {
  series.PresentUpTo(3);
  series.ServePlaceholders(true);
  const std::string sample = data.write("sample.jpg", SeriesServer::PlaceholderContent());
  window.moreOptions.placeholderFile = sample;
  Run();
  for (int n = 4; n <= 6; ++n) {
    EXPECT_FALSE(fs::exists(FileOf(n))) << n;
    EXPECT_EQ(Record(n)->outcome, ArchiveOutcome::Placeholder);
    EXPECT_EQ(Record(n)->sha256, Sha256Hex(SeriesServer::PlaceholderContent()));
  }
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: 3");
  window.moreOptions.placeholderFile.clear();
  fs::remove(sample);
  Run();
  EXPECT_FALSE(fs::exists(FileOf(5)));
  EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 3");
  // Without the archive and the sample, the placeholder is kept as a file, as ever.
  window.moreOptions.archive = false;
  Run();
  EXPECT_EQ(ReadWholeFile(FileOf(5)), SeriesServer::PlaceholderContent());
  // The sample alone, without the archive, still tells a placeholder by its bytes.
  fs::remove(FileOf(5));
  window.moreOptions.placeholderFile = data.write("sample.jpg", SeriesServer::PlaceholderContent());
  Run();
  EXPECT_FALSE(fs::exists(FileOf(5)));
  EXPECT_TRUE(fs::exists(FileOf(3)));
}

// Retry failed visits only the items recorded as failed, in plan order; missing ones stay.
TEST_P(SeriesArchiveRun, RetryFailedVisitsOnlyTheFailedItems) {
  series.SetPresent({1, 2, 3, 5, 6});
  series.SetFailing(2, 503);
  series.SetFailing(5, 500);
  Run();
  series.SetFailing(2, 0);
  series.SetFailing(5, 0);
  series.ClearRequested();
  window.moreOptions.retryFailed = true;
  Run();
  EXPECT_EQ(series.Requested(), (std::vector<int>{2, 5}));
  EXPECT_EQ(Record(2)->outcome, ArchiveOutcome::Saved);
  EXPECT_EQ(Record(5)->outcome, ArchiveOutcome::Saved);
  EXPECT_EQ(Record(4)->outcome, ArchiveOutcome::Missing);
  EXPECT_EQ(ReadWholeFile(FileOf(5)), series.CurrentContent(5));
  EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 2");
  series.ClearRequested();
  Run();
  EXPECT_TRUE(series.Requested().empty());
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, SeriesArchiveRun, ::testing::Values(false, true),
                         [](const auto &param) { return param.param ? "System" : "Client"; });

// An archive that cannot be used gives one warning in the log, and the run goes on as if
// the archive were off.
TEST(SeriesArchiveRunWarning, AnUnusableArchiveGivesOneWarningAndTheRunGoesOn) {
  struct Case {
    const char *name;
    std::function<std::string(const TempDir &)> prepare;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"corrupt", [](const TempDir &d) { return d.write("a.sqlite", std::string(8192, '#')); },
       "file is not a database"},
      {"folder is a file", [](const TempDir &d) { return d.write("f") + "/a.sqlite"; },
       "Not a directory"},
      {"locked", [](const TempDir &d) { return d.folder() + "locked.sqlite"; },
       "database is locked"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SeriesServer series;
    series.PresentUpTo(3);
    TempDir dest;
    TempDir data;
    const std::string file = c.prepare(data);
    sqlite3 *other = nullptr;
    if (c.reason == "database is locked") {
      { SeriesArchive made(file); }
      sqlite3_open(file.c_str(), &other);
      sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    FakeRunWindow window;
    window.templateSettings = {series.Template(), true, false, atNumbers, 1, 1};
    window.nameSettings = {dest.folder(), "s_", atNumbers, 1, 1, true, false};
    window.spins[RunSpin::Seq1Start] = 1;
    window.spins[RunSpin::Seq1Finish] = 3;
    window.moreOptions.archiveFile = file;
    window.moreOptions.onlyNew = true;
    QtEventLoop loop;
    CurlTransferService client{loop, TransferTimeouts{5000, 5000}};
    RunNumericDownload(window, client, false);
    const auto warnings = std::count_if(window.log.begin(), window.log.end(), [](const auto &l) {
      return l.starts_with("Warning: the archive ");
    });
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(window.log.front().starts_with(ArchiveWarningText(file, ""))) << window.log.front();
    EXPECT_TRUE(window.log.front().ends_with(c.reason)) << window.log.front();
    EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 3");
    for (int n = 1; n <= 3; ++n) {
      EXPECT_EQ(ReadWholeFile(dest.folder() + "s_" + std::to_string(n)),
                series.CurrentContent(n));
    }
    if (other != nullptr) {
      sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(other);
    }
  }
}

// A body is hashed only where its digest is used: by the archive, to compare with a
// placeholder sample, or by a window that asks for the digests of saved files.
TEST(SeriesArchiveRunDigests, TheBodyIsHashedOnlyWhereItsDigestIsUsed) {
  TempDir data;
  const std::string sample = data.write("sample.jpg", "placeholder");
  struct Case {
    const char *name;
    bool archive;
    bool sample;
    bool windowWants;
    bool hashed;
  };
  for (const Case &c : {Case{"archive", true, false, false, true},
                        Case{"sample", false, true, false, true},
                        Case{"window", false, false, true, true},
                        Case{"none", false, false, false, false}}) {
    FakeRunWindow window;
    window.templateSettings = {"http://h/%s", true, false, atNumbers, 1, 1};
    window.nameSettings = {data.folder(), "F_", atNumbers, 1, 1, true, false};
    window.spins[RunSpin::Seq1Start] = 1;
    window.spins[RunSpin::Seq1Finish] = 2;
    window.moreOptions.archive = c.archive;
    window.moreOptions.archiveFile = data.folder() + "archive.sqlite";
    if (c.sample) window.moreOptions.placeholderFile = sample;
    window.wantsDigests = c.windowWants;
    test::FakeTransferService service;
    RunNumericDownload(window, service, false);
    ASSERT_EQ(service.started.size(), 2u) << c.name;
    for (const auto &started : service.started) {
      EXPECT_EQ(started.request.hashBody, c.hashed) << c.name;
    }
  }
}

} // namespace
} // namespace kestrawl
