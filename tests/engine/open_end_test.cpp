// The open end of a numeric series, on the stand-in transfers: the fastest sequence goes on
// past its Finish until the given number of items in a row are missing, judged in plan order
// also with several downloads at once; what was started beyond the end is cancelled and
// nothing of it is kept; with two sequences the outer one stops after a step without files.

#include "engine/open_end.hpp"
#include "engine/run_control.hpp"

#include "engine/curl_transfers.hpp"

#include "fake_run_window.hpp"
#include "fake_transfer_service.hpp"
#include "fixtures/series_server.hpp"
#include "fixtures/temp_dir.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

using test::FakeRunWindow;
using test::FakeTransferService;
using Strings = std::vector<std::string>;

// Answers the file when the predicate holds for the address, 404 otherwise.
std::function<TransferOutcome(const TransferRequest &)>
Serve(std::function<bool(const std::string &)> present) {
  return [present](const TransferRequest &request) {
    TransferOutcome outcome;
    outcome.ok = present(request.address);
    outcome.status = outcome.ok ? 200 : 404;
    if (!outcome.ok) outcome.errorText = "HTTP/1.1 404 Not Found";
    return outcome;
  };
}

FakeRunWindow OneSequence(int32_t finish, int32_t untilMissing, int32_t connections) {
  FakeRunWindow window;
  window.templateSettings = {"http://h/%s", true, false, atNumbers, 1, 1};
  window.nameSettings = {"/d/", "F_", atNumbers, 1, 1, true, false};
  window.spins[RunSpin::Seq1Start] = 1;
  window.spins[RunSpin::Seq1Finish] = finish;
  window.connections = connections;
  window.fields.FConciseLog = true;
  window.moreOptions.archive = false;
  window.moreOptions.openEnd = true;
  window.moreOptions.untilMissing = untilMissing;
  return window;
}

int ValueOf(const std::string &address) {
  return std::stoi(address.substr(address.rfind('/') + 1));
}

Strings Names(const std::vector<int> &values) {
  Strings names;
  for (int v : values) names.push_back("/d/F_" + std::to_string(v));
  return names;
}

TEST(OpenEndTest, GoesPastFinishUntilEnoughAreMissingInARow) {
  struct Case {
    const char *name;
    std::set<int> present;
    int32_t finish;
    int32_t untilMissing;
    std::vector<int> saved;
    int lastReported;
    const char *reason;
  };
  const std::vector<Case> cases = {
      {"grown", {1, 2, 3, 4, 5, 6, 7}, 3, 3, {1, 2, 3, 4, 5, 6, 7}, 10,
       "The series ends: 3 in a row missing (8 to 10)"},
      {"holes", {1, 2, 4, 5, 9}, 2, 3, {1, 2, 4, 5}, 8,
       "The series ends: 3 in a row missing (6 to 8)"},
      {"holes bridged", {1, 2, 4, 5, 9}, 2, 4, {1, 2, 4, 5, 9}, 13,
       "The series ends: 4 in a row missing (10 to 13)"},
      {"misses within Finish", {6}, 5, 1, {6}, 7, "The series ends: 1 in a row missing (7)"},
  };
  for (const int32_t connections : {1, 4}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(connections));
      FakeRunWindow window = OneSequence(c.finish, c.untilMissing, connections);
      FakeTransferService service;
      const std::set<int> present = c.present;
      service.respond = Serve([present](const std::string &a) { return present.count(ValueOf(a)) > 0; });
      RunNumericDownload(window, service, false);
      EXPECT_EQ(service.committed, Names(c.saved));
      EXPECT_EQ(window.labels[RunLabel::Seq1Value], std::to_string(c.lastReported));
      EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: " + std::to_string(c.saved.back()));
      EXPECT_EQ(window.log.back(), c.reason);
      // Whatever started beyond the end was cancelled and is gone.
      EXPECT_TRUE(service.UnderWay().empty());
      for (const auto &started : service.started) {
        const int value = ValueOf(started.request.address);
        if (value > c.lastReported) {
          EXPECT_NE(std::find(service.cancelled.begin(), service.cancelled.end(), started.id),
                    service.cancelled.end())
              << value;
        }
      }
      if (connections == 1) {
        EXPECT_EQ(service.started.size(), static_cast<size_t>(c.lastReported));
      }
    }
  }
}

// Run Test, and the option off, walk to Finish as ever.
TEST(OpenEndTest, RunTestAndTheOptionOffKeepToFinish) {
  for (const bool testMode : {true, false}) {
    FakeRunWindow window = OneSequence(4, 2, 1);
    window.moreOptions.openEnd = testMode;
    FakeTransferService service;
    service.respond = Serve([](const std::string &) { return true; });
    RunNumericDownload(window, service, testMode);
    EXPECT_EQ(window.labels[RunLabel::Seq1Value], "4") << testMode;
    EXPECT_EQ(service.started.size(), testMode ? 0u : 4u);
  }
}

// Two sequences: each outer step runs its own open end, and the outer sequence goes past its
// Finish until a step finds no file at all.
TEST(OpenEndTest, TwoSequencesEndEachStepAndStopAfterAnEmptyOne) {
  FakeRunWindow window = OneSequence(2, 2, 1);
  window.templateSettings = {"http://h/%s/%s", true, true, atNumbers, 1, 1};
  window.nameSettings = {"/d/", "F_", atNumbers, 1, 1, true, true};
  window.spins[RunSpin::Seq2Start] = 1;
  window.spins[RunSpin::Seq2Finish] = 2;
  FakeTransferService service;
  const std::set<std::string> present = {"1/1", "1/2", "1/3", "2/1", "3/4"};
  service.respond = Serve([&present](const std::string &a) {
    return present.count(a.substr(std::string("http://h/").size())) > 0;
  });
  RunNumericDownload(window, service, false);
  Strings asked;
  for (const auto &started : service.started) {
    asked.push_back(started.request.address.substr(std::string("http://h/").size()));
  }
  EXPECT_EQ(asked, (Strings{"1/1", "1/2", "1/3", "1/4", "1/5", "2/1", "2/2", "2/3", "3/1",
                            "3/2", "3/3"}));
  EXPECT_EQ(service.committed, (Strings{"/d/F_1_1", "/d/F_1_2", "/d/F_1_3", "/d/F_2_1"}));
  const Strings log(window.log.begin(), window.log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Step 1 ends: 2 in a row missing (1/4 to 1/5)"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Step 2 ends: 2 in a row missing (2/2 to 2/3)"),
            log.end());
  EXPECT_EQ(log.back(), "The series ends: no file found in step 3, 3 in a row missing (3/1 to 3/3)");
}

// On the real transfers, eight at a time: the series that grew from 3 to 9 items is found to
// its end, and what was started beyond the end leaves no file and nothing temporary.
TEST(OpenEndTest, FindsTheEndOfAGrownSeriesOnTheServerAndLeavesNothingBeyondIt) {
  test::SeriesServer series;
  series.PresentUpTo(9);
  test::TempDir dest;
  FakeRunWindow window = OneSequence(3, 4, 8);
  window.templateSettings = {series.Template(), true, false, atNumbers, 1, 1};
  window.nameSettings = {dest.folder(), "s_", atNumbers, 1, 1, true, false};
  QtEventLoop loop;
  CurlTransferService client{loop, TransferTimeouts{5000, 5000}};
  RunNumericDownload(window, client, false);
  Strings expected;
  for (int n = 1; n <= 9; ++n) expected.push_back("s_" + std::to_string(n));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test::FolderEntries(dest.path()), expected);
  EXPECT_EQ(window.log.back(), "The series ends: 4 in a row missing (10 to 13)");
  EXPECT_EQ(window.labels[RunLabel::Seq1LastGood], "Last: 9");
  EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 9");
}

} // namespace
} // namespace kestrawl
