// The transfer options from the real window, offscreen, against the local test server:
// several transfers at once, skipping files already there, the wait between requests, asking
// a busy server again, pages counted as errors, stopping without asking, and the progress of a
// run that a killed program leaves in the store.

#include "ui/fault_fixture.hpp"
#include "ui/run_child.hpp"

#include "platform/spin_edit.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <thread>

namespace kestrawl::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class OptionsTest : public FaultRunTest {
protected:
  TfrmMain &ShowConciseRunWindow() {
    TfrmMain &window = ShowRunWindow();
    window.memInfoDblClick();
    return window;
  }
  void Tick(const char *box) { Control<QCheckBox>(box)->setChecked(true); }
  // How often each target was asked for.
  std::map<std::string, int> RequestsByTarget() const {
    std::map<std::string, int> counts;
    for (const RecordedRequest &request : server_->Requests()) ++counts[request.target];
    return counts;
  }
};

TEST_F(OptionsTest, SimultaneousDownloadsReportEachFileOnceInPlanOrder) {
  ShowConciseRunWindow();
  SetValue("spnConnections", 4);
  // Early lines take longer than later ones, so later files end first.
  std::string list;
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    const std::string path = i % 5 == 4 ? "/status/404?n=" + std::to_string(i)
                                        : "/slow/" + std::to_string(20 + i) +
                                              "?steps=10&delay_ms=" + std::to_string(60 - 5 * i);
    list += server_->url(path) + "\n";
    expected.push_back(i % 5 == 4 ? "FAIL: " + server_->url(path) + " - HTTP/1.1 404 Not Found"
                                  : "ok: " + server_->url(path));
  }
  SetURLList(list);
  Click("btnStart");

  EXPECT_EQ(LogLines(), expected);
  for (const auto &[target, count] : RequestsByTarget()) EXPECT_EQ(count, 1) << target;
  EXPECT_EQ(server_->RequestCount(), 12u);
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 10");
  EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "Last: 11");
  EXPECT_EQ(DestFiles().size(), 10u);
  EXPECT_EQ(DestContent("File_31?steps=10&delay_ms=5"), TestServer::FileContent(31));
  EXPECT_EQ(window_->windowTitle().toStdString(), "Kestrawl - 11 / 92% - DL: 10");
  ExpectIdle();
}

TEST_F(OptionsTest, AbortStopsEveryTransferUnderWay) {
  ShowConciseRunWindow();
  SetValue("spnConnections", 4);
  dest_.write("File_3000", "keep me");
  SetSequence1(server_->url("/stall/5000?after=%s"), 3000, 3010);
  dialogs_->Queue(mrYes);
  WhenRunning([this] { return server_->RequestCount() == 4; },
              [this] { Control<QPushButton>("btnAbort")->click(); });
  Click("btnStart");
  EXPECT_EQ(server_->RequestCount(), 4u) << "nothing new after the abort";
  // What the transfers under way received stays in their partial files; nothing else is left.
  for (const std::string &name : DestFiles()) {
    EXPECT_TRUE(name == "File_3000" || (name.starts_with("File_300") && name.ends_with(".part")))
        << name;
  }
  EXPECT_EQ(DestContent("File_3000"), "keep me");
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 0");
  // Only the item reported when the abort came is logged, as aborted.
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"aborted: " + server_->url("/stall/5000?after=3000")});
  EXPECT_TRUE(server_->WaitForHeldResponsesToEnd(2000));
  ExpectIdle();
}

TEST_F(OptionsTest, SkipExistingAsksForNothingWhoseFileIsThere) {
  ShowRunWindow();
  Tick("chkSkipExisting");
  dest_.write("File_11", "mine");
  SetSequence1(server_->url("/files/%s"), 10, 12);
  Click("btnStart");
  EXPECT_EQ(RequestsByTarget(), (std::map<std::string, int>{{"/files/10", 1}, {"/files/12", 1}}));
  const std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Skipped: " + dest_.folder() + "File_11"), log.end());
  EXPECT_EQ(DestContent("File_11"), "mine");
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 2");
}

TEST_F(OptionsTest, WaitBetweenRequestsSpacesThemAndAbortEndsTheWait) {
  ShowRunWindow();
  SetValue("spnDelayMs", 150);
  SetSequence1(server_->url("/files/%s"), 1, 3);
  const auto start = Clock::now();
  Click("btnStart");
  EXPECT_GE(Clock::now() - start, 300ms) << "two waits of 150 ms between three requests";
  EXPECT_EQ(server_->RequestCount(), 3u);

  SetValue("spnDelayMs", 60000);
  dialogs_->Queue(mrYes);
  WhenRunning([this] { return Caption("lblFileCount") == "Files downloaded: 1"; },
              [this] { Control<QPushButton>("btnAbort")->click(); });
  const auto second = Clock::now();
  Click("btnStart");
  EXPECT_LT(Clock::now() - second, 10s) << "not the minute of the wait";
  EXPECT_EQ(server_->RequestCount(), 4u);
}

// A busy answer with Retry-After fails its item as before (no retry asked) and holds the next
// request to its host that long, counted down in place of the progress.
TEST_F(OptionsTest, ABusyHostsPauseIsCountedDownInPlaceOfTheProgress) {
  ShowConciseRunWindow();
  const std::string busy = server_->url("/busy/10?status=429&retry_after=2");
  const std::string next = server_->url("/files/10");
  SetURLList(busy + "\n" + next + "\n");
  std::string seen;
  WhenRunning(
      [this] {
        return Control<QLabel>("lblCurrFile")->isVisible() &&
               Caption("lblCurrFile").starts_with("Current File: host busy");
      },
      [&] { seen = Caption("lblCurrFile"); });
  Click("btnStart");
  EXPECT_TRUE(seen == "Current File: host busy, waiting 2 s" ||
              seen == "Current File: host busy, waiting 1 s")
      << seen;
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "FAIL: " + busy + " - HTTP/1.1 429 Too Many Requests", "ok: " + next}));
  const std::vector<RecordedRequest> requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_GE(requests[1].receivedAt - requests[0].receivedAt, std::chrono::milliseconds(1900));
  EXPECT_FALSE(Caption("lblCurrFile").starts_with("Current File: host busy"))
      << "the count is taken away";
}

TEST_F(OptionsTest, RetryAsksABusyServerAgainAndCountsTheLastAnswer) {
  ShowConciseRunWindow();
  Tick("chkRetryBusy");
  const std::string address = server_->url("/busy/10?times=2&retry_after=0");
  SetURLList(address + "\n");
  Click("btnStart");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Retry in 0 s: HTTP/1.1 503 Service Unavailable",
                                                  "Retry in 0 s: HTTP/1.1 503 Service Unavailable",
                                                  "ok: " + address}));
  EXPECT_EQ(server_->RequestCount(), 3u);
  EXPECT_EQ(Caption("lblLastError"), "Last Error: ---");
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 1");
}

TEST_F(OptionsTest, APageSentForAPictureIsAnErrorThatKeepsTheOldFile) {
  ShowRunWindow();
  Tick("chkRejectPages");
  dest_.write("File_1.jpg", "mine");
  SetSequence1(server_->url("/page/%s.jpg"), 1, 1);
  Click("btnStart");
  EXPECT_EQ(Caption("lblLastError"), "Last Error: Not a file: the server sent a web page");
  EXPECT_EQ(DestFiles(), std::set<std::string>{"File_1.jpg"});
  EXPECT_EQ(DestContent("File_1.jpg"), "mine");
}

TEST_F(OptionsTest, StopWithoutAskingEndsTheRunAtTheCountOfIdenticalErrors) {
  ShowRunWindow();
  Tick("chkAutoAbort");
  SetValue("spnAutoAbort", 5);
  EXPECT_TRUE(Enabled("chkAutoAbortQuiet"));
  Tick("chkAutoAbortQuiet");
  SetSequence1(server_->url("/status/404?n=%s"), 1, 20);
  Click("btnStart");
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(server_->RequestCount(), 5u);
  EXPECT_EQ(LogLines().back(), "Stopped after 5 identical errors");
  ExpectIdle();
}

// A run whose program is killed: the values that resume the series reach the store within
// five seconds, not only at the next start of a run or close.
TEST(ProgressSurvivesACrash, AKilledRunLeavesTheLastGoodValueInTheStore) {
  std::atomic<bool> release{false};
  TestServer server([&release](httplib::Server &s) {
    s.Get(R"(/item/(\d+))", [&release](const httplib::Request &req, httplib::Response &res) {
      if (req.matches[1].str() != "4") {
        res.set_content("item " + req.matches[1].str(), "application/octet-stream");
        return;
      }
      // The fourth item hangs until the test ends.
      res.set_content_provider(10, "application/octet-stream",
                               [&release](size_t, size_t, httplib::DataSink &) {
                                 while (!release) std::this_thread::sleep_for(10ms);
                                 return false;
                               });
    });
  });
  TempDir config;
  TempDir dest;
  QProcess child;
  StartRunChild(child, config,
                "WebSite=" + server.url("/item/%s") +
                    "\nStart1=1\nFinish1=9\nDigits1=1\nAutoAbort=False\nDestFolder=" +
                    dest.folder() + "\n");
  ASSERT_TRUE(child.waitForStarted(10000));
  const auto deadline = Clock::now() + 20s;
  while (server.RequestCount() < 4 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(server.RequestCount(), 4u) << child.readAllStandardError().toStdString();
  // More than the five seconds the values may wait, then the program dies without a word.
  std::this_thread::sleep_for(6s);
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  child.waitForFinished(10000);
  release = true;

  const std::string stored = ReadWholeFile(config.path() / kRunChildSettings);
  EXPECT_NE(stored.find("Seq1LastGoodValue=Last: 3"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Seq1Value=4"), std::string::npos) << stored;
}

} // namespace
} // namespace kestrawl::test
