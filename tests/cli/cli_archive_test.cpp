// kestrawl-cli with the series archive: a series that grows between two runs of --only-new,
// --check-changes against a server that answers 304, --no-archive, --archive FILE, and
// --report in text and JSON, all against the local server with a real database in a
// temporary folder.

#include "archive/series_archive.hpp"
#include "cli/cli_options.hpp"
#include "cli/cli_process.hpp"
#include "cli/run_settings.hpp"
#include "fixtures/series_server.hpp"
#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh SeriesServer and two TempDirs. dest holds the downloads and is the
// working folder; data holds the archive file, which is used only when a test passes --archive.
class CliArchiveTest : public ::testing::Test {
protected:
  CliResult Run(std::vector<std::string> options) const {
    // Every run covers values 1 to 8 of the server's template, with prefix s_ and --concise, into
    // dest. The test's own options come first.
    options.insert(options.end(), {"--dir", dest.folder(), "--prefix", "s_", "--from", "1",
                                   "--to", "8", "--concise", series.Template()});
    return RunCli(CliLaunch(options).In(dest.folder()));
  }
  // Returns only the values the server was asked for since the last call and moves seen to the
  // end, so each phase of a test checks its own requests.
  std::vector<int> RequestedSince(size_t &seen) const {
    const std::vector<int> all = series.Requested();
    // The cast to long gives the iterator offset a signed type.
    std::vector<int> recent(all.begin() + static_cast<long>(seen), all.end());
    seen = all.size();
    return recent;
  }

  SeriesServer series;
  TempDir dest;
  TempDir data;
  std::string archive = data.folder() + "runs.sqlite";
};

TEST_F(CliArchiveTest, OnlyNewFetchesWhatASeriesGainedAndReportShowsTheHoles) {
  // Items 1, 2, 3 and 5 exist and 6 answers 503, so the first run fails with exit 1 after
  // requesting all eight.
  series.SetPresent({1, 2, 3, 5});
  series.SetFailing(6, 503);
  size_t seen = 0;
  CliResult first = Run({"--archive", archive});
  EXPECT_EQ(first.exitCode, 1) << first.err;
  EXPECT_EQ(RequestedSince(seen), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

  CliResult report = Run({"--archive", archive, "--report"});
  EXPECT_EQ(report.exitCode, 0) << report.err;
  // The report tallies the eight items: 4 saved, 3 missing and 1 failed with its status line.
  // Consecutive missing values are merged into a range, such as 7-8.
  EXPECT_EQ(report.out,
            "series: " + series.Template() +
                "\n"
                "items: 8; saved: 4, unchanged: 0, skipped: 0, missing: 3, placeholder: 0, "
                "failed: 1\n"
                "missing: 4, 7-8; failed: 6 (HTTP/1.1 503 Service Unavailable)\n");
  EXPECT_TRUE(RequestedSince(seen).empty()) << "a report downloads nothing";
  CliResult json = Run({"--archive", archive, "--report=json"});
  EXPECT_NE(json.out.find("\"missing\": [\"4\", \"7-8\"], \"failed\": [{\"values\": \"6\", "
                          "\"error\": \"HTTP/1.1 503 Service Unavailable\"}]"),
            std::string::npos)
      << json.out;

  // The series grows; the failing item comes back.
  series.PresentUpTo(7);
  // After this call item 6 is served, as the content check below shows.
  series.SetFailing(6, 0);
  CliResult second = Run({"--archive", archive, "--only-new"});
  EXPECT_EQ(second.exitCode, 1) << second.err; // 8 is still missing
  // --only-new asks only for what is not yet saved: 4 and 8 were missing, 6 had failed, and 7 is
  // now present. The saved items 1, 2, 3 and 5 are printed as skip.
  EXPECT_EQ(RequestedSince(seen), (std::vector<int>{4, 6, 7, 8}));
  EXPECT_NE(second.out.find("skip: " + series.Address(1)), std::string::npos) << second.out;
  for (int n : {1, 2, 3, 4, 5, 6, 7}) {
    EXPECT_EQ(ReadWholeFile(dest.folder() + "s_" + std::to_string(n)), series.CurrentContent(n));
  }
  // Only 8 remains missing, and the failure list is empty.
  EXPECT_NE(Run({"--archive", archive, "--report"}).out.find("missing: 8; failed: none"),
            std::string::npos);
}

TEST_F(CliArchiveTest, CheckChangesAsksWithTheRecordedValidators) {
  series.PresentUpTo(8);
  ASSERT_EQ(Run({"--archive", archive}).exitCode, 0);
  // Only item 2 changes after the full first run.
  series.Change(2);
  series.ClearRequested();
  CliResult again = Run({"--archive", archive, "--check-changes"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // The stored validators make seven items answer 304 and print same:, while item 2 is fetched
  // again and printed ok:.
  EXPECT_EQ(series.NotModifiedCount(), 7);
  EXPECT_NE(again.out.find("same: " + series.Address(1)), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("ok: " + series.Address(2)), std::string::npos) << again.out;
  EXPECT_EQ(ReadWholeFile(dest.folder() + "s_2"), series.CurrentContent(2));
}

// The user's own archive is in the data folder; --no-archive leaves it alone.
TEST_F(CliArchiveTest, TheUsersArchiveAndNoArchive) {
  series.PresentUpTo(8);
  // Relies on XDG_DATA_HOME being set in the test environment; the user's default archive lives
  // below it.
  const std::string own = std::string(std::getenv("XDG_DATA_HOME")) + "/kestrawl/archive.sqlite";
  const size_t before = fs::exists(own) ? SeriesArchive(own).Items(series.Template()).size() : 0;
  EXPECT_EQ(before, 0u);
  ASSERT_EQ(Run({"--no-archive"}).exitCode, 0);
  // --no-archive adds nothing there. A run without archive options writes all eight items to the
  // default file and never creates the fixture's runs.sqlite.
  EXPECT_EQ(fs::exists(own) ? SeriesArchive(own).Items(series.Template()).size() : 0, 0u);
  ASSERT_EQ(Run({}).exitCode, 0);
  EXPECT_EQ(SeriesArchive(own).Items(series.Template()).size(), 8u);
  EXPECT_FALSE(fs::exists(archive));
}

TEST_F(CliArchiveTest, ReportTakesJsonOrNothing) {
  CliResult wrong = Run({"--report=xml"});
  // An unknown --report value is a usage error with exit 2 and the usual help hint.
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.err, "kestrawl-cli: --report: takes json or nothing: 'xml'\n"
                       "Try 'kestrawl-cli --help'.\n");
  // A report on an archive file that does not exist prints zero items and creates nothing.
  CliResult empty = Run({"--archive", archive, "--report"});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_NE(empty.out.find("items: 0;"), std::string::npos);
  EXPECT_FALSE(fs::exists(archive)) << "a report makes no archive";
}

// The options reach the run's settings; --report takes its value only after "=", and a
// relative archive file is taken from the current folder.
TEST(CliArchiveOptions, ReachTheRunSettings) {
  const cli::ParsedCommandLine parsed = cli::ParseCommandLine(
      {"--archive", "runs/a.sqlite", "--only-new", "--check-changes", "--report", "--to", "5",
       "t%s"});
  ASSERT_FALSE(parsed.error) << parsed.error->problem;
  EXPECT_EQ(parsed.line.report, cli::CommandLine::Report::Text);
  const auto resolved = cli::ResolveRunSettings(parsed.line, std::nullopt, "/home/u");
  const MoreOptions &more = std::get<cli::RunSettings>(resolved).moreOptions;
  // A relative --archive is joined to the current folder passed in, /home/u here.
  EXPECT_EQ(more.archiveFile, "/home/u/runs/a.sqlite");
  EXPECT_TRUE(more.archive);
  EXPECT_TRUE(more.onlyNew);
  EXPECT_TRUE(more.checkChanges);

  const cli::ParsedCommandLine none = cli::ParseCommandLine({"--no-archive", "--report=json", "--to", "5", "t%s"});
  ASSERT_FALSE(none.error);
  EXPECT_EQ(none.line.report, cli::CommandLine::Report::Json);
  const auto resolvedNone = cli::ResolveRunSettings(none.line, std::nullopt, "/");
  const MoreOptions &off = std::get<cli::RunSettings>(resolvedNone).moreOptions;
  EXPECT_FALSE(off.archive);
  EXPECT_FALSE(off.onlyNew);
  EXPECT_FALSE(off.checkChanges);
  // --no-archive turns all three switches off and leaves archiveFile empty.
  EXPECT_TRUE(off.archiveFile.empty());

  const cli::ParsedCommandLine spaced = cli::ParseCommandLine({"--report", "json", "t%s"});
  // With a space, --report is taken alone as Text, and json becomes the first address.
  EXPECT_EQ(spaced.line.report, cli::CommandLine::Report::Text);
  ASSERT_FALSE(spaced.line.addresses.empty());
  EXPECT_EQ(spaced.line.addresses.front(), "json") << "json is no value of --report";
}

} // namespace
} // namespace kestrawl::test
