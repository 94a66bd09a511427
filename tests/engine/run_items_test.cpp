// Runs with several transfers at once and the options that act between requests, driven by the
// stand-in transfer service: the order the user sees, every item fetched exactly once, Pause,
// Abort, skipping files already there, the wait between requests and asking a busy server
// again, all on a clock the test moves.

#include "engine/run_control.hpp"
#include "engine/run_items.hpp"

#include "fake_run_window.hpp"
#include "fake_transfer_service.hpp"
#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrawl {
namespace {

using test::Failure;
using test::FakeRunWindow;
using test::FakeTransferService;
using Strings = std::vector<std::string>;

TransferOutcome Success() {
  TransferOutcome outcome;
  outcome.ok = true;
  outcome.status = 200;
  return outcome;
}

// A window set for a numeric run of http://h/<n> over 1 .. finish, concise log.
FakeRunWindow Window(int32_t finish, int32_t connections) {
  FakeRunWindow window;
  window.templateSettings = {"http://h/%s", true, false, atNumbers, 1, 1};
  window.nameSettings = {"/d/", "F_", atNumbers, 1, 1, true, false};
  window.spins[RunSpin::Seq1Start] = 1;
  window.spins[RunSpin::Seq1Finish] = finish;
  window.connections = connections;
  window.fields.FConciseLog = true;
  return window;
}

Strings Lines(const FakeRunWindow &window) {
  return {window.log.begin(), window.log.end()};
}

Strings Addresses(int32_t from, int32_t to) {
  Strings addresses;
  for (int32_t i = from; i <= to; ++i) addresses.push_back("http://h/" + std::to_string(i));
  return addresses;
}

Strings OkLines(int32_t from, int32_t to) {
  Strings lines;
  for (const std::string &address : Addresses(from, to)) lines.push_back("ok: " + address);
  return lines;
}

// Ends the transfers under way in the order given by pick (an index into those under way),
// one at each wait.
void EndInOrder(FakeTransferService &service, std::function<size_t(size_t underWay)> pick) {
  service.endOneAtEachWait = false;
  service.onWait = [&service, pick] {
    if (service.UnderWay().empty()) return;
    const size_t at = std::min(pick(service.UnderWay().size()), service.UnderWay().size() - 1);
    service.End(service.UnderWay()[at]);
  };
}

TEST(SimultaneousDownloads, KeepNTransfersUnderWayAndReportInPlanOrder) {
  FakeRunWindow window = Window(20, 4);
  FakeTransferService service;
  // The newest transfer always ends first: the reverse of the plan.
  EndInOrder(service, [](size_t underWay) { return underWay - 1; });
  RunNumericDownload(window, service, false);

  EXPECT_EQ(service.Addresses(), Addresses(1, 20)) << "started in plan order, each once";
  EXPECT_EQ(service.mostInFlight, 4u);
  EXPECT_EQ(Lines(window), OkLines(1, 20)) << "reported in plan order";
  ASSERT_EQ(window.titles.size(), 20u);
  EXPECT_EQ(window.titles[0], "Kestrawl - 1 / 0% - DL: 1");
  EXPECT_EQ(window.titles.back(), "Kestrawl - 20 / 100% - DL: 20");
  EXPECT_EQ(window.previewed.front(), "/d/F_1");
  EXPECT_EQ(window.previewed.back(), "/d/F_20");
  EXPECT_EQ(service.committed.size(), 20u);
  EXPECT_TRUE(service.cancelled.empty());
}

TEST(SimultaneousDownloads, OneConnectionTakesTheNextItemOnlyOnceTheLastIsReported) {
  FakeRunWindow window = Window(5, 1);
  FakeTransferService service;
  std::vector<size_t> startedAtEachTitle;
  window.onProcessMessages = [&] { startedAtEachTitle.push_back(service.started.size()); };
  RunNumericDownload(window, service, false);
  EXPECT_EQ(service.mostInFlight, 1u);
  // Each item's final handling of events sees only its own transfer started.
  EXPECT_EQ(startedAtEachTitle, (std::vector<size_t>{1, 2, 3, 4, 5}));
}

TEST(SimultaneousDownloads, EveryItemOnceWhenFailuresComeAndTheNumberChanges) {
  FakeRunWindow window = Window(60, 8);
  FakeTransferService service;
  service.respond = [](const TransferRequest &request) {
    const int n = std::stoi(request.address.substr(9));
    return n % 7 == 0 ? Failure("HTTP/1.1 404 Not Found", 404) : Success();
  };
  int waits = 0;
  EndInOrder(service, [&window, &waits](size_t underWay) {
    // The user changes the number while the run goes on: 8, then 2, then 16.
    ++waits;
    if (waits == 15) window.connections = 2;
    if (waits == 40) window.connections = 16;
    return underWay / 2;
  });
  RunNumericDownload(window, service, false);

  EXPECT_EQ(service.Addresses(), Addresses(1, 60));
  Strings expected;
  for (int n = 1; n <= 60; ++n) {
    const std::string address = "http://h/" + std::to_string(n);
    expected.push_back(n % 7 == 0 ? "FAIL: " + address + " - HTTP/1.1 404 Not Found"
                                  : "ok: " + address);
  }
  EXPECT_EQ(Lines(window), expected);
  EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 52");
  EXPECT_EQ(service.mostInFlight, 16u);
}

TEST(SimultaneousDownloads, PauseStartsNothingNewAndLetsTransfersUnderWayFinish) {
  FakeRunWindow window = Window(12, 4);
  FakeTransferService service;
  service.endOneAtEachWait = false;
  size_t startedWhenPaused = 0;
  size_t startedAtRelease = 0;
  int beats = 0;
  service.onWait = [&] {
    if (service.started.size() == 4 && !window.pauseDown && startedWhenPaused == 0) {
      window.pauseDown = true; // pressed while four are under way
      startedWhenPaused = service.started.size();
    }
    if (!service.UnderWay().empty()) service.End(service.UnderWay().front());
  };
  window.onPauseBeat = [&] {
    if (++beats == 3) {
      startedAtRelease = service.started.size();
      window.pauseDown = false;
    }
  };
  RunNumericDownload(window, service, false);
  EXPECT_EQ(startedWhenPaused, 4u);
  EXPECT_EQ(startedAtRelease, 4u) << "nothing new started while paused";
  EXPECT_EQ(service.Addresses(), Addresses(1, 12)) << "the run goes on after the pause";
  EXPECT_EQ(Lines(window), OkLines(1, 12));
}

TEST(SimultaneousDownloads, AbortCancelsEveryTransferNotYetReported) {
  FakeRunWindow window = Window(30, 6);
  FakeTransferService service;
  service.endOneAtEachWait = false;
  service.onWait = [&] {
    // The first item ends; then, while the second is awaited, the user aborts.
    if (service.committed.empty() && !service.UnderWay().empty()) {
      service.End(service.UnderWay().front());
    } else if (service.committed.size() == 1) {
      // One further transfer has ended but is not reported yet: it is cancelled too.
      service.End(service.UnderWay().back());
      window.fields.FAbortRequested = true;
      service.Wake();
    }
  };
  RunNumericDownload(window, service, false);

  EXPECT_EQ(service.committed, (Strings{"/d/F_1"}));
  // Six at first, and the seventh as soon as the first was reported.
  EXPECT_EQ(service.started.size(), 7u);
  std::set<TransferId> cancelled(service.cancelled.begin(), service.cancelled.end());
  EXPECT_EQ(cancelled, (std::set<TransferId>{2, 3, 4, 5, 6, 7}))
      << "every other transfer, under way or ended";
  EXPECT_TRUE(service.UnderWay().empty());
  EXPECT_EQ(Lines(window), (Strings{"ok: http://h/1", "aborted: http://h/2"}))
      << "the cancelled item logs only that it was aborted";
  EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 1");
  EXPECT_EQ(window.titles, (Strings{"Kestrawl - 1 / 0% - DL: 1"}));
  EXPECT_EQ(window.fields.FConsecutiveErrors, 0);
}

TEST(SimultaneousDownloads, TheAbortQuestionEndsTheRunAtTheItemReported) {
  FakeRunWindow window = Window(40, 8);
  window.autoAbort = true;
  window.spins[RunSpin::AutoAbortCount] = 5;
  window.answers = {Answer::Yes};
  FakeTransferService service;
  service.respond = [](const TransferRequest &) { return Failure("HTTP/1.1 404 Not Found", 404); };
  EndInOrder(service, [](size_t underWay) { return underWay - 1; });
  RunNumericDownload(window, service, false);

  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(window.questions[0].text, "5 consecutive errors encountered - Abort?");
  EXPECT_EQ(std::count_if(window.log.begin(), window.log.end(),
                          [](const std::string &l) { return l.starts_with("FAIL: "); }),
            5);
  EXPECT_EQ(window.log.back(), "FAIL: http://h/5 - HTTP/1.1 404 Not Found");
  EXPECT_TRUE(service.UnderWay().empty());
}

TEST(SimultaneousDownloads, ATestRunGoesOneItemAtATime) {
  FakeRunWindow window = Window(6, 8);
  FakeTransferService service;
  RunNumericDownload(window, service, true);
  EXPECT_TRUE(service.started.empty());
  EXPECT_EQ(window.sleeps, 6);
  EXPECT_EQ(Lines(window), OkLines(1, 6));
}

TEST(SimultaneousDownloads, TheProgressShownIsThatOfTheItemReported) {
  FakeRunWindow window = Window(2, 2);
  FakeTransferService service;
  service.endOneAtEachWait = false;
  int step = 0;
  service.onWait = [&] {
    switch (step++) {
    case 0: // both under way; the second one reports progress first, unseen
      service.Begin(2, 100);
      service.Work(2, 40);
      service.Begin(1, 10);
      service.Work(1, 10);
      service.End(1);
      break;
    default: // the second one, now reported, is shown where it is, then ends
      service.Work(2, 100);
      service.End(2);
    }
  };
  RunNumericDownload(window, service, false);
  EXPECT_EQ(window.progress,
            (Strings{"begin 10", "work 10", "end", "begin 100", "work 40", "work 100", "end"}));
}

// --- The URL list's names with items taken ahead ------------------------------------------------

TEST(SimultaneousDownloads, ListItemsOfTheSameNameTakenAheadGetNamesOfTheirOwn) {
  test::TempDir dir;
  FakeRunWindow window;
  window.nameSettings = {dir.folder(), "P_", atNumbers, 1, 1, true, false};
  window.urlList = {"http://h/a/b.png", "http://h/c/b.png", "http://h/d/b.png"};
  window.connections = 3;
  dir.write("P_b.png", "there before");
  FakeTransferService service;
  service.endOneAtEachWait = false;
  // No transfer ends before all three have started, so no file of theirs is there yet.
  service.onWait = [&service] {
    if (service.started.size() == 3 && !service.UnderWay().empty()) {
      service.End(service.UnderWay().front());
    }
  };
  RunURLListDownload(window, service, false);
  EXPECT_EQ(service.committed, (Strings{dir.folder() + "P_b (2).png", dir.folder() + "P_b (3).png",
                                        dir.folder() + "P_b (4).png"}));
}

// --- Skip files that already exist --------------------------------------------------------------

TEST(SkipExisting, AnItemWhoseFileIsThereAsksForNothing) {
  test::TempDir dir;
  FakeRunWindow window = Window(6, 1);
  window.nameSettings.destFolder = dir.folder();
  window.skipExisting = true;
  window.fields.FConciseLog = false;
  dir.write("F_2", "mine");
  dir.write("F_4", "mine too");
  std::filesystem::create_directory(dir.path() / "F_5"); // a folder is no file
  FakeTransferService service;
  service.respond = [](const TransferRequest &request) {
    return request.address == "http://h/3" ? Failure("HTTP/1.1 404 Not Found", 404) : Success();
  };
  Strings lastGoodAfterEach;
  std::vector<int32_t> seriesAfterEach;
  window.onProcessMessages = [&] {
    lastGoodAfterEach.push_back(window.labels[RunLabel::Seq1LastGood]);
    seriesAfterEach.push_back(window.fields.FConsecutiveErrors);
  };
  RunNumericDownload(window, service, false);

  EXPECT_EQ(service.Addresses(), (Strings{"http://h/1", "http://h/3", "http://h/5", "http://h/6"}));
  EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "Skipped: " + dir.folder() + "F_2"),
            1);
  EXPECT_EQ(std::count(window.log.begin(), window.log.end(), "Skipped: " + dir.folder() + "F_4"),
            1);
  // As each item ends its step; its own last-good value follows right after.
  EXPECT_EQ(lastGoodAfterEach,
            (Strings{"Last: ---", "Last: 1", "Last: 2", "Last: 2", "Last: 4", "Last: 5"}));
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: 6");
  EXPECT_EQ(seriesAfterEach, (std::vector<int32_t>{0, 0, 1, 0, 0, 0}))
      << "a skipped item ends a series of identical errors";
  EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 3");
  EXPECT_EQ(window.previewed,
            (Strings{dir.folder() + "F_1", dir.folder() + "F_5", dir.folder() + "F_6"}));
  EXPECT_EQ(test::ReadWholeFile(dir.path() / "F_2"), "mine");
}

TEST(SkipExisting, AListItemLooksForItsNameBeforeItIsMadeUnique) {
  test::TempDir dir;
  FakeRunWindow window;
  window.nameSettings = {dir.folder(), "P_", atNumbers, 1, 1, true, false};
  window.urlList = {"http://h/x/a.png", "http://h/x/b.png"};
  window.skipExisting = true;
  window.fields.FConciseLog = true;
  dir.write("P_a.png", "mine");
  FakeTransferService service;
  RunURLListDownload(window, service, false);
  EXPECT_EQ(Lines(window), (Strings{"skip: http://h/x/a.png", "ok: http://h/x/b.png"}));
  EXPECT_EQ(service.Addresses(), (Strings{"http://h/x/b.png"}));
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: 1");
}

// --- Wait between requests ------------------------------------------------------------------

std::vector<int64_t> StartTimes(const FakeTransferService &service) {
  std::vector<int64_t> times;
  for (const auto &started : service.started) times.push_back(started.at);
  return times;
}

TEST(WaitBetweenRequests, SpacesTheStartsOfRequests) {
  for (const int32_t connections : {1, 3}) {
    SCOPED_TRACE(connections);
    FakeRunWindow window = Window(5, connections);
    window.delay = WaitRange::Exactly(700);
    FakeTransferService service;
    RunNumericDownload(window, service, false);
    EXPECT_EQ(StartTimes(service), (std::vector<int64_t>{0, 700, 1400, 2100, 2800}));
    EXPECT_EQ(Lines(window), OkLines(1, 5));
  }
}

TEST(WaitBetweenRequests, ARangeDrawsEachWaitAnewWithinIt) {
  for (const int32_t connections : {1, 3}) {
    SCOPED_TRACE(connections);
    FakeRunWindow window = Window(40, connections);
    window.delay = {500, 1500};
    FakeTransferService service;
    RunNumericDownload(window, service, false);
    const std::vector<int64_t> times = StartTimes(service);
    ASSERT_EQ(times.size(), 40u);
    std::set<int64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i) {
      const int64_t gap = times[i] - times[i - 1];
      EXPECT_GE(gap, 500) << i;
      EXPECT_LE(gap, 1500) << i;
      gaps.insert(gap);
    }
    // 39 draws from 1001 values all alike, or all in one half, would be a broken draw.
    EXPECT_GT(gaps.size(), 20u);
    EXPECT_LT(*gaps.begin(), 1000);
    EXPECT_GT(*gaps.rbegin(), 1000);
    EXPECT_EQ(Lines(window), OkLines(1, 40));
  }
}

TEST(WaitBetweenRequests, ASlowTransferNeedsNoFurtherWait) {
  FakeRunWindow window = Window(3, 1);
  window.delay = WaitRange::Exactly(500);
  FakeTransferService service;
  service.onWait = [&service] { service.now += 800; }; // each transfer takes 800 ms
  RunNumericDownload(window, service, false);
  EXPECT_EQ(StartTimes(service), (std::vector<int64_t>{0, 800, 1600}));
}

TEST(WaitBetweenRequests, AbortEndsTheWaitAtOnce) {
  FakeRunWindow window = Window(3, 1);
  window.delay = WaitRange::Exactly(60000);
  FakeTransferService service;
  service.onWait = [&] {
    if (service.started.size() == 1 && service.UnderWay().empty()) {
      window.fields.FAbortRequested = true;
      service.Wake();
    }
  };
  RunNumericDownload(window, service, false);
  EXPECT_EQ(service.started.size(), 1u);
  EXPECT_EQ(service.now, 0) << "the clock did not reach the end of the wait";
  Strings expected = OkLines(1, 1);
  expected.push_back("aborted: http://h/2");
  EXPECT_EQ(Lines(window), expected);
}

// --- Retry when the server is busy ------------------------------------------------------------

struct RetryCase {
  const char *name;
  std::vector<TransferOutcome> answers; // the last one repeats
  Strings log;
  std::vector<int64_t> starts;
  int32_t series;
};

TransferOutcome Busy(long status, const std::string &retryAfter = {}) {
  TransferOutcome outcome =
      Failure(status == 429 ? "HTTP/1.1 429 Too Many Requests" : "HTTP/1.1 503 Service Unavailable",
              status);
  outcome.retryAfter = retryAfter;
  return outcome;
}

TransferOutcome Reset() {
  TransferOutcome outcome = Failure("Recv failure: Connection reset by peer");
  outcome.resetBeforeAnyByte = true;
  return outcome;
}

TEST(RetryBusy, AsksABusyServerAgainAndCountsOnlyTheLastAnswer) {
  const std::string e503 = "HTTP/1.1 503 Service Unavailable";
  const std::string e429 = "HTTP/1.1 429 Too Many Requests";
  const std::string reset = "Recv failure: Connection reset by peer";
  const std::string tooLong =
      " (the server asks for a pause of over 600 s, longer than the run waits for a busy host)";
  // 1700000000 is Tue, 14 Nov 2023 22:13:20 GMT.
  const RetryCase cases[] = {
      {"Retry-After in seconds",
       {Busy(503, "2"), Busy(503, " 3 "), Success()},
       {"Retry in 2 s: " + e503, "Retry in 3 s: " + e503, "ok: http://h/1"},
       {0, 2000, 5000},
       0},
      {"Retry-After as a date",
       {Busy(429, "Tue, 14 Nov 2023 22:13:27 GMT"), Success()},
       {"Retry in 7 s: " + e429, "ok: http://h/1"},
       {0, 7000},
       0},
      {"Retry-After of ten minutes",
       {Busy(503, "600"), Success()},
       {"Retry in 600 s: " + e503, "ok: http://h/1"},
       {0, 600000},
       0},
      {"Retry-After beyond ten minutes fails the item at once",
       {Busy(503, "601"), Success()},
       {"FAIL: http://h/1 - " + e503 + tooLong},
       {0},
       1},
      {"Retry-After as a date beyond ten minutes",
       {Busy(429, "Wed, 15 Nov 2023 00:00:00 GMT"), Success()},
       {"FAIL: http://h/1 - " + e429 + tooLong},
       {0},
       1},
      {"no Retry-After, busy to the end",
       {Busy(429)},
       {"Retry in 1 s: " + e429, "Retry in 2 s: " + e429, "Retry in 4 s: " + e429,
        "FAIL: http://h/1 - " + e429},
       {0, 1000, 3000, 7000},
       1},
      {"a reset before any byte",
       {Reset(), Success()},
       {"Retry in 1 s: " + reset, "ok: http://h/1"},
       {0, 1000},
       0},
      {"a reset after part of the answer is no sign of a busy server",
       {Failure(reset)},
       {"FAIL: http://h/1 - " + reset},
       {0},
       1},
      {"not found is not busy",
       {Failure("HTTP/1.1 404 Not Found", 404)},
       {"FAIL: http://h/1 - HTTP/1.1 404 Not Found"},
       {0},
       1},
  };
  for (const RetryCase &c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunWindow window = Window(1, 1);
    window.retryBusy = true;
    window.fields.FConsecutiveErrors = 0;
    FakeTransferService service;
    service.unixNow = 1700000000;
    size_t answer = 0;
    service.respond = [&](const TransferRequest &) {
      return c.answers[std::min(answer++, c.answers.size() - 1)];
    };
    RunNumericDownload(window, service, false);
    EXPECT_EQ(Lines(window), c.log);
    EXPECT_EQ(StartTimes(service), c.starts);
    EXPECT_EQ(window.fields.FConsecutiveErrors, c.series);
    EXPECT_EQ(window.labels[RunLabel::FileCount],
              c.series == 0 ? "Files downloaded: 1" : "Files downloaded: 0");
  }
}

TEST(RetryBusy, OffByDesign) {
  FakeRunWindow window = Window(1, 1);
  FakeTransferService service;
  service.respond = [](const TransferRequest &) { return Busy(503, "1"); };
  RunNumericDownload(window, service, false);
  EXPECT_EQ(service.started.size(), 1u);
  EXPECT_EQ(Lines(window), (Strings{"FAIL: http://h/1 - HTTP/1.1 503 Service Unavailable"}));
}

TEST(RetryBusy, AbortEndsTheWaitAtOnce) {
  FakeRunWindow window = Window(2, 1);
  window.retryBusy = true;
  FakeTransferService service;
  service.respond = [](const TransferRequest &) { return Busy(503, "100"); };
  service.onWait = [&] {
    if (service.started.size() == 1 && service.UnderWay().empty()) {
      window.fields.FAbortRequested = true;
      service.Wake();
    }
  };
  RunNumericDownload(window, service, false);
  EXPECT_EQ(service.started.size(), 1u);
  EXPECT_EQ(service.now, 0);
  EXPECT_EQ(Lines(window),
            (Strings{"Retry in 100 s: HTTP/1.1 503 Service Unavailable", "aborted: http://h/1"}));
  EXPECT_EQ(window.fields.FConsecutiveErrors, 0) << "the cancelled item counts nothing";
}

TEST(RetryBusy, AnItemWaitingToRetryDoesNotHoldUpTheOthersAndLogsInItsTurn) {
  FakeRunWindow window = Window(4, 4);
  window.retryBusy = true;
  FakeTransferService service;
  int asked1 = 0;
  service.respond = [&asked1](const TransferRequest &request) {
    if (request.address == "http://h/1" && asked1++ == 0) return Busy(503, "5");
    return Success();
  };
  RunNumericDownload(window, service, false);
  EXPECT_EQ(Lines(window),
            (Strings{"Retry in 5 s: HTTP/1.1 503 Service Unavailable", "ok: http://h/1",
                     "ok: http://h/2", "ok: http://h/3", "ok: http://h/4"}));
  EXPECT_EQ(StartTimes(service), (std::vector<int64_t>{0, 0, 0, 0, 5000}));
}

// The start times of each address, in the order of its starts.
std::map<std::string, std::vector<int64_t>> StartsByAddress(const FakeTransferService &service) {
  std::map<std::string, std::vector<int64_t>> starts;
  for (const auto &started : service.started) {
    starts[started.request.address].push_back(started.at);
  }
  return starts;
}

// The countdown of a wait of so many seconds, to its end.
Strings Countdown(int64_t seconds, const std::string &what) {
  Strings shown;
  for (int64_t left = seconds; left > 0; --left) {
    shown.push_back(what + std::to_string(left) + " s");
  }
  shown.push_back("");
  return shown;
}

TEST(BusyHost, ARetryAfterHoldsEveryRequestToThatHostAndNoOther) {
  FakeRunWindow window;
  window.nameSettings = {"/d/", "P_", atNumbers, 1, 1, true, false};
  window.fields.FConciseLog = true;
  window.connections = 2;
  window.retryBusy = true;
  window.urlList = {"http://a.example/1", "http://a.example/2",      "http://A.example:80/3",
                    "http://b.example/4", "http://a.example:8080/5", "http://a.example/6"};
  FakeTransferService service;
  int asked1 = 0;
  service.respond = [&asked1](const TransferRequest &request) {
    if (request.address == "http://a.example/1" && asked1++ == 0) return Busy(503, "30");
    return Success();
  };
  RunURLListDownload(window, service, false);
  Strings expected = {"Retry in 30 s: HTTP/1.1 503 Service Unavailable"};
  for (const std::string &address : window.urlList) expected.push_back("ok: " + address);
  EXPECT_EQ(Lines(window), expected);
  auto starts = StartsByAddress(service);
  // 1 and 2 were asked at once; 1's answer pauses host a (port 80) for 30 s, while b and the
  // other port of a go on.
  EXPECT_EQ(starts["http://a.example/1"], (std::vector<int64_t>{0, 30000}));
  EXPECT_EQ(starts["http://a.example/2"], (std::vector<int64_t>{0}));
  EXPECT_EQ(starts["http://A.example:80/3"], (std::vector<int64_t>{30000}));
  EXPECT_EQ(starts["http://b.example/4"], (std::vector<int64_t>{0}));
  EXPECT_EQ(starts["http://a.example:8080/5"], (std::vector<int64_t>{0}));
  EXPECT_GE(starts["http://a.example/6"].at(0), 30000);
  // The item the run waits for counts its host's pause down by the second.
  EXPECT_EQ(window.countdowns, Countdown(30, "host busy, waiting "));
}

// Without any retry the busy answer fails its item as it always did; the pause it asks for
// holds the other items for its host all the same. A pause past the longest holds nothing.
TEST(BusyHost, WithoutRetriesTheItemFailsAndItsHostIsHeldAllTheSame) {
  for (const std::string retryAfter : {"10", "Tue, 14 Nov 2023 22:13:30 GMT", "601"}) {
    SCOPED_TRACE(retryAfter);
    const bool held = retryAfter != "601";
    FakeRunWindow window;
    window.nameSettings = {"/d/", "P_", atNumbers, 1, 1, true, false};
    window.fields.FConciseLog = true;
    window.urlList = {"http://a.example/1", "http://b.example/2", "http://a.example/3"};
    FakeTransferService service;
    service.unixNow = 1700000000;
    service.respond = [&](const TransferRequest &request) {
      return request.address == "http://a.example/1" ? Busy(429, retryAfter) : Success();
    };
    RunURLListDownload(window, service, false);
    EXPECT_EQ(Lines(window), (Strings{"FAIL: http://a.example/1 - HTTP/1.1 429 Too Many Requests",
                                      "ok: http://b.example/2", "ok: http://a.example/3"}));
    auto starts = StartsByAddress(service);
    EXPECT_EQ(starts["http://b.example/2"], (std::vector<int64_t>{0}));
    EXPECT_EQ(starts["http://a.example/3"], (std::vector<int64_t>{held ? 10000 : 0}));
    EXPECT_EQ(window.countdowns, held ? Countdown(10, "host busy, waiting ") : Strings{});
  }
}

// Only a busy answer holds its host; the Retry-After of another answer is cut to two minutes
// and asked for again, as before.
TEST(BusyHost, AnotherAnswersRetryAfterHoldsOnlyItsItemAsBefore) {
  FakeRunWindow window = Window(2, 1);
  window.moreOptions.retryBroken = 1;
  FakeTransferService service;
  int asked1 = 0;
  service.respond = [&asked1](const TransferRequest &request) {
    if (request.address != "http://h/1" || asked1++ > 0) return Success();
    TransferOutcome outcome = Failure("HTTP/1.1 500 Internal Server Error", 500);
    outcome.retryAfter = "3600";
    return outcome;
  };
  RunNumericDownload(window, service, false);
  EXPECT_EQ(Lines(window), (Strings{"Retry in 120 s: HTTP/1.1 500 Internal Server Error",
                                    "ok: http://h/1", "ok: http://h/2"}));
  EXPECT_EQ(StartsByAddress(service).at("http://h/1"), (std::vector<int64_t>{0, 120000}));
  EXPECT_EQ(window.countdowns, Countdown(120, "next try in "));
}

// Asked for retries (the option, or --retry), a busy answer without Retry-After is asked again
// after 1, 2, 4 ... seconds, at most 60, each with up to a quarter more at random; only that
// item waits.
TEST(BusyHost, WithoutRetryAfterTheItemBacksOffAloneWithSpread) {
  FakeRunWindow window = Window(2, 2);
  window.moreOptions.retryBroken = 8;
  FakeTransferService service;
  service.respond = [](const TransferRequest &request) {
    return request.address == "http://h/1" ? Busy(429) : Success();
  };
  RunNumericDownload(window, service, false);
  const auto starts = StartsByAddress(service);
  EXPECT_EQ(starts.at("http://h/2"), (std::vector<int64_t>{0}));
  const std::vector<int64_t> &tries = starts.at("http://h/1");
  ASSERT_EQ(tries.size(), 9u);
  for (size_t i = 1; i < tries.size(); ++i) {
    const int64_t wait = std::min<int64_t>(int64_t{1000} << (i - 1), 60000);
    EXPECT_GE(tries[i] - tries[i - 1], wait) << i;
    EXPECT_LE(tries[i] - tries[i - 1], wait + wait / 4) << i;
  }
  EXPECT_EQ(window.countdowns.front().rfind("next try in ", 0), 0u) << window.countdowns.front();
}

// --- Progress that survives a crash ---------------------------------------------------------

TEST(ProgressSaving, AtMostEveryFiveSecondsWhileItChangesAndAtTheEnd) {
  FakeRunWindow window = Window(10, 1);
  FakeTransferService service;
  std::vector<int64_t> savedAt;
  service.onWait = [&service] { service.now += 1500; }; // each transfer takes 1.5 s
  window.onSaveProgress = [&] { savedAt.push_back(service.now); };
  RunNumericDownload(window, service, false);
  // The run's start saved everything at 0; its end saves once more.
  EXPECT_EQ(savedAt, (std::vector<int64_t>{6000, 12000, 15000}));
}

TEST(ProgressSaving, ALongTransferDoesNotHoldBackTheSaveOfTheItemBefore) {
  FakeRunWindow window = Window(2, 1);
  FakeTransferService service;
  service.endOneAtEachWait = false;
  int64_t savedDuringSecond = -1;
  service.onWait = [&] {
    if (service.started.size() == 1) {
      service.now = 1000;
      service.End(1);
      return;
    }
    if (window.progressSaved == 1 && savedDuringSecond < 0) savedDuringSecond = service.now;
    if (service.now >= 20000) service.End(2);
    if (service.deadlines.back() == TransferService::kNoDeadline) service.now = 20000;
  };
  RunNumericDownload(window, service, false);
  EXPECT_EQ(savedDuringSecond, 5000) << "five seconds after the last save, at the run's start";
}

// --- The waits while items are held back --------------------------------------------------

// A run over values 1 to count of sequence 1, with the given connections and gap.
struct ParallelRun {
  ParallelRun(int32_t count, int32_t connections, int32_t delayMs) {
    window.spins[RunSpin::Seq1Start] = 1;
    window.spins[RunSpin::Seq1Finish] = count;
    window.connections = connections;
    window.delay = WaitRange::Exactly(delayMs);
    // Every wait, with its deadline and the moment it began.
    service.onWait = [this] { waits.emplace_back(service.deadlines.back(), service.now); };
  }
  void Run() { RunNumericDownload(window, service, false); }

  FakeRunWindow window;
  FakeTransferService service;
  std::vector<std::pair<int64_t, int64_t>> waits;
};

TEST(SimultaneousDownloads, ItemsHeldBackByTheConnectionsDoNotEndEveryWaitAtOnce) {
  ParallelRun run(8, 2, 0);
  run.Run();
  EXPECT_EQ(run.service.committed.size(), 8u);
  EXPECT_EQ(run.service.mostInFlight, 2u);
  // Each wait lasts until a transfer ends: none is given a moment already past, which would
  // make the run spin while the transfers go on.
  for (const auto &[deadline, now] : run.waits) {
    EXPECT_TRUE(deadline == TransferService::kNoDeadline || deadline > now)
        << "a wait until " << deadline << " at " << now;
  }
}

TEST(SimultaneousDownloads, TheGapBetweenRequestsStillStartsTheNextItemWhenAConnectionIsFree) {
  ParallelRun run(5, 3, 100);
  // Transfers end only while the run has nothing else to wait for.
  run.service.endOneAtEachWait = false;
  run.service.onWait = [&run] {
    FakeTransferService &service = run.service;
    if (service.deadlines.back() == TransferService::kNoDeadline && !service.UnderWay().empty()) {
      service.End(service.UnderWay().front());
    }
  };
  run.Run();
  ASSERT_EQ(run.service.started.size(), 5u);
  // The first three start one gap apart, while connections are free; the first ends once
  // nothing else can start, and the fourth follows one gap after the third.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(run.service.started[i].at, int64_t(100 * i)) << i;
  // The fifth waits for a free connection, and for the gap all the same.
  EXPECT_GE(run.service.started[4].at - run.service.started[3].at, 100);
  EXPECT_EQ(run.service.committed.size(), 5u);
}

// --- Transfers at once to one host ------------------------------------------------------------

TEST(PerHost, KeepsEachHostToItsNumberWhileOtherHostsGoOn) {
  struct Case {
    int32_t connections;
    int32_t perHost;
    size_t mostToOneHost;
    size_t mostInFlight;
  };
  // 0 is the design value: the simultaneous downloads alone decide.
  for (const Case &c :
       {Case{4, 0, 4, 4}, Case{4, 1, 1, 2}, Case{4, 2, 2, 4}, Case{2, 5, 2, 2}, Case{1, 1, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.connections) + " at once, " + std::to_string(c.perHost) +
                 " per host");
    test::TempDir dir;
    FakeRunWindow window;
    window.nameSettings = {dir.folder(), "P_", atNumbers, 1, 1, true, false};
    window.fields.FConciseLog = true;
    window.connections = c.connections;
    window.moreOptions.maxPerHost = c.perHost;
    // Most items go to one host, spelt in several ways; a few to another.
    Strings expected;
    for (int i = 1; i <= 12; ++i) {
      const std::string host = i % 4 == 0   ? "http://other.example"
                               : i % 2 == 0 ? "http://A.example:80"
                                            : "http://a.example";
      window.urlList.push_back(host + "/f" + std::to_string(i));
      expected.push_back("ok: " + window.urlList.back());
    }
    FakeTransferService service;
    size_t mostToOneHost = 0;
    EndInOrder(service, [](size_t underWay) { return underWay - 1; });
    const auto ends = service.onWait;
    service.onWait = [&] {
      std::map<std::string, size_t> perHost;
      for (const TransferId id : service.UnderWay()) {
        const std::string &address = service.Request(id).address;
        const bool other = address.find("other") != std::string::npos;
        mostToOneHost = std::max(mostToOneHost, ++perHost[other ? "other" : "a"]);
      }
      ends();
    };
    RunURLListDownload(window, service, false);
    EXPECT_EQ(Lines(window), expected);
    EXPECT_EQ(mostToOneHost, c.mostToOneHost);
    EXPECT_EQ(service.mostInFlight, c.mostInFlight);
  }
}

} // namespace
} // namespace kestrawl
