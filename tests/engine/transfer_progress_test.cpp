#include "engine/transfer_progress.hpp"

#include "engine/back_ends.hpp"
#include "engine/curl_transfers.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace kestrawl {
namespace {

// A label that remembers what it shows and every change made to it, as text:
// "visible", "hidden", or the caption set.
class FakeLabel : public ProgressLabel {
public:
  void SetVisible(bool value) override {
    visible = value;
    changes.push_back(value ? "visible" : "hidden");
  }
  void SetCaption(const std::string &value) override {
    caption = value;
    changes.push_back(value);
  }

  bool visible = false;
  std::string caption = "Current File: ---";
  std::vector<std::string> changes;
};

TEST(TransferProgressDisplay, BeginShowsTheLabelAndKeepsItsCaption) {
  FakeLabel label;
  TransferProgressDisplay display(label);
  display.IdHTTP1WorkBegin(1000);
  EXPECT_TRUE(label.visible);
  EXPECT_EQ(label.caption, "Current File: ---");
  EXPECT_EQ(display.WorkCountMax(), 1000);
}

TEST(TransferProgressDisplay, EndHidesTheLabelAndKeepsTheLastPercentage) {
  FakeLabel label;
  TransferProgressDisplay display(label);
  display.IdHTTP1WorkBegin(1000);
  display.IdHTTP1Work(500);
  display.IdHTTP1WorkEnd();
  EXPECT_FALSE(label.visible);
  EXPECT_EQ(label.caption, "Current File: 50%");
  EXPECT_EQ(display.WorkCountMax(), 0);

  // The next transfer shows the old caption until its first update.
  display.IdHTTP1WorkBegin(10);
  EXPECT_EQ(label.caption, "Current File: 50%");
  display.IdHTTP1Work(1);
  EXPECT_EQ(label.caption, "Current File: 10%");
}

TEST(TransferProgressDisplay, WorkAfterTheEndChangesNothing) {
  FakeLabel label;
  TransferProgressDisplay display(label);
  display.IdHTTP1WorkBegin(1000);
  display.IdHTTP1WorkEnd();
  display.IdHTTP1Work(500);
  EXPECT_EQ(label.caption, "Current File: ---");
}

// A total, the counts reported, and the caption after each count.
struct ProgressCase {
  int64_t total;
  std::vector<int64_t> counts;
  std::vector<std::string> captions;
};

void PrintTo(const ProgressCase &c, std::ostream *os) {
  *os << "total " << c.total;
}

class TransferProgressCaptions : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(TransferProgressCaptions, ShowTheClampedPercentage) {
  const ProgressCase &c = GetParam();
  FakeLabel label;
  TransferProgressDisplay display(label);
  display.IdHTTP1WorkBegin(c.total);
  for (size_t i = 0; i < c.counts.size(); ++i) {
    SCOPED_TRACE(c.counts[i]);
    display.IdHTTP1Work(c.counts[i]);
    EXPECT_EQ(label.caption, c.captions[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferProgressCaptions,
    ::testing::Values(
        ProgressCase{1000,
                     {1, 4, 5, 6, 500, 994, 995, 999, 1000},
                     {"Current File: 1%", "Current File: 1%", "Current File: 1%",
                      "Current File: 1%", "Current File: 50%", "Current File: 99%",
                      "Current File: 99%", "Current File: 99%", "Current File: 100%"}},
        ProgressCase{2, {1, 2}, {"Current File: 50%", "Current File: 100%"}},
        ProgressCase{8, {1, 3}, {"Current File: 12%", "Current File: 38%"}},
        // A total of 0 or 1 never updates the caption.
        ProgressCase{1, {0, 1, 5}, {"Current File: ---", "Current File: ---", "Current File: ---"}},
        ProgressCase{0, {0, 1000}, {"Current File: ---", "Current File: ---"}},
        // Only the low 32 bits count: 2^32 + 1000 reads as 1000, and the count likewise.
        ProgressCase{(int64_t{1} << 32) + 1000,
                     {(int64_t{1} << 32) + 500, 1000},
                     {"Current File: 50%", "Current File: 100%"}},
        // 2^31 reads as a negative total: no update.
        ProgressCase{int64_t{1} << 31, {1000}, {"Current File: ---"}},
        // A count beyond the total is not held at 100.
        ProgressCase{100, {150}, {"Current File: 150%"}}));

TEST(TransferProgressDisplay, LowBitsOfTheTotalAreKept) {
  FakeLabel label;
  TransferProgressDisplay display(label);
  display.IdHTTP1WorkBegin((int64_t{1} << 32) + 7);
  EXPECT_EQ(display.WorkCountMax(), 7);
  display.IdHTTP1WorkBegin(int64_t{0xFFFFFFFF});
  EXPECT_EQ(display.WorkCountMax(), -1);
}

// The client's events of one transfer at a time, handed to a display as the run hands those
// of the item it reports.
class ToDisplay : public TransferListener {
public:
  explicit ToDisplay(HttpWorkListener &display) : display_(display) {}
  void OnWorkBegin(TransferId, int64_t total) override { display_.OnWorkBegin(total); }
  void OnWork(TransferId, int64_t count) override { display_.OnWork(count); }
  void OnWorkEnd(TransferId) override { display_.OnWorkEnd(); }

private:
  HttpWorkListener &display_;
};

// The display on a real client against the test server: the changes the label sees.
class TransferProgressOnTheClient : public ::testing::Test {
protected:
  TransferProgressOnTheClient() { client.SetListener(&toDisplay); }

  std::vector<std::string> Fetch(const std::string &path) {
    label.changes.clear();
    std::string error;
    EXPECT_TRUE(DownloadViaHTTP(client, server.url(path), dir.folder() + "file", error)) << error;
    return label.changes;
  }

  test::TestServer server;
  test::TempDir dir;
  FakeLabel label;
  TransferProgressDisplay display{label};
  ToDisplay toDisplay{display};
  QtEventLoop loop;
  CurlTransferService client{loop};
};

TEST_F(TransferProgressOnTheClient, AThousandBytesShowOneThenNinetyNineThenAHundred) {
  // The body arrives as 1 byte, then 994 more (995 in all), then the last 5, each piece
  // sent only once the display has shown the one before.
  class Gating : public HttpWorkListener {
  public:
    Gating(TransferProgressDisplay &display, test::TestServer &server)
        : display_(display), server_(server) {}
    void OnWorkBegin(int64_t aWorkCountMax) override { display_.OnWorkBegin(aWorkCountMax); }
    void OnWork(int64_t aWorkCount) override {
      display_.OnWork(aWorkCount);
      server_.OpenGate();
    }
    void OnWorkEnd() override { display_.OnWorkEnd(); }

  private:
    TransferProgressDisplay &display_;
    test::TestServer &server_;
  } gating(display, server);
  ToDisplay toGating(gating);
  client.SetListener(&toGating);
  EXPECT_EQ(Fetch("/slow/1000?steps=1,994,5&gated=1"),
            (std::vector<std::string>{"visible", "Current File: 1%", "Current File: 99%",
                                      "Current File: 100%", "hidden"}));
}

TEST_F(TransferProgressOnTheClient, OneByteLeavesTheCaptionAlone) {
  EXPECT_EQ(Fetch("/files/1"), (std::vector<std::string>{"visible", "hidden"}));
  EXPECT_EQ(label.caption, "Current File: ---");
}

TEST_F(TransferProgressOnTheClient, ABodyWithoutLengthLeavesTheCaptionAlone) {
  EXPECT_EQ(Fetch("/chunked/5000"), (std::vector<std::string>{"visible", "hidden"}));
  EXPECT_EQ(display.WorkCountMax(), 0);
}

TEST_F(TransferProgressOnTheClient, AFailedTransferHidesTheLabel) {
  std::string error;
  EXPECT_FALSE(
      DownloadViaHTTP(client, server.url("/cut/1000?after=500"), dir.folder() + "file", error));
  ASSERT_FALSE(label.changes.empty());
  EXPECT_EQ(label.changes.front(), "visible");
  EXPECT_EQ(label.changes.back(), "hidden");
  EXPECT_FALSE(label.visible);
  EXPECT_EQ(display.WorkCountMax(), 0);
}

} // namespace
} // namespace kestrawl
