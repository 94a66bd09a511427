// The Series Map window over a real archive in a temporary folder, offscreen: its cells,
// legend and text, tool tips, opening a saved file, reading off the window's thread, live
// updates during a run; and the main window's two commands on the archive, Series Map... and
// Retry Failed, against the local test server.

#include "archive/series_archive.hpp"
#include "engine/run_archive.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "preview/u_preview.hpp"
#include "ui/main_window_fixture.hpp"
#include "ui/series_map_window.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

constexpr int kWaitMs = 30000;

ArchiveRecord Item(const std::string &series, int64_t value, ArchiveOutcome outcome,
                   const std::string &fileName = {}) {
  ArchiveRecord r;
  r.series = series;
  r.value1 = value;
  r.address = "http://127.0.0.1/p/" + std::to_string(value) + ".jpg";
  r.fileName = fileName;
  r.outcome = outcome;
  if (outcome == ArchiveOutcome::Failed) r.errorText = "HTTP/1.1 503 Service Unavailable";
  return r;
}

// Waits until the window shows a map of that many items, read to the end.
bool ShowsItems(SeriesMapWindow &window, int64_t items) {
  QSignalSpy shown(&window, &SeriesMapWindow::MapShown);
  QElapsedTimer waited;
  waited.start();
  while (window.Map().items != items || window.Reading()) {
    if (waited.elapsed() > kWaitMs) return false;
    shown.wait(1000);
  }
  return true;
}

class SeriesMapWindowTest : public ::testing::Test {
protected:
  std::unique_ptr<SeriesMapWindow> Open(const std::string &series) {
    auto window = std::make_unique<SeriesMapWindow>([this, series] {
      return SeriesMapSource{file_, series};
    });
    window->show();
    return window;
  }
  QString Legend(SeriesMapWindow &window, const char *outcome) {
    auto *label = window.findChild<QLabel *>(QString("lblLegend_") + outcome);
    return label != nullptr ? label->accessibleName() : QString("(none)");
  }

  TempDir dir_;
  std::string file_ = dir_.folder() + "archive.sqlite";
  RecordedShell shell_;
};

TEST_F(SeriesMapWindowTest, ShowsTheSeriesAsCellsWithLegendTextToolTipsAndFiles) {
  const std::string saved = dir_.write("File_1.jpg", "one");
  {
    SeriesArchive archive(file_);
    archive.Record(Item("s%s", 1, ArchiveOutcome::Saved, saved));
    archive.Record(Item("s%s", 2, ArchiveOutcome::Missing));
    archive.Record(Item("s%s", 3, ArchiveOutcome::Missing));
    archive.Record(Item("s%s", 4, ArchiveOutcome::Failed));
    archive.Record(Item("s%s", 5, ArchiveOutcome::Saved, dir_.folder() + "gone.jpg"));
    archive.Record(Item("other%s", 1, ArchiveOutcome::Failed));
  }
  const auto window = Open("s%s");
  window->Refresh();
  ASSERT_TRUE(ShowsItems(*window, 5));
  EXPECT_EQ(window->Map().cells.size(), 5U);
  EXPECT_EQ(Legend(*window, "saved"), "saved: 2");
  EXPECT_EQ(Legend(*window, "missing"), "missing: 2");
  EXPECT_EQ(Legend(*window, "failed"), "failed: 1");
  EXPECT_EQ(Legend(*window, "placeholder"), "placeholder: 0");
  const auto *text = window->findChild<QPlainTextEdit *>("memSeriesMapText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->accessibleName(), "Series map as text");
  EXPECT_TRUE(
      text->toPlainText().contains("missing: 2-3; failed: 4 (HTTP/1.1 503 Service Unavailable)"))
      << text->toPlainText().toStdString();

  auto *view = window->findChild<SeriesMapView *>("viewSeriesMap");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->accessibleName(), "Series map cells");
  // The colour of each cell is its outcome's.
  const QImage picture = view->grab().toImage();
  const std::vector<ArchiveOutcome> outcomes = {ArchiveOutcome::Saved, ArchiveOutcome::Missing,
                                                ArchiveOutcome::Missing, ArchiveOutcome::Failed,
                                                ArchiveOutcome::Saved};
  for (int i = 0; i < 5; ++i) {
    const QPoint centre = view->CellRect(i).center() * picture.devicePixelRatio();
    EXPECT_EQ(picture.pixelColor(centre), SeriesMapWindow::OutcomeColour(outcomes[i])) << i;
  }

  const QPoint failed = view->CellRect(3).center();
  QHelpEvent help(QEvent::ToolTip, failed, view->mapToGlobal(failed));
  QApplication::sendEvent(view, &help);
  EXPECT_EQ(QToolTip::text(), "Value 4: failed\nhttp://127.0.0.1/p/4.jpg\n"
                              "HTTP/1.1 503 Service Unavailable");

  // A double-click opens a saved file that is there, and nothing else.
  for (int i : {1, 3, 4, 0}) {
    QTest::mouseDClick(view, Qt::LeftButton, {}, view->CellRect(i).center());
  }
  EXPECT_EQ(shell_.Opened(), (std::vector<std::string>{saved}));
}

TEST_F(SeriesMapWindowTest, ALongSeriesIsReadOffTheWindowsThreadAndDrawnByRanges) {
  constexpr int64_t kItems = 20000;
  {
    SeriesArchive archive(file_);
    for (int64_t value = 1; value <= kItems; ++value) {
      archive.Record(
          Item("long%s", value, value == 15000 ? ArchiveOutcome::Failed : ArchiveOutcome::Saved));
    }
  }
  const auto window = Open("long%s");
  window->Refresh();
  // The read goes on while the window's thread carries on.
  EXPECT_EQ(window->Map().items, 0);
  EXPECT_TRUE(window->Reading());
  ASSERT_TRUE(ShowsItems(*window, kItems));
  ASSERT_EQ(window->Map().cells.size(), SeriesMapWindow::kMostCells);
  const int64_t perCell = kItems / static_cast<int64_t>(SeriesMapWindow::kMostCells);
  const SeriesMapCell &worst = window->Map().cells[(15000 - 1) / perCell];
  EXPECT_EQ(worst.worst, ArchiveOutcome::Failed);
  EXPECT_EQ(worst.items, perCell);
  EXPECT_EQ(window->Map().cells[0].worst, ArchiveOutcome::Saved);
}

TEST_F(SeriesMapWindowTest, DuringARunTheMapFollowsWhatTheArchiveRecords) {
  SeriesArchive archive(file_);
  archive.Record(Item("s%s", 1, ArchiveOutcome::Saved));
  archive.Flush();
  const auto window = Open("s%s");
  window->SetRunning(true);
  ASSERT_TRUE(ShowsItems(*window, 1));
  archive.Record(Item("s%s", 2, ArchiveOutcome::Missing));
  archive.Flush();
  // No one asks again: the map reads the archive by itself while the run goes on.
  ASSERT_TRUE(ShowsItems(*window, 2));
  EXPECT_EQ(window->Map().cells[1].worst, ArchiveOutcome::Missing);
  // The end of the run reads once more, and then the map stays as it is.
  window->SetRunning(false);
  ASSERT_TRUE(ShowsItems(*window, 2));
  archive.Record(Item("s%s", 3, ArchiveOutcome::Saved));
  archive.Flush();
  QTest::qWait(3 * SeriesMapWindow::kLiveMilliseconds);
  EXPECT_EQ(window->Map().items, 2);
}

// The main window against the local test server: /grow/<n>.png answers "picture <n>", or a
// status or a body the test sets for that n.
class SeriesCommandsTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The window records into the user's archive: this test's own, in the test's data home.
    for (const char *end : {"", "-wal", "-shm"}) {
      std::filesystem::remove(DefaultArchiveFile() + end);
    }
    server_ = std::make_unique<TestServer>([this](httplib::Server &server) {
      server.Get(
          R"(/grow/([0-9]+)\.png)", [this](const httplib::Request &req, httplib::Response &res) {
            const int n = std::stoi(req.matches[1].str());
            const std::lock_guard lock(mutex_);
            requested_.push_back(n);
            if (const auto status = statuses_.find(n); status != statuses_.end()) {
              res.status = status->second;
              return;
            }
            const auto body = bodies_.find(n);
            res.set_content(body != bodies_.end() ? body->second : "picture " + std::to_string(n),
                            "image/png");
          });
    });
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    server_.reset();
  }
  std::vector<int> Requested() {
    const std::lock_guard lock(mutex_);
    return requested_;
  }
  void SetStatuses(std::map<int, int> statuses) {
    const std::lock_guard lock(mutex_);
    statuses_ = std::move(statuses);
    requested_.clear();
  }
  std::string Template() const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + "/grow/%s.png";
  }
  TfrmMain &ShowSeriesWindow() {
    TfrmMain &window = ShowWindow();
    Type("edtDestFolder", dest_.folder());
    Type("edtWebSite", Template());
    SetValue("spn1Start", 1);
    SetValue("spn1Finish", 6);
    SetValue("spn1DigitCount", 1);
    Control<QCheckBox>("chkAutoAbort")->setChecked(false);
    return window;
  }
  std::string FileOf(int n) const { return dest_.folder() + "File_" + std::to_string(n) + ".png"; }
  // A first run in which items 2 and 5 get the same stand-in picture (kStandIn), and the
  // preview shown.
  static constexpr const char *kStandIn = "this picture is not there";
  TdlgPreview &RunWithStandInsAndShowPreview(TfrmMain &window) {
    {
      const std::lock_guard lock(mutex_);
      bodies_ = {{2, kStandIn}, {5, kStandIn}};
    }
    Control<QPushButton>("btnStart")->click();
    EXPECT_EQ(ReadWholeFile(FileOf(5)), kStandIn);
    window.ShowPreview();
    return *window.Preview();
  }

  TempDir dest_;
  std::unique_ptr<TestServer> server_;
  std::mutex mutex_;
  std::map<int, int> statuses_;
  std::map<int, std::string> bodies_;
  std::vector<int> requested_;
};

TEST_F(SeriesCommandsTest, RetryFailedFetchesOnlyTheFailedItemsInPlanOrder) {
  TfrmMain &window = ShowSeriesWindow();
  auto *retry = Control<QPushButton>("btnRetryFailed");
  ASSERT_NE(retry, nullptr);
  EXPECT_EQ(retry->accessibleName(), "Retry Failed");
  SetStatuses({{5, 503}, {2, 500}, {4, 404}});
  Control<QPushButton>("btnStart")->click();
  EXPECT_EQ(Requested(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  SetStatuses({{4, 404}});
  retry->click();
  // Not the missing one, and in plan order.
  EXPECT_EQ(Requested(), (std::vector<int>{2, 5}));
  EXPECT_EQ(ReadWholeFile(dest_.path() / "File_5.png"), "picture 5");
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 2");
  EXPECT_FALSE(window.MoreOptionValues().retryFailed);
  // Nothing failed is left.
  SetStatuses({});
  retry->click();
  EXPECT_TRUE(Requested().empty());
  // Start is a whole run again.
  Control<QPushButton>("btnStart")->click();
  EXPECT_EQ(Requested().size(), 6U);
}

TEST_F(SeriesCommandsTest, SeriesMapShowsTheCurrentSeriesAndFollowsARun) {
  TfrmMain &window = ShowSeriesWindow();
  auto *open = Control<QPushButton>("btnSeriesMap");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->accessibleName(), "Series map");
  SetStatuses({{3, 404}});
  Control<QPushButton>("btnStart")->click();
  open->click();
  SeriesMapWindow *map = window.SeriesMap();
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(map->isVisible());
  EXPECT_EQ(map->accessibleName(), "Series Map");
  ASSERT_TRUE(ShowsItems(*map, 6));
  EXPECT_EQ(map->Map().series, NumericSeries(Template()));
  EXPECT_EQ(map->Map().cells[2].worst, ArchiveOutcome::Missing);
  // A longer run shows in the open map.
  SetValue("spn1Finish", 9);
  Control<QPushButton>("btnStart")->click();
  ASSERT_TRUE(ShowsItems(*map, 9));
  // The window keeps one map.
  open->click();
  EXPECT_EQ(window.SeriesMap(), map);
}

TEST_F(SeriesCommandsTest, MarkAsPlaceholderDeletesTheSeriesFilesWithTheShownBytes) {
  TfrmMain &window = ShowSeriesWindow();
  TdlgPreview &preview = RunWithStandInsAndShowPreview(window);
  for (int n : {1, 2}) preview.AddFile(FileOf(n));
  ASSERT_TRUE(preview.spdPlaceholder->isVisible());
  EXPECT_EQ(preview.CurrentFile(), FileOf(2));

  dialogs_->Queue(mrYes);
  preview.spdPlaceholder->click();
  // The series' files are read off the window's thread: the question waits for them.
  EXPECT_TRUE(window.MarkingPlaceholder());
  EXPECT_TRUE(dialogs_->Shown().empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.MarkingPlaceholder(); }, kWaitMs));
  ASSERT_EQ(dialogs_->Shown().size(), 1U);
  EXPECT_NE(dialogs_->Shown()[0].text.find("Delete the 2 files of the series"), std::string::npos)
      << dialogs_->Shown()[0].text;
  for (int n : {2, 5}) EXPECT_FALSE(std::filesystem::exists(FileOf(n))) << n;
  for (int n : {1, 3, 4, 6}) EXPECT_TRUE(std::filesystem::exists(FileOf(n))) << n;
  EXPECT_EQ(preview.FileList(), (std::vector<std::string>{FileOf(1)}));
  {
    SeriesArchive archive(DefaultArchiveFile());
    const auto records = archive.Items(NumericSeries(Template()));
    ASSERT_EQ(records.size(), 6U);
    EXPECT_EQ(records[1].outcome, ArchiveOutcome::Placeholder);
    EXPECT_EQ(records[4].outcome, ArchiveOutcome::Placeholder);
    EXPECT_EQ(records[2].outcome, ArchiveOutcome::Saved);
  }
  // The next run counts those bytes as missing and keeps no file of them.
  SetStatuses({});
  Control<QPushButton>("btnStart")->click();
  EXPECT_EQ(Requested().size(), 6U);
  EXPECT_FALSE(std::filesystem::exists(FileOf(2)));
  EXPECT_FALSE(std::filesystem::exists(FileOf(5)));
  EXPECT_TRUE(std::filesystem::exists(FileOf(3)));
}

// A run reads the series' placeholders as it starts: while a marking reads the series' files,
// Start, Run Test and Retry Failed are refused on either tab, as Mark as Placeholder is during
// a run, and a run starts as usual once the marking is done, with the new placeholder.
TEST_F(SeriesCommandsTest, NoRunStartsWhileAPlaceholderIsBeingMarked) {
  TfrmMain &window = ShowSeriesWindow();
  TdlgPreview &preview = RunWithStandInsAndShowPreview(window);
  preview.AddFile(FileOf(2));
  SetStatuses({});

  preview.spdPlaceholder->click();
  // The marking hands its result to the window's thread, which none of these clicks lets run.
  ASSERT_TRUE(window.MarkingPlaceholder());
  for (const char *button : {"btnStart", "btnTest", "btnRetryFailed"}) {
    Control<QPushButton>(button)->click();
  }
  Control<QTabWidget>("PageControl1")->setCurrentWidget(Control<QWidget>("tabURLList"));
  Control<QPushButton>("btnStart")->click();
  Control<QTabWidget>("PageControl1")->setCurrentWidget(Control<QWidget>("tabNumeric"));
  EXPECT_TRUE(Requested().empty());
  ASSERT_EQ(dialogs_->Shown().size(), 4U);
  for (const ShownDialog &shown : dialogs_->Shown()) {
    EXPECT_EQ(shown.text, "A run can be started once the placeholder has been marked.");
    EXPECT_EQ(shown.type, TMsgDlgType::mtInformation);
  }
  EXPECT_TRUE(window.MarkingPlaceholder());

  dialogs_->Queue(mrYes);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.MarkingPlaceholder(); }, kWaitMs));
  ASSERT_EQ(dialogs_->Shown().size(), 5U);
  EXPECT_NE(dialogs_->Shown()[4].text.find("Delete the 2 files of the series"), std::string::npos)
      << dialogs_->Shown()[4].text;
  Control<QPushButton>("btnStart")->click();
  EXPECT_EQ(Requested().size(), 6U);
  // The run knew the new placeholder: its bytes count as missing and no file keeps them.
  EXPECT_FALSE(std::filesystem::exists(FileOf(2)));
  EXPECT_FALSE(std::filesystem::exists(FileOf(5)));
  EXPECT_TRUE(std::filesystem::exists(FileOf(3)));
}

} // namespace
} // namespace kestrawl::test
