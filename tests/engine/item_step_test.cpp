/*
 * Tests DownloadFile, the step that turns one item's transfer into log lines, counters, captions
 * and questions on the run window. It uses a FakeRunWindow that records what the step writes and
 * answers questions from a scripted list, and a ScriptedTransfer that says whether the item is
 * skipped and how Await ends. Window fields such as FConsecutiveErrors, FLastErrorText and
 * FAbortRequested carry state from one call to the next. The series tests therefore reuse one
 * window across several items. Passing true as the last argument gives one sleep and no Await in
 * the first test, while the concise test, passing false, sees one Await.
 */
#include "engine/item_step.hpp"

#include "fake_run_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

using test::FakeRunWindow;

// The item's transfer as the run would hand it over: skipped or not, and how it ends.
struct ScriptedTransfer : ItemTransfer {
  // When true, DownloadFile takes the skipped path and never calls Await.
  bool skipped = false;
  // By default the transfer ends Done with no error; tests replace this to fail, throw or cancel.
  std::function<ItemTransferEnd()> end = [] { return ItemTransferEnd{ItemTransferEnd::Done, {}}; };
  // Counts Await calls, so tests can tell whether the step waited on the transfer.
  int awaits = 0;

  bool Skipped() override { return skipped; }
  ItemTransferEnd Await() override {
    ++awaits;
    return end();
  }
  // The text is captured by value, so the lambda stays valid after the caller's string is gone.
  void FailWith(const std::string &error) {
    end = [error] { return ItemTransferEnd{ItemTransferEnd::Failed, error}; };
  }
};

// Copies the window's log into a vector so it compares directly against a vector of expected
// lines.
std::vector<std::string> Lines(const FakeRunWindow &window) {
  return {window.log.begin(), window.log.end()};
}

TEST(DownloadFile, TestRunInDetailedStyleLogsThreeLinesWaitsAndCounts) {
  FakeRunWindow window;
  ScriptedTransfer transfer;
  int32_t count = 4;
  EXPECT_EQ(DownloadFile(window, transfer, "http://h/a.jpg", "/d/File_1.jpg", count, true),
            ItemResult::Downloaded);
  EXPECT_EQ(Lines(window),
            (std::vector<std::string>{"", "Downloading: http://h/a.jpg", "To: /d/File_1.jpg"}));
  // The counter passed by reference rises from 4 to 5, and the label shows the new value.
  EXPECT_EQ(count, 5);
  EXPECT_EQ(window.sleeps, 1);
  EXPECT_EQ(transfer.awaits, 0);
  EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 5");
}

TEST(DownloadFile, ConciseStyleLogsOnlyTheSuccess) {
  FakeRunWindow window;
  ScriptedTransfer transfer;
  window.fields.FConciseLog = true;
  int32_t count = 0;
  EXPECT_EQ(DownloadFile(window, transfer, "http://h/a.jpg", "/d/a.jpg", count, false),
            ItemResult::Downloaded);
  EXPECT_EQ(Lines(window), (std::vector<std::string>{"ok: http://h/a.jpg"}));
  EXPECT_EQ(transfer.awaits, 1);
}

TEST(DownloadFile, LogKeepsAThousandLinesBeforeAnItemAddsItsOwn) {
  for (const int before : {1000, 1003}) {
    SCOPED_TRACE(before);
    FakeRunWindow window;
    ScriptedTransfer transfer;
    for (int i = 0; i < before; ++i) window.log.push_back("line " + std::to_string(i));
    int32_t count = 0;
    DownloadFile(window, transfer, "http://h/a", "/d/a", count, true);
    EXPECT_EQ(window.log.size(), 1003u);
    EXPECT_EQ(window.log.front(), before == 1000 ? "line 0" : "line 3");
  }
}

struct FailureCase {
  const char *name;
  bool concise;
  // The back-end that fetched the item; the option says the other one by the time it is
  // reported, and the line follows the back-end.
  bool systemDownload;
  const char *line;
};

TEST(DownloadFile, FailureLogLineFollowsTheStyleAndTheBackEnd) {
  // Detailed style puts the error between asterisks; concise writes FAIL with the address, and
  // adds the error only for the client back-end.
  const FailureCase cases[] = {
      {"detailed", false, false, "*** ERROR: HTTP/1.1 404 Not Found***"},
      {"concise", true, false, "FAIL: http://h/a - HTTP/1.1 404 Not Found"},
      {"concise, system download", true, true, "FAIL: http://h/a"},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunWindow window;
    ScriptedTransfer transfer;
    window.fields.FConciseLog = c.concise;
    // useIE is set opposite to the back-end in the transfer's end, so a line matching the case
    // must come from that end, not from the window option.
    window.useIE = !c.systemDownload;
    transfer.end = [&c] {
      return ItemTransferEnd{ItemTransferEnd::Failed, "HTTP/1.1 404 Not Found",
                             c.systemDownload ? TransferBackEnd::SystemDownload
                                              : TransferBackEnd::Client};
    };
    int32_t count = 0;
    EXPECT_EQ(DownloadFile(window, transfer, "http://h/a", "/d/a", count, false),
              ItemResult::Failed);
    EXPECT_EQ(window.log.back(), c.line);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 0");
  }
}

// Each outcome is an error text, or empty for a success.
TEST(DownloadFile, IdenticalErrorsInARowAreCounted) {
  struct Series {
    std::vector<std::string> outcomes;
    std::vector<std::string> captions; // after each failure
    int32_t consecutive;
  };
  // Three E's in a row raise the caption through (2times ) and (3times ) to a count of 3; a
  // different error or a success in between starts the series again at 1.
  const Series series[] = {
      {{"E", "E", "E"}, {"Last Error: E", "Last Error: E (2times )", "Last Error: E (3times )"}, 3},
      {{"E", "F", "E"}, {"Last Error: E", "Last Error: F", "Last Error: E"}, 1},
      {{"E", "", "E"}, {"Last Error: E", "Last Error: E"}, 1},
  };
  for (const Series &s : series) {
    SCOPED_TRACE(::testing::PrintToString(s.outcomes));
    FakeRunWindow window;
    ScriptedTransfer transfer;
    std::vector<std::string> captions;
    int32_t count = 0;
    for (const std::string &outcome : s.outcomes) {
      if (outcome.empty()) {
        transfer.end = [] { return ItemTransferEnd{ItemTransferEnd::Done, {}}; };
      } else {
        transfer.FailWith(outcome);
      }
      const bool ok = DownloadFile(window, transfer, "http://h/a", "/d/a", count, false) ==
                      ItemResult::Downloaded;
      EXPECT_EQ(ok, outcome.empty());
      if (!ok) {
        captions.push_back(window.lastErrorCaption);
        // The hint always matches the caption.
        EXPECT_EQ(window.lastErrorHint, window.lastErrorCaption);
      } else {
        // A success resets the series count but leaves FLastErrorText as it was.
        EXPECT_EQ(window.fields.FConsecutiveErrors, 0);
        EXPECT_EQ(window.fields.FLastErrorText, "E") << "a success keeps the last error text";
      }
    }
    EXPECT_EQ(captions, s.captions);
    EXPECT_EQ(window.fields.FConsecutiveErrors, s.consecutive);
  }
}

// With autoAbort on and the fake's default count, the question comes at the fifth identical error;
// answering No turns autoAbort off, so the sixth error asks nothing.
TEST(DownloadFile, AsksToAbortAtTheFifthIdenticalErrorAndNotAgainAfterNo) {
  FakeRunWindow window;
  ScriptedTransfer transfer;
  window.autoAbort = true;
  window.answers = {Answer::No};
  transfer.FailWith("E");
  int32_t count = 0;
  for (int i = 1; i <= 6; ++i) {
    DownloadFile(window, transfer, "http://h/a", "/d/a", count, false);
    EXPECT_EQ(window.questions.size(), i < 5 ? 0u : 1u) << "after error " << i;
  }
  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(window.questions[0].kind, QuestionKind::Information);
  EXPECT_EQ(window.questions[0].text, "5 consecutive errors encountered - Abort?");
  EXPECT_FALSE(window.autoAbort);
  EXPECT_FALSE(window.fields.FAbortRequested);
}

TEST(DownloadFile, AbortQuestionAnsweredOtherwiseRequestsTheAbort) {
  for (const Answer answer : {Answer::Yes, Answer::Other}) {
    FakeRunWindow window;
    ScriptedTransfer transfer;
    window.autoAbort = true;
    // A count of 1 makes the first error ask; Yes and Other both request the abort and leave
    // autoAbort on.
    window.spins[RunSpin::AutoAbortCount] = 1;
    window.answers = {answer};
    transfer.FailWith("E");
    int32_t count = 0;
    DownloadFile(window, transfer, "http://h/a", "/d/a", count, false);
    EXPECT_TRUE(window.fields.FAbortRequested);
    EXPECT_TRUE(window.autoAbort);
  }
}

// An empty address or file name fails before any transfer: one error question, nothing logged, and
// the counter, series and caption untouched. Answering No sets FAbortRequested, while Yes or Other
// clear it.
TEST(DownloadFile, MissingInputsBecomeTheErrorQuestionWithoutLogOrCount) {
  struct Case {
    const char *address;
    const char *fileName;
    const char *message;
  };
  for (const Case &c :
       {Case{"", "/d/a", "Source is invalid"}, Case{"http://h/a", "", "Dest is invalid"}}) {
    for (const Answer answer : {Answer::No, Answer::Yes, Answer::Other}) {
      SCOPED_TRACE(c.message);
      FakeRunWindow window;
      ScriptedTransfer transfer;
      // Starting from the opposite value shows that the answer sets the flag rather than leaving
      // it alone.
      window.fields.FAbortRequested = answer != Answer::No;
      window.fields.FConsecutiveErrors = 2;
      window.fields.FLastErrorText = "E";
      window.answers = {answer};
      int32_t count = 3;
      EXPECT_EQ(DownloadFile(window, transfer, c.address, c.fileName, count, true),
                ItemResult::Failed);
      ASSERT_EQ(window.questions.size(), 1u);
      EXPECT_EQ(window.questions[0].kind, QuestionKind::Error);
      EXPECT_EQ(window.questions[0].text, std::string("An error was encountered: ") + c.message +
                                              "\r\n\r\nContinue downloading?");
      EXPECT_EQ(window.fields.FAbortRequested, answer == Answer::No);
      EXPECT_TRUE(window.log.empty());
      EXPECT_EQ(window.fields.FConsecutiveErrors, 2);
      EXPECT_EQ(window.lastErrorCaption, "Last Error: ---");
      EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 3");
    }
  }
}

TEST(DownloadFile, UnexpectedErrorInTheTransferBecomesTheErrorQuestion) {
  FakeRunWindow window;
  ScriptedTransfer transfer;
  // An exception from Await becomes the error question with its message, and the item counts as
  // Failed.
  transfer.end = []() -> ItemTransferEnd { throw std::runtime_error("Out of memory"); };
  int32_t count = 0;
  EXPECT_EQ(DownloadFile(window, transfer, "http://h/a", "/d/a", count, false), ItemResult::Failed);
  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_EQ(window.questions[0].text,
            "An error was encountered: Out of memory\r\n\r\nContinue downloading?");
}

TEST(DownloadFile, PauseHoldsTheItemBlinkingUntilReleased) {
  FakeRunWindow window;
  ScriptedTransfer transfer;
  window.pauseDown = true;
  // Runs on each pause beat; the banner must be visible on every beat, and the third beat releases
  // the pause.
  window.onPauseBeat = [&window] {
    EXPECT_TRUE(window.bannerVisible);
    if (window.pauseBeats == 3) window.pauseDown = false;
  };
  int32_t count = 0;
  EXPECT_EQ(DownloadFile(window, transfer, "http://h/a", "/d/a", count, false),
            ItemResult::Downloaded);
  EXPECT_EQ(window.pauseBeats, 3);
  EXPECT_EQ(count, 1) << "the transfer comes before the pause";
}

TEST(DownloadFile, AbortEndsThePauseWait) {
  FakeRunWindow window;
  ScriptedTransfer transfer;
  window.pauseDown = true;
  // An abort on the first beat ends the wait even though the pause is still held down.
  window.onPauseBeat = [&window] { window.fields.FAbortRequested = true; };
  int32_t count = 0;
  DownloadFile(window, transfer, "http://h/a", "/d/a", count, false);
  EXPECT_EQ(window.pauseBeats, 1);
  EXPECT_TRUE(window.pauseDown);
}

TEST(DownloadFile, ASkippedItemIsLoggedEndsTheErrorSeriesAndCountsNothing) {
  for (const bool concise : {false, true}) {
    SCOPED_TRACE(concise ? "concise" : "detailed");
    FakeRunWindow window;
    ScriptedTransfer transfer;
    transfer.skipped = true;
    window.fields.FConciseLog = concise;
    window.fields.FConsecutiveErrors = 4;
    window.fields.FLastErrorText = "E";
    int32_t count = 2;
    // A skip returns Skipped without awaiting, leaves the count at 2, and resets the error series
    // to 0 but keeps the last error text.
    EXPECT_EQ(DownloadFile(window, transfer, "http://h/a.jpg", "/d/F_1.jpg", count, false),
              ItemResult::Skipped);
    const std::vector<std::string> expected =
        concise ? std::vector<std::string>{"skip: http://h/a.jpg"}
                : std::vector<std::string>{"", "Skipped: /d/F_1.jpg"};
    EXPECT_EQ(Lines(window), expected);
    EXPECT_EQ(transfer.awaits, 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(window.fields.FConsecutiveErrors, 0);
    EXPECT_EQ(window.fields.FLastErrorText, "E");
    EXPECT_EQ(window.labels[RunLabel::FileCount], "Files downloaded: 2");
  }
}

TEST(DownloadFile, ACancelledTransferIsLoggedAsAbortedButNeitherCountedNorAnError) {
  struct Case {
    bool concise;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {false, {"", "Downloading: http://h/a", "To: /d/a", "*** Aborted ***"}},
      {true, {"aborted: http://h/a"}},
  };
  for (const Case &c : cases) {
    FakeRunWindow window;
    window.fields.FConciseLog = c.concise;
    ScriptedTransfer transfer;
    // The transfer raises FAbortRequested itself, so the step finds the abort already set when
    // Await returns.
    transfer.end = [&window] {
      window.fields.FAbortRequested = true;
      return ItemTransferEnd{ItemTransferEnd::Cancelled, {}};
    };
    window.fields.FConsecutiveErrors = 1;
    window.pauseDown = true;
    int32_t count = 0;
    // A cancel returns Failed, but the count, the error series and the "---" caption stay as they
    // were, and the held pause is never waited on.
    EXPECT_EQ(DownloadFile(window, transfer, "http://h/a", "/d/a", count, false),
              ItemResult::Failed);
    EXPECT_EQ(Lines(window), c.log);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(window.fields.FConsecutiveErrors, 1);
    EXPECT_EQ(window.lastErrorCaption, "Last Error: ---");
    EXPECT_EQ(window.pauseBeats, 0) << "an abort ends the item without the pause wait";
  }
}

TEST(DownloadFile, StopWithoutAskingEndsTheRunAtTheCountAndSaysSo) {
  FakeRunWindow window;
  ScriptedTransfer transfer;
  transfer.FailWith("E");
  window.autoAbort = true;
  // Quiet mode stops at the count without a question and writes the reason to the log, leaving
  // autoAbort on.
  window.autoAbortQuiet = true;
  window.spins[RunSpin::AutoAbortCount] = 5;
  int32_t count = 0;
  for (int i = 1; i <= 5; ++i) {
    // The flag must stay clear through the first four errors and be raised only by the fifth.
    EXPECT_FALSE(window.fields.FAbortRequested) << "before error " << i;
    DownloadFile(window, transfer, "http://h/a", "/d/a", count, false);
  }
  EXPECT_TRUE(window.fields.FAbortRequested);
  EXPECT_TRUE(window.questions.empty());
  EXPECT_EQ(window.log.back(), "Stopped after 5 identical errors");
  EXPECT_TRUE(window.autoAbort);
}

} // namespace
} // namespace kestrawl
