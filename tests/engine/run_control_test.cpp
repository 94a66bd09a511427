/*
 * Drives the numeric and URL-list runs through a FakeRunWindow that carries its own
 * FakeTransferService. The tests check what the user sees: titles, labels, bars, previews and the
 * hourglass, and also the addresses the service is asked for. Each test sets the window as the
 * dialog would, runs, then reads the recorded state. Callbacks such as onProcessMessages and
 * onPauseBeat let a test change settings, press Pause or set Abort during a run. The later tests
 * check that headers and cookies files are checked before anything changes, and that an archive
 * batch is committed before the run waits.
 */
#include "engine/run_control.hpp"

#include "archive/series_archive.hpp"

#include "fake_run_window.hpp"
#include "fake_transfer_service.hpp"
#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

using test::FakeTransferService;
using Strings = std::vector<std::string>;

// The window of a run with the run's transfers.
struct RunWindowAndTransfers : test::FakeRunWindow {
  // The run's transfers, kept in the window so the one-argument wrappers below can pass both.
  FakeTransferService service;
};
using FakeRunWindow = RunWindowAndTransfers;

// Forwards the window and its own service, with testMode unchanged.
void RunNumericDownload(FakeRunWindow &window, bool testMode) {
  kestrawl::RunNumericDownload(window, window.service, testMode);
}

void RunURLListDownload(FakeRunWindow &window, bool testMode) {
  kestrawl::RunURLListDownload(window, window.service, testMode);
}

// A window set for a run over sequence 1 (and sequence 2 with two "%s").
FakeRunWindow NumericWindow(const std::string &webSite, int32_t start1, int32_t finish1,
                            int32_t start2 = 0, int32_t finish2 = 0) {
  FakeRunWindow window;
  // find and rfind differ only when "%s" appears at least twice, which marks the template as using
  // sequence 2. With one "%s" or none, both return the same position or npos.
  const bool two = webSite.find("%s") != webSite.rfind("%s");
  window.templateSettings = {webSite, true, two, atNumbers, 1, 1};
  window.nameSettings = {"/d/", "F_", atNumbers, 1, 1, true, two};
  // The run reads its ranges from these spins. start2 and finish2 default to 0 for one-sequence
  // templates.
  window.spins[RunSpin::Seq1Start] = start1;
  window.spins[RunSpin::Seq1Finish] = finish1;
  window.spins[RunSpin::Seq2Start] = start2;
  window.spins[RunSpin::Seq2Finish] = finish2;
  return window;
}

Strings Addresses(const FakeRunWindow &window) {
  return window.service.Addresses();
}

TEST(RunNumericDownload, TestRunOfOneSequenceShowsDecimalValuesAndTitles) {
  FakeRunWindow window = NumericWindow("http://h/%s.jpg", 1, 3);
  window.templateSettings.alphabet = atLowerAlpha;
  window.nameSettings.alphabet = atLowerAlpha;
  window.spins[RunSpin::Seq1DigitCount] = 2;
  window.templateSettings.digitCount1 = 2;
  window.nameSettings.digitCount1 = 2;
  RunNumericDownload(window, true);

  // Three values give 0%, 50% and 100%, so a numeric range divides the index by count minus one. A
  // test run starts no transfer, yet it saves settings once and shows the hourglass once.
  EXPECT_EQ(window.titles, (Strings{"Kestrawl - 01 / 0% - DL: 1", "Kestrawl - 02 / 50% - DL: 2",
                                    "Kestrawl - 03 / 100% - DL: 3"}));
  // A sequence the template does not use shows "---".
  EXPECT_EQ(window.labels[RunLabel::Seq1Value], "03");
  EXPECT_EQ(window.labels[RunLabel::Seq2Value], "---");
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: 03");
  EXPECT_EQ(window.previewed, (Strings{"/d/F_aa.jpg", "/d/F_ab.jpg", "/d/F_ac.jpg"}))
      << "addresses and names carry the alphabet, the labels the decimal value";
  EXPECT_TRUE(window.service.started.empty());
  EXPECT_EQ(window.settingsSaved, 1);
  EXPECT_FALSE(window.running);
  EXPECT_EQ(window.hourglassesShown, 1);
  EXPECT_EQ(window.hourglassesLive, 0);
  EXPECT_FALSE(window.bar2Visible);
}

TEST(RunNumericDownload, TwoSequencesNestInPriorityOrderAndTitleInnerFirst) {
  FakeRunWindow window = NumericWindow("http://h/%s/%s", 1, 2, 1, 3);
  RunNumericDownload(window, false);
  EXPECT_EQ(Addresses(window), (Strings{"http://h/1/1", "http://h/1/2", "http://h/1/3",
                                        "http://h/2/1", "http://h/2/2", "http://h/2/3"}));
  ASSERT_GE(window.titles.size(), 2u);
  // With sequence 2 inner, the first figure is its share of three values. After the second address
  // it is 1 of 2 steps, 50%, while sequence 1 is still at 0%.
  EXPECT_EQ(window.titles[0], "Kestrawl - 0% / 0% - DL: 1");
  EXPECT_EQ(window.titles[1], "Kestrawl - 50% / 0% - DL: 2");
  EXPECT_EQ(window.titles.back(), "Kestrawl - 100% / 100% - DL: 6");
  EXPECT_EQ(window.labels[RunLabel::Seq2LastGood], "Last: 3");
  EXPECT_TRUE(window.bar2Visible);

  // Sequence 1 holds only 3, so either nesting gives the same two addresses. The ranges start at 3
  // and 5, taken from the spins.
  FakeRunWindow unchecked = NumericWindow("http://h/%s/%s", 3, 3, 5, 6);
  unchecked.chk2HasPriority = false;
  RunNumericDownload(unchecked, false);
  EXPECT_EQ(Addresses(unchecked), (Strings{"http://h/3/5", "http://h/3/6"}));
}

// The title gives the inner sequence (the one that changes fastest) first: sequence 2 with
// "This sequence has priority" ticked, sequence 1 without. Sequence 1 runs 1..2, sequence 2
// 1..3, so the two bars move at different rates.
struct NestedTitleCase {
  bool seq2HasPriority;
  Strings addresses;
  Strings titles;
};

// Names each parameter by its inner sequence, so failures print that instead of the struct's
// bytes.
void PrintTo(const NestedTitleCase &c, std::ostream *os) {
  *os << (c.seq2HasPriority ? "sequence 2 inner" : "sequence 1 inner");
}

class NestedTitle : public ::testing::TestWithParam<NestedTitleCase> {};

TEST_P(NestedTitle, GivesTheInnerSequenceFirst) {
  const NestedTitleCase &c = GetParam();
  FakeRunWindow window = NumericWindow("http://h/%s/%s", 1, 2, 1, 3);
  window.chk2HasPriority = c.seq2HasPriority;
  RunNumericDownload(window, false);
  EXPECT_EQ(Addresses(window), c.addresses);
  EXPECT_EQ(window.titles, c.titles);
}

// In the second case sequence 1, with two values, is inner. Its bar goes 0% to 100% at each step,
// while sequence 2 moves 0%, 50%, 100% once every two items.
INSTANTIATE_TEST_SUITE_P(
    Priority, NestedTitle,
    ::testing::Values(
        NestedTitleCase{true,
                        {"http://h/1/1", "http://h/1/2", "http://h/1/3", "http://h/2/1",
                         "http://h/2/2", "http://h/2/3"},
                        {"Kestrawl - 0% / 0% - DL: 1", "Kestrawl - 50% / 0% - DL: 2",
                         "Kestrawl - 100% / 0% - DL: 3", "Kestrawl - 0% / 100% - DL: 4",
                         "Kestrawl - 50% / 100% - DL: 5", "Kestrawl - 100% / 100% - DL: 6"}},
        NestedTitleCase{false,
                        {"http://h/1/1", "http://h/2/1", "http://h/1/2", "http://h/2/2",
                         "http://h/1/3", "http://h/2/3"},
                        {"Kestrawl - 0% / 0% - DL: 1", "Kestrawl - 100% / 0% - DL: 2",
                         "Kestrawl - 0% / 50% - DL: 3", "Kestrawl - 100% / 50% - DL: 4",
                         "Kestrawl - 0% / 100% - DL: 5", "Kestrawl - 100% / 100% - DL: 6"}}));

TEST(RunNumericDownload, ReadsTheFinishBeforeEveryItemAndTheInnerRangeAtEveryOuterStep) {
  FakeRunWindow one = NumericWindow("http://h/%s", 1, 100);
  // This runs while the first item is handled. Lowering the finish to 2 and changing the template
  // means the second address uses the new host, and the run stops after 2 rather than 100. The run
  // therefore reads both again before each item.
  one.onProcessMessages = [&one] {
    one.spins[RunSpin::Seq1Finish] = 2;
    one.templateSettings.webSite = "http://other/%s";
  };
  RunNumericDownload(one, false);
  EXPECT_EQ(Addresses(one), (Strings{"http://h/1", "http://other/2"}));

  FakeRunWindow two = NumericWindow("http://h/%s/%s", 1, 2, 1, 3);
  // Lowering sequence 2's finish during the first outer value leaves that pass at 1..3, but the
  // next outer value runs only 1..1. The inner range is therefore read once per outer step.
  two.onProcessMessages = [&two] { two.spins[RunSpin::Seq2Finish] = 1; };
  RunNumericDownload(two, false);
  EXPECT_EQ(Addresses(two),
            (Strings{"http://h/1/1", "http://h/1/2", "http://h/1/3", "http://h/2/1"}));
}

TEST(RunNumericDownload, AbortEndsTheRunAfterTheCurrentItemWithoutItsTitle) {
  FakeRunWindow window = NumericWindow("http://h/%s", 1, 10);
  window.onProcessMessages = [&window] {
    // Once two transfers have started, Abort is set. The second item still completes ("Last: 2"),
    // but its title is never added, so only item 1's title remains.
    if (window.service.started.size() == 2) window.fields.FAbortRequested = true;
  };
  RunNumericDownload(window, false);
  EXPECT_EQ(window.service.started.size(), 2u);
  EXPECT_EQ(window.titles, (Strings{"Kestrawl - 1 / 0% - DL: 1"}));
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: 2") << "the item itself completed";
  EXPECT_FALSE(window.running);
}

TEST(RunNumericDownload, ThirdIdenticalFailureAddsTheErrorSuffix) {
  FakeRunWindow window = NumericWindow("http://h/%s", 1, 3);
  window.service.respond = [](const TransferRequest &) {
    return test::Failure("HTTP/1.1 404 Not Found", 404);
  };
  RunNumericDownload(window, false);
  EXPECT_EQ(window.titles, (Strings{"Kestrawl - 1 / 0% - DL: 0", "Kestrawl - 2 / 50% - DL: 0",
                                    "Kestrawl - 3 / 100% - DL: 0- Errors: 3"}));
  // No item succeeded, so the last-good label keeps "---" and nothing is previewed.
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: ---");
  EXPECT_TRUE(window.previewed.empty());
}

TEST(RunNumericDownload, StartChecksRefuseTheRunBeforeAnythingChanges) {
  struct Case {
    const char *name;
    std::string folder;
    bool folderExists;
    std::string webSite;
    const char *message;
  };
  // A folder of blanks only is refused with the same message as a folder that could not be made.
  const Case cases[] = {
      {"empty folder", "  ", true, "http://h/%s", "The destination folder could not be created"},
      {"folder not made", "/d/", false, "http://h/%s",
       "The destination folder could not be created"},
      {"no %s", "/d/", true, "http://h/{~1}",
       "You need to specify a %s in the web site URL where you want the number to appear"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunWindow window = NumericWindow(c.webSite, 1, 3);
    window.nameSettings.destFolder = c.folder;
    window.folderExists = c.folderExists;
    // Set to 7 so the test can see that a refused run leaves it alone. Such a run also saves no
    // settings and shows no hourglass.
    window.fields.FConsecutiveErrors = 7;
    try {
      RunNumericDownload(window, true);
      ADD_FAILURE() << "the run started";
    } catch (const std::runtime_error &error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(window.settingsSaved, 0);
    EXPECT_EQ(window.fields.FConsecutiveErrors, 7);
    EXPECT_EQ(window.hourglassesShown, 0);
  }
}

TEST(RunNumericDownload, FolderIsCheckedWithoutItsSurroundingBlanks) {
  FakeRunWindow window = NumericWindow("http://h/%s", 1, 1);
  window.nameSettings.destFolder = "  /d/x/ \t";
  RunNumericDownload(window, true);
  // The folder asked for is trimmed of spaces and tabs at both ends.
  EXPECT_EQ(window.ensuredFolders, (Strings{"/d/x/"}));
}

TEST(RunNumericDownload, FinishBelowStartOfASequenceInUseEndsTheRunAtTheBars) {
  FakeRunWindow window = NumericWindow("http://h/%s", 5, 2);
  window.log = {"earlier"};
  try {
    RunNumericDownload(window, true);
    ADD_FAILURE() << "the run went on";
  } catch (const std::runtime_error &error) {
    // A finish below the start makes the bar throw this message. By then settings were saved once
    // and the log not yet cleared, yet running is false and no hourglass is left live.
    EXPECT_STREQ(error.what(), "TProgressBar property out of range");
  }
  EXPECT_EQ(window.settingsSaved, 1);
  EXPECT_EQ(window.log.size(), 1u) << "the log is not reset yet";
  EXPECT_FALSE(window.running);
  EXPECT_EQ(window.hourglassesLive, 0);
}

TEST(RunNumericDownload, UnusedSecondSequenceDoesNotBlockTheRun) {
  // Sequence 2's finish of 3 is below its start of 9, but the template has one "%s". The run goes
  // on, and that bar's maximum stays 0.
  FakeRunWindow window = NumericWindow("http://h/%s", 1, 2, 9, 3);
  RunNumericDownload(window, true);
  EXPECT_EQ(window.titles.size(), 2u);
  EXPECT_EQ(window.barMax[RunBar::Seq2], 0);
}

TEST(RunNumericDownload, RangesAtTheEndsOfThe32BitRangeEndAndDoNotOverflow) {
  FakeRunWindow top = NumericWindow("http://h/%s", INT32_MAX - 1, INT32_MAX);
  RunNumericDownload(top, false);
  // The two top values are fetched once each, and then the run ends.
  EXPECT_EQ(Addresses(top), (Strings{"http://h/2147483646", "http://h/2147483647"}));

  // The whole 32-bit range gives a bar maximum of 4294967295, which needs 64 bits. Abort after the
  // third start keeps that item's bar position, 2, but not its title, so the last title is the
  // second value's.
  FakeRunWindow whole = NumericWindow("http://h/%s", INT32_MIN, INT32_MAX);
  whole.onProcessMessages = [&whole] {
    if (whole.service.started.size() == 3) whole.fields.FAbortRequested = true;
  };
  RunNumericDownload(whole, false);
  EXPECT_EQ(whole.barMax[RunBar::Seq1], int64_t{UINT32_MAX});
  EXPECT_EQ(whole.barPosition[RunBar::Seq1], 2);
  EXPECT_EQ(whole.titles.back(), "Kestrawl - -2147483647 / 1% - DL: 2");
}

TEST(RunNumericDownload, EndOfARunAbortedWhilePausedHidesTheBanner) {
  FakeRunWindow window = NumericWindow("http://h/%s", 1, 5);
  // Pause is pressed at every handling of events, and the first pause beat sets Abort. The run
  // ends while holding and must still hide the banner and clear running.
  window.onProcessMessages = [&window] { window.pauseDown = true; };
  window.onPauseBeat = [&window] { window.fields.FAbortRequested = true; };
  RunNumericDownload(window, false);
  EXPECT_EQ(window.service.started.size(), 2u)
      << "a pause pressed between items holds the next one";
  EXPECT_FALSE(window.bannerVisible);
  EXPECT_FALSE(window.running);
}

TEST(RunURLListDownload, WalksTheLinesSkippingBlankOnesAndRewindsTheBar) {
  FakeRunWindow window;
  window.urlList = {"http://h/a.png", "", " \t", "  http://h/b.png  ", "http://h/c", "http://h/d"};
  RunURLListDownload(window, true);
  // Blank lines, including one of spaces and a tab, are skipped but still count in the bar. Titles
  // give the line index over the six lines, rounded: 3 of 6 is 50%, 4 of 6 is 67%, 5 of 6 is 83%.
  EXPECT_EQ(window.titles, (Strings{"Kestrawl - 0 / 0% - DL: 1", "Kestrawl - 3 / 50% - DL: 2",
                                    "Kestrawl - 4 / 67% - DL: 3", "Kestrawl - 5 / 83% - DL: 4"}));
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: 5");
  // The line is trimmed, and the name takes the URL's file name after the window's default folder
  // and prefix.
  EXPECT_EQ(window.previewed.front(), "/downloads/File_a.png");
  // After the run the bar goes back to 0, while its maximum stays the line count.
  EXPECT_EQ(window.barPosition[RunBar::Seq1], 0);
  EXPECT_EQ(window.barMax[RunBar::Seq1], 6);
  EXPECT_FALSE(window.bar2Visible);
}

TEST(RunURLListDownload, FourLinesGiveTheTitlesUpTo75Percent) {
  FakeRunWindow window;
  window.urlList = {"u1", "u2", "u3", "u4"};
  RunURLListDownload(window, true);
  EXPECT_EQ(window.titles.front(), "Kestrawl - 0 / 0% - DL: 1");
  // The last of four lines is index 3, and 3 of 4 is 75%. A list thus divides by the line count,
  // not by count minus one as a numeric range does.
  EXPECT_EQ(window.titles.back(), "Kestrawl - 3 / 75% - DL: 4");
}

TEST(RunURLListDownload, BlankOnlyListRunsWithoutItemsAndLeavesTheTitle) {
  FakeRunWindow window;
  window.urlList = {"   "};
  RunURLListDownload(window, true);
  // A blank-only list passes the empty-list check and saves settings. Yet no item is reached: no
  // title, no sleep, and the title stays "Kestrawl".
  EXPECT_TRUE(window.titles.empty());
  EXPECT_EQ(window.title, "Kestrawl");
  EXPECT_EQ(window.settingsSaved, 1);
  EXPECT_EQ(window.sleeps, 0);
}

TEST(RunURLListDownload, EmptyListIsRefused) {
  FakeRunWindow window;
  // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception's
  // type.
  EXPECT_THROW(
      {
        try {
          RunURLListDownload(window, true);
        } catch (const std::runtime_error &error) {
          EXPECT_STREQ(error.what(), "You have not specified any URLs");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(window.settingsSaved, 0);
}

TEST(RunURLListDownload, LinesAddedDuringTheRunAreWalkedToo) {
  FakeRunWindow window;
  window.urlList = {"http://h/1"};
  window.onProcessMessages = [&window] {
    // Each handling of events grows the list until it holds three lines. All three are fetched, so
    // the run rereads the list's length as it goes.
    if (window.urlList.size() < 3) window.urlList.push_back("http://h/more");
  };
  RunURLListDownload(window, false);
  EXPECT_EQ(window.service.started.size(), 3u);
}

TEST(RunRequests, BadHeadersOrAnUnreadableCookiesFileStopTheRunBeforeItStarts) {
  test::TempDir dir;
  // The header line of a cookies file, followed by a line that is no cookie.
  const std::string cookies =
      dir.write("cookies.txt", "# Netscape HTTP Cookie File\nnot a cookie\n");
  struct Case {
    const char *name;
    RequestHeaderSettings settings;
    std::string message;
  };
  RequestHeaderSettings noColon;
  noColon.extraHeaders = "X-Fine: 1\nno colon here";
  RequestHeaderSettings smuggled;
  smuggled.userAgent = "agent\r\nX-Injected: 1";
  RequestHeaderSettings ftpReferer;
  ftpReferer.referer = "ftp://h/";
  RequestHeaderSettings badCookies;
  badCookies.cookiesFile = cookies;
  RequestHeaderSettings missingCookies;
  missingCookies.cookiesFile = dir.folder() + "missing.txt";
  // Each case gives text the error must contain; for the bad file, that is its quoted path.
  const Case cases[] = {
      {"header line without a colon", noColon, "Extra headers, line 2"},
      {"a line break in the User-Agent", smuggled, "User-Agent"},
      {"a Referer that is no web address", ftpReferer, "Referer"},
      {"a cookies file with a bad line", badCookies, "\"" + cookies + "\""},
      {"a cookies file that is not there", missingCookies, "missing.txt"},
  };
  for (const Case &c : cases) {
    // Both kinds of run must refuse before anything happens: no settings saved, no transfer
    // started, no headers handed to the service.
    for (const bool list : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (list ? ", URL list" : ", numeric"));
      FakeRunWindow window = NumericWindow("http://h/%s", 1, 3);
      window.urlList = {"http://h/a"};
      window.requestHeaders = c.settings;
      try {
        list ? RunURLListDownload(window, false) : RunNumericDownload(window, false);
        ADD_FAILURE() << "the run started";
      } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      }
      EXPECT_EQ(window.settingsSaved, 0);
      EXPECT_TRUE(window.service.started.empty());
      EXPECT_TRUE(window.service.headersSet.empty());
    }
  }
}

TEST(RunRequests, TheCheckedHeadersAndTheFilesCookiesGoToTheTransfers) {
  test::TempDir dir;
  // One cookie in the tab-separated cookies-file layout; the service must receive the line
  // unchanged.
  const std::string line = "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tv";
  FakeRunWindow window = NumericWindow("http://h/%s", 1, 1);
  window.requestHeaders.referer = " https://h/page ";
  window.requestHeaders.extraHeaders = "X-A: 1";
  window.requestHeaders.cookiesFile = dir.write("cookies.txt", line + "\n");
  RunNumericDownload(window, false);
  ASSERT_EQ(window.service.headersSet.size(), 1u);
  const RequestHeaders &sent = window.service.headersSet[0];
  // With no User-Agent set, the run sends this default. The Referer loses its surrounding blanks,
  // and the extra header is split at its colon.
  EXPECT_EQ(sent.userAgent, "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(sent.referer, "https://h/page");
  ASSERT_EQ(sent.extra.size(), 1u);
  EXPECT_EQ(sent.extra[0], (std::pair<std::string, std::string>{"X-A", "1"}));
  EXPECT_EQ(window.service.cookies, (Strings{line}));
  EXPECT_EQ(window.service.started.size(), 1u);
}

// A batch of records keeps the archive locked against other programs' writes (a timer's
// kestrawl-cli on another series, say) until it is committed: a run that waits, for a long
// transfer or for the user, commits it first.
class ArchiveBatchWhileWaiting : public ::testing::Test {
protected:
  // Members are built in declared order, so file is formed from data's folder before this body
  // sets it as the run's archive.
  ArchiveBatchWhileWaiting() { window.moreOptions.archiveFile = file; }

  // Another program's write; false when the archive stayed locked.
  bool OtherProgramWrites() const {
    // A second SeriesArchive on the same file plays the other program. Any exception while
    // opening, recording or flushing counts as being locked out.
    try {
      SeriesArchive other(file);
      ArchiveRecord record;
      record.series = "another series";
      record.address = "http://o/1";
      other.Record(record);
      other.Flush();
      return true;
    } catch (const std::exception &) {
      return false;
    }
  }

  test::TempDir data;
  std::string file = data.folder() + "archive.sqlite";
  FakeRunWindow window = NumericWindow("http://h/%s.jpg", 1, 2);
};

TEST_F(ArchiveBatchWhileWaiting, ALongTransferWaitsNoLongerThanABatch) {
  FakeTransferService &service = window.service;
  // Transfers now end only when onWait ends them.
  service.endOneAtEachWait = false;
  std::optional<bool> wrote;
  // The first wait ends the first transfer. After that, each wait returns until the service clock
  // reaches kBatchMilliseconds, so the other program writes while the second transfer is still
  // under way.
  service.onWait = [&] {
    if (service.started.size() == 1) {
      service.End(service.started[0].id);
      return;
    }
    // The second transfer goes on until the run has waited a batch's time.
    if (service.now < SeriesArchive::kBatchMilliseconds) return;
    wrote = OtherProgramWrites();
    service.End(service.started.at(1).id);
  };
  RunNumericDownload(window, false);
  ASSERT_TRUE(wrote.has_value()) << "the second transfer never ended";
  EXPECT_TRUE(*wrote);
  EXPECT_EQ(SeriesArchive(file).Items("http://h/%s.jpg").size(), 2u);
}

TEST_F(ArchiveBatchWhileWaiting, APauseLetsOtherProgramsWrite) {
  // Pressed while the first item is under way: the run holds after it.
  window.service.onWait = [this] { window.pauseDown = true; };
  std::optional<bool> wrote;
  // On the pause beat, the test stops pressing Pause again by clearing onWait, tries the write,
  // then releases Pause so the run goes on to the second item.
  window.onPauseBeat = [&] {
    window.service.onWait = nullptr;
    wrote = OtherProgramWrites();
    window.pauseDown = false;
  };
  RunNumericDownload(window, false);
  ASSERT_TRUE(wrote.has_value()) << "the run never paused";
  EXPECT_TRUE(*wrote);
  EXPECT_EQ(SeriesArchive(file).Items("http://h/%s.jpg").size(), 2u);
}

} // namespace
} // namespace kestrawl
