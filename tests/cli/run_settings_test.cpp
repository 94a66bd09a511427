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
  stored.delay = WaitRange::Exactly(250);
  stored.retryBusy = true;
  stored.rejectPages = true;
  stored.autoAbortQuiet = false;
  return stored;
}

TEST(ResolveRunSettings, DesignValuesOfTheWindowWhereNothingIsGiven) {
  const RunSettings settings = Resolve({"--to", "9", "http://h/%s"});
  EXPECT_FALSE(settings.listMode);
  EXPECT_EQ(settings.webSite, "http://h/%s");
  // A series counts from 1, as curl's [1-9] does.
  EXPECT_EQ(settings.start1, 1);
  EXPECT_EQ(settings.finish1, 9);
  EXPECT_EQ(settings.digits1, 1);
  EXPECT_EQ(settings.start2, 1);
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
  EXPECT_EQ(settings.delay, WaitRange::Exactly(0));
}

TEST(ResolveRunSettings, ParallelTakesItsMostUnlessConnectionsGiveTheNumber) {
  EXPECT_EQ(Resolve({"--to", "9", "http://h/%s"}).connections, 1);
  EXPECT_EQ(Resolve({"-Z", "--to", "9", "http://h/%s"}).connections, 16);
  EXPECT_EQ(Resolve({"--parallel", "--parallel-max", "3", "--to", "9", "http://h/%s"}).connections,
            3);
  EXPECT_EQ(Resolve({"--parallel-max", "3", "--to", "9", "http://h/%s"}).connections, 1);
  EXPECT_EQ(Resolve({"-Z", "--connections", "2", "--to", "9", "http://h/%s"}).connections, 2);
}

TEST(ResolveRunSettings, StopAfterIsAbortAfterTickedWithoutAsking) {
  const RunSettings settings = Resolve({"--stop-after", "2", "--to", "9", "http://h/%s"});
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
  EXPECT_EQ(settings.delay, WaitRange::Exactly(250));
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
  EXPECT_EQ(settings.delay, WaitRange::Exactly(0));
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
  EXPECT_EQ(Resolve({"--prefix", "", "--to", "9", "http://h/%s"}).filePrefix, "");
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
  const UsageError two =
      ResolveError({"--from2", "1", "--to2", "0", "--to", "3", "http://h/%s/%s"});
  EXPECT_EQ(two.option, "--to2");
  EXPECT_EQ(two.problem, "0 is below --from2 1");
  // A sequence not in use may have any range, as in the window.
  EXPECT_EQ(Resolve({"--from2", "1", "--to2", "0", "--to", "3", "http://h/%s"}).finish2, 0);
  // The store's values are checked the same way.
  StoredRunSettings stored = AStore();
  stored.finish1 = 1;
  EXPECT_EQ(ResolveError({"--from-settings"}, stored).option, "--to");
}

struct SeriesCase {
  std::vector<std::string> arguments;
  int32_t start1, finish1, digits1, start2, finish2, digits2;
};

void PrintTo(const SeriesCase &c, std::ostream *os) {
  for (const std::string &argument : c.arguments) *os << "'" << argument << "' ";
}

class SeriesDefaultsCase : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesDefaultsCase, CountFromOneWithTheDigitsOfLeadingZeros) {
  const SeriesCase &c = GetParam();
  const RunSettings settings = Resolve(c.arguments);
  EXPECT_EQ(settings.start1, c.start1);
  EXPECT_EQ(settings.finish1, c.finish1);
  EXPECT_EQ(settings.digits1, c.digits1);
  EXPECT_EQ(settings.start2, c.start2);
  EXPECT_EQ(settings.finish2, c.finish2);
  EXPECT_EQ(settings.digits2, c.digits2);
}

INSTANTIATE_TEST_SUITE_P(
    Series, SeriesDefaultsCase,
    ::testing::Values(
        SeriesCase{{"--to", "120", "h/%s"}, 1, 120, 1, 1, 1000, 1},
        SeriesCase{{"--from", "001", "--to", "120", "h/%s"}, 1, 120, 3, 1, 1000, 1},
        SeriesCase{{"--to", "0120", "h/%s"}, 1, 120, 4, 1, 1000, 1},
        // The wider of the two writings counts.
        SeriesCase{{"--from", "00001", "--to", "0120", "h/%s"}, 1, 120, 5, 1, 1000, 1},
        // --digits wins, wherever it stands.
        SeriesCase{{"--digits", "2", "--from", "001", "--to", "9", "h/%s"}, 1, 9, 2, 1, 1000, 1},
        // Written without zeros, or as 0 alone, or in hexadecimal: no digits.
        SeriesCase{{"--from", "0", "--to", "0x10", "h/%s"}, 0, 16, 1, 1, 1000, 1},
        SeriesCase{{"--to", "3", "--from2", "01", "--to2", "12", "h/%s/%s"}, 1, 3, 1, 1, 12, 2}));

struct MissingCase {
  std::vector<std::string> arguments;
  std::string option;
  std::string problem;
};

void PrintTo(const MissingCase &c, std::ostream *os) {
  for (const std::string &argument : c.arguments) *os << "'" << argument << "' ";
}

class SeriesNeedsItsLastValueCase : public ::testing::TestWithParam<MissingCase> {};

TEST_P(SeriesNeedsItsLastValueCase, OrTheCommandLineIsRefused) {
  const UsageError error = ResolveError(GetParam().arguments);
  EXPECT_EQ(error.option, GetParam().option);
  EXPECT_EQ(error.problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Missing, SeriesNeedsItsLastValueCase,
    ::testing::Values(
        MissingCase{{"h/%s"}, "--to", "a series needs its last value (--from defaults to 1)"},
        MissingCase{{"--from", "5", "h/{~1}"},
                    "--to",
                    "a series needs its last value (--from defaults to 1)"},
        MissingCase{{"--to", "5", "h/%s/%s"},
                    "--to2",
                    "the second sequence needs its own last value (--from2 defaults to 1)"},
        MissingCase{{"--to", "5", "h/%s{~2}"},
                    "--to2",
                    "the second sequence needs its own last value (--from2 defaults to 1)"},
        MissingCase{{"--to", "5", "h/%s", "h/2"},
                    "",
                    "one TEMPLATE only, or addresses without %s; 'h/2' follows 'h/%s'"}));

TEST(ResolveRunSettings, AddressesWithoutASequenceAreAList) {
  const RunSettings one = Resolve({"http://h/a%20b.jpg"});
  EXPECT_TRUE(one.listMode);
  EXPECT_EQ(one.addresses, (std::vector<std::string>{"http://h/a%20b.jpg"}));
  const RunSettings two = Resolve({"http://h/1", "http://h/2"});
  EXPECT_TRUE(two.listMode);
  EXPECT_EQ(two.addresses, (std::vector<std::string>{"http://h/1", "http://h/2"}));
  // The window's settings give the last values of their series.
  EXPECT_EQ(Resolve({"--from-settings"}, AStore()).finish2, 2);
  EXPECT_TRUE(Resolve({"--from-settings", "http://h/1"}, AStore()).listMode);
}

TEST(ResolveRunSettings, TheProgramNamesItselfUnlessAUserAgentIsGiven) {
  EXPECT_TRUE(CommandLineUserAgent().starts_with("kestrawl-cli/")) << CommandLineUserAgent();
  EXPECT_EQ(Resolve({"http://h/1"}).requestHeaders.userAgent, CommandLineUserAgent());
  EXPECT_EQ(Resolve({"-A", "Mine/2", "http://h/1"}).requestHeaders.userAgent, "Mine/2");
  EXPECT_EQ(Resolve({"-A", "", "http://h/1"}).requestHeaders.userAgent, "");
  // The window's settings: their design value is no choice of the user's.
  StoredRunSettings stored = AStore();
  EXPECT_EQ(Resolve({"--from-settings"}, stored).requestHeaders.userAgent, CommandLineUserAgent());
  stored.requestHeaders.userAgent = "Kept/1";
  EXPECT_EQ(Resolve({"--from-settings"}, stored).requestHeaders.userAgent, "Kept/1");
  EXPECT_EQ(Resolve({"--from-settings", "-A", "Line/3"}, stored).requestHeaders.userAgent,
            "Line/3");
}

TEST(CommandLineListLine, LeavesCommentsBlankAndCutsFragments) {
  EXPECT_EQ(CommandLineListLine("http://h/a.jpg"), "http://h/a.jpg");
  EXPECT_EQ(CommandLineListLine("# a comment http://h/a.jpg"), "");
  EXPECT_EQ(CommandLineListLine(" \t# after blanks"), "");
  EXPECT_EQ(CommandLineListLine("http://h/a.jpg#part"), "http://h/a.jpg");
  EXPECT_EQ(CommandLineListLine("http://h/dir/#top\r"), "http://h/dir/");
  EXPECT_EQ(CommandLineListLine(""), "");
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
