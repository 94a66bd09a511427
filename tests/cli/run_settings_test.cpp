// A run's settings from the design values, the window's store and the command line, and the
// small pieces of the console: the list's lines and the status line.

#include "cli/list_file.hpp"
#include "cli/run_settings.hpp"
#include "cli/status_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace kestrawl::cli {
namespace {

const std::string kHere = "/home/u/work";

RunSettings Resolve(const std::vector<std::string> &arguments,
                    const std::optional<StoredRunSettings> &stored = std::nullopt) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  EXPECT_FALSE(parsed.error);
  auto resolved = ResolveRunSettings(parsed.line, stored, kHere);
  if (const UsageError *error = std::get_if<UsageError>(&resolved)) {
    ADD_FAILURE() << error->option << ": " << error->problem;
    return {};
  }
  return std::get<RunSettings>(resolved);
}

UsageError ResolveError(const std::vector<std::string> &arguments,
                        const std::optional<StoredRunSettings> &stored = std::nullopt) {
  auto resolved = ResolveRunSettings(ParseCommandLine(arguments).line, stored, kHere);
  if (const UsageError *error = std::get_if<UsageError>(&resolved)) return *error;
  ADD_FAILURE() << "the settings were taken";
  return {};
}

StoredRunSettings AStore() {
  StoredRunSettings stored;
  stored.webSite = "http://stored/%s/%s.jpg";
  stored.start1 = 3;
  stored.finish1 = 9;
  stored.digits1 = 4;
  stored.start2 = -2;
  stored.finish2 = 2;
  stored.digits2 = 2;
  stored.hasPriority2 = false;
  stored.destFolder = "/stored/folder/";
  stored.useIE = true;
  stored.filePrefix = "Stored_";
  stored.alphaType = atUpperAlpha;
  stored.conciseLog = true;
  stored.autoAbort = true;
  stored.abortCount = 30;
  stored.connections = 6;
  stored.skipExisting = true;
  stored.delayMs = 250;
  stored.retryBusy = true;
  stored.rejectPages = true;
  stored.autoAbortQuiet = false;
  return stored;
}

TEST(ResolveRunSettings, DesignValuesOfTheWindowWhereNothingIsGiven) {
  const RunSettings settings = Resolve({"http://h/%s"});
  EXPECT_FALSE(settings.listMode);
  EXPECT_EQ(settings.webSite, "http://h/%s");
  EXPECT_EQ(settings.start1, 0);
  EXPECT_EQ(settings.finish1, 1000);
  EXPECT_EQ(settings.digits1, 1);
  EXPECT_EQ(settings.start2, 0);
  EXPECT_EQ(settings.finish2, 1000);
  EXPECT_EQ(settings.digits2, 1);
  EXPECT_TRUE(settings.seq2HasPriority);
  EXPECT_EQ(settings.alphabet, atNumbers);
  EXPECT_EQ(settings.destFolder, kHere + "/");
  EXPECT_EQ(settings.filePrefix, "File_");
  EXPECT_FALSE(settings.testMode);
  EXPECT_EQ(settings.connections, 1);
  EXPECT_FALSE(settings.skipExisting || settings.retryBusy || settings.rejectPages ||
               settings.useIE || settings.conciseLog || settings.autoAbort ||
               settings.autoAbortQuiet);
  EXPECT_EQ(settings.delayMs, 0);
}

TEST(ResolveRunSettings, StopAfterIsAbortAfterTickedWithoutAsking) {
  const RunSettings settings = Resolve({"--stop-after", "2", "http://h/%s"});
  EXPECT_TRUE(settings.autoAbort);
  EXPECT_EQ(settings.abortCount, 2);
  EXPECT_TRUE(settings.autoAbortQuiet);
}

TEST(ResolveRunSettings, TheStoreGivesEveryValue) {
  const StoredRunSettings stored = AStore();
  const RunSettings settings = Resolve({"--from-settings"}, stored);
  EXPECT_EQ(settings.webSite, stored.webSite);
  EXPECT_EQ(settings.start1, 3);
  EXPECT_EQ(settings.finish1, 9);
  EXPECT_EQ(settings.digits1, 4);
  EXPECT_EQ(settings.start2, -2);
  EXPECT_EQ(settings.finish2, 2);
  EXPECT_EQ(settings.digits2, 2);
  EXPECT_FALSE(settings.seq2HasPriority);
  EXPECT_EQ(settings.alphabet, atUpperAlpha);
  EXPECT_EQ(settings.destFolder, "/stored/folder/");
  EXPECT_EQ(settings.filePrefix, "Stored_");
  EXPECT_TRUE(settings.useIE);
  EXPECT_TRUE(settings.conciseLog);
  EXPECT_TRUE(settings.autoAbort);
  EXPECT_EQ(settings.abortCount, 30);
  EXPECT_FALSE(settings.autoAbortQuiet);
  EXPECT_EQ(settings.connections, 6);
  EXPECT_TRUE(settings.skipExisting);
  EXPECT_EQ(settings.delayMs, 250);
  EXPECT_TRUE(settings.retryBusy);
  EXPECT_TRUE(settings.rejectPages);
}

TEST(ResolveRunSettings, TheCommandLineWinsOverTheStore) {
  const RunSettings settings = Resolve({"--from-settings",
                                        "--from",
                                        "5",
                                        "--to2",
                                        "7",
                                        "--digits",
                                        "2",
                                        "--inner",
                                        "2",
                                        "--alphabet",
                                        "lower",
                                        "--dir",
                                        "here",
                                        "--prefix",
                                        "Line_",
                                        "--connections",
                                        "2",
                                        "--delay",
                                        "0",
                                        "--stop-after",
                                        "3",
                                        "http://line/%s"},
                                       AStore());
  EXPECT_EQ(settings.webSite, "http://line/%s");
  EXPECT_EQ(settings.start1, 5);
  EXPECT_EQ(settings.finish1, 9); // from the store
  EXPECT_EQ(settings.finish2, 7);
  EXPECT_EQ(settings.digits1, 2);
  EXPECT_TRUE(settings.seq2HasPriority);
  EXPECT_EQ(settings.alphabet, atLowerAlpha);
  EXPECT_EQ(settings.destFolder, kHere + "/here/");
  EXPECT_EQ(settings.filePrefix, "Line_");
  EXPECT_EQ(settings.connections, 2);
  EXPECT_EQ(settings.delayMs, 0);
  EXPECT_EQ(settings.abortCount, 3);
  EXPECT_TRUE(settings.autoAbortQuiet);
  EXPECT_TRUE(settings.conciseLog); // from the store: no option says otherwise
}

TEST(ResolveRunSettings, TextsTheStoreLacksKeepTheCommandLinesDefaults) {
  StoredRunSettings stored = AStore();
  stored.destFolder.clear();
  stored.filePrefix.clear();
  const RunSettings settings = Resolve({"--from-settings"}, stored);
  EXPECT_EQ(settings.destFolder, kHere + "/");
  EXPECT_EQ(settings.filePrefix, "File_");
  // An empty prefix given on the line is a prefix of its own.
  EXPECT_EQ(Resolve({"--prefix", "", "http://h/%s"}).filePrefix, "");
}

struct FolderCase {
  std::string given;
  std::string folder;
};

void PrintTo(const FolderCase &c, std::ostream *os) {
  *os << "'" << c.given << "'";
}

class CommandLineFolderCase : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CommandLineFolderCase, IsAbsoluteWithASlashAtItsEnd) {
  EXPECT_EQ(CommandLineFolder(GetParam().given, kHere), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Folders, CommandLineFolderCase,
                         ::testing::Values(FolderCase{"out", "/home/u/work/out/"},
                                           FolderCase{"a/b/", "/home/u/work/a/b/"},
                                           FolderCase{".", "/home/u/work/"},
                                           FolderCase{"../x", "/home/u/x/"},
                                           FolderCase{"/srv/files", "/srv/files/"},
                                           FolderCase{"/", "/"},
                                           // Blanks are part of a name given on the command line.
                                           FolderCase{" x ", "/home/u/work/ x /"}));

TEST(ResolveRunSettings, ASeriesNeedsATemplate) {
  EXPECT_EQ(ResolveError({}).problem, "no TEMPLATE given (or --list FILE)");
  StoredRunSettings stored = AStore();
  stored.webSite.clear();
  EXPECT_EQ(ResolveError({"--from-settings"}, stored).problem,
            "no TEMPLATE given, and none in the settings");
  // A list needs none.
  EXPECT_TRUE(Resolve({"--list", "-"}).listMode);
}

TEST(ResolveRunSettings, ASequenceInUseMustNotEndBelowItsStart) {
  const UsageError one = ResolveError({"--from", "5", "--to", "2", "http://h/%s"});
  EXPECT_EQ(one.option, "--to");
  EXPECT_EQ(one.problem, "2 is below --from 5");
  const UsageError two = ResolveError({"--from2", "1", "--to2", "0", "http://h/%s/%s"});
  EXPECT_EQ(two.option, "--to2");
  EXPECT_EQ(two.problem, "0 is below --from2 1");
  // A sequence not in use may have any range, as in the window.
  EXPECT_EQ(Resolve({"--from2", "1", "--to2", "0", "http://h/%s"}).finish2, 0);
  EXPECT_EQ(Resolve({"--from", "5", "--to", "2", "http://h/plain"}).finish1, 2);
  // The store's values are checked the same way.
  StoredRunSettings stored = AStore();
  stored.finish1 = 1;
  EXPECT_EQ(ResolveError({"--from-settings"}, stored).option, "--to");
}

TEST(SplitListLines, AsTheWindowsListHoldsThem) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitListLines(""), Lines{});
  EXPECT_EQ(SplitListLines("a"), Lines{"a"});
  EXPECT_EQ(SplitListLines("a\n"), Lines{"a"});
  EXPECT_EQ(SplitListLines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(SplitListLines("\n"), Lines{""});
  EXPECT_EQ(SplitListLines("a\r\nb"), (Lines{"a\r", "b"}));
  EXPECT_EQ(SplitListLines(std::string("a\0b\nc", 5)), (Lines{std::string("a\0b", 3), "c"}));
}

TEST(ReadListFile, SaysWhyAFileCannotBeRead) {
  std::string error;
  EXPECT_FALSE(ReadListFile("/nonexistent/kestrawl/urls.txt", error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(ReadListFile("/", error));
  EXPECT_EQ(error, "Is a directory");
}

TEST(StatusText, ShowsTheItemTheShareTheCountsAndTheSpeed) {
  EXPECT_EQ(StatusText({"item 0042/007", 37, 41, 1, 1536}),
            "item 0042/007  37%  files 41  errors 1  1.5 KiB/s");
}

struct RateCase {
  int64_t bytesPerSecond;
  std::string text;
};

class RateTextCase : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateTextCase, InBinaryUnitsWithOneDecimal) {
  EXPECT_EQ(RateText(GetParam().bytesPerSecond), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateTextCase,
                         ::testing::Values(RateCase{0, "0 B/s"}, RateCase{1023, "1023 B/s"},
                                           RateCase{1024, "1.0 KiB/s"},
                                           RateCase{1024 * 1024 - 1, "1024.0 KiB/s"},
                                           RateCase{1024 * 1024, "1.0 MiB/s"},
                                           RateCase{3 * 1024 * 1024 / 2, "1.5 MiB/s"},
                                           RateCase{int64_t{5} << 30, "5.0 GiB/s"},
                                           RateCase{int64_t{5000} << 30, "5000.0 GiB/s"}));

TEST(NestedPercent, CountsAllItemsOfTwoSequences) {
  // 3 outer values of 4 inner ones: 12 items, from 0 to 11.
  EXPECT_EQ(NestedPercent(0, 2, 0, 3), 0);
  EXPECT_EQ(NestedPercent(1, 2, 1, 3), 45); // item 5 of 0..11
  EXPECT_EQ(NestedPercent(2, 2, 3, 3), 100);
  EXPECT_EQ(NestedPercent(0, 0, 0, 0), 0);
  // The whole 32-bit range on both sides neither overflows nor leaves 0 to 100.
  const int64_t whole = int64_t{UINT32_MAX};
  EXPECT_EQ(NestedPercent(whole / 2, whole, 0, whole), 50);
  EXPECT_EQ(NestedPercent(whole, whole, whole, whole), 100);
}

TEST(RateMeter, MeasuresOverTheLastTwoSeconds) {
  RateMeter meter;
  EXPECT_EQ(meter.BytesPerSecond(), 0);
  meter.Sample(0, 0);
  meter.Sample(1000, 10000);
  EXPECT_EQ(meter.BytesPerSecond(), 10000);
  // Nothing more arrives: the speed falls to nothing once the samples of the transfer are
  // older than the window.
  meter.Sample(2000, 10000);
  EXPECT_EQ(meter.BytesPerSecond(), 5000);
  meter.Sample(4500, 10000);
  EXPECT_EQ(meter.BytesPerSecond(), 0);
}

} // namespace
} // namespace kestrawl::cli
