// Whole runs from the real window, offscreen, against the local test server: files and their
// names, the URL list's unique names, the error series, Abort, Pause and the banner, closing
// the window during a run, the transfer progress label and the busy cursor.

#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "platform/progress_bar.hpp"
#include "platform/screen_cursor.hpp"
#include "platform/spin_edit.hpp"
#include "ui/form_widgets.hpp"
#include "ui/frame_pacer.hpp"
#include "ui/main_window_fixture.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class RunTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // "/img/<n>.png" answers "picture <n>", so each file's content names the address it came
    // from; the moment each picture is asked for is kept.
    server_ = std::make_unique<TestServer>([this](httplib::Server &server) {
      server.Get(R"(/img/([0-9]+)\.png)",
                 [this](const httplib::Request &req, httplib::Response &res) {
                   {
                     const std::lock_guard lock(arrivalsMutex_);
                     arrivals_.push_back(Clock::now());
                   }
                   res.set_content("picture " + req.matches[1].str(), "image/png");
                 });
    });
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    server_.reset();
  }

  // The window with the destination in the test's folder, no automatic abort question, and
  // a test run that does not really wait.
  TfrmMain &ShowRunWindow() {
    TfrmMain &window = ShowWindow();
    Type("edtDestFolder", dest_.folder());
    Control<QCheckBox>("chkAutoAbort")->setChecked(false);
    window.SetSleep([this](int32_t milliseconds) { sleeps_.push_back(milliseconds); });
    return window;
  }

  // A numeric run over sequence 1 only.
  void SetSequence1(const std::string &webSite, int32_t start, int32_t finish, int32_t digits) {
    Type("edtWebSite", webSite);
    SetValue("spn1Start", start);
    SetValue("spn1Finish", finish);
    SetValue("spn1DigitCount", digits);
  }

  void SetURLList(const std::string &lines) {
    Control<QTabWidget>("PageControl1")->setCurrentWidget(Control<QWidget>("tabURLList"));
    Control<QPlainTextEdit>("memURLList")->setPlainText(QString::fromStdString(lines));
  }

  void Click(const char *button) { Control<QPushButton>(button)->click(); }

  // Plays watch at every handling of events.
  void EveryPass(std::function<void()> watch) {
    WhenRunning(
        [watch] {
          watch();
          return false;
        },
        [] {});
  }
  bool FilesDownloaded(int count) const {
    return Caption("lblFileCount") == "Files downloaded: " + std::to_string(count);
  }

  std::vector<std::string> LogLines() const {
    const QString text = Control<QPlainTextEdit>("memInfo")->toPlainText();
    std::vector<std::string> lines;
    for (const QString &line : text.split(u'\n')) lines.push_back(line.toStdString());
    return lines;
  }
  // The files of the destination folder, by name.
  std::set<std::string> DestFiles() const {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dest_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  std::string DestContent(const std::string &name) const {
    return ReadWholeFile(dest_.path() / name);
  }
  void ExpectIdle() const {
    EXPECT_TRUE(Enabled("btnStart"));
    EXPECT_TRUE(Enabled("btnTest"));
    EXPECT_FALSE(Enabled("btnPause"));
    EXPECT_FALSE(Enabled("btnAbort"));
  }

  std::unique_ptr<TestServer> server_;
  TempDir dest_;
  std::vector<int32_t> sleeps_;
  std::mutex arrivalsMutex_;
  std::vector<Clock::time_point> arrivals_;
};

TEST_F(RunTest, ANumericRunWritesEachFileUnderItsName) {
  TfrmMain &window = ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 8, 10, 2);
  Type("edtFilePrefix", "Pic_");
  bool runningDuring = false;
  WhenRunning([] { return true; },
              [&] { runningDuring = !Enabled("btnStart") && Enabled("btnAbort"); });
  Click("btnStart");

  EXPECT_EQ(DestFiles(), (std::set<std::string>{"Pic_08.png", "Pic_09.png", "Pic_10.png"}));
  EXPECT_EQ(DestContent("Pic_08.png"), "picture 08");
  EXPECT_EQ(DestContent("Pic_10.png"), "picture 10");
  EXPECT_TRUE(runningDuring);
  ExpectIdle();
  EXPECT_EQ(Caption("lblSeq1Value"), "10");
  EXPECT_EQ(Caption("lblSeq2Value"), "---");
  EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "Last: 10");
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 3");
  EXPECT_EQ(Caption("lblLastError"), "Last Error: ---");
  EXPECT_EQ(window.windowTitle().toStdString(), "Kestrawl - 10 / 100% - DL: 3");
  const std::string dest = dest_.folder();
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "", "Downloading: " + server_->url("/img/08.png"), "To: " + dest + "Pic_08.png", "",
                "Downloading: " + server_->url("/img/09.png"), "To: " + dest + "Pic_09.png", "",
                "Downloading: " + server_->url("/img/10.png"), "To: " + dest + "Pic_10.png"}));
  EXPECT_TRUE(sleeps_.empty());
  // The settings were saved as the run began.
  EXPECT_EQ(StoredString("Start1"), "8");
  EXPECT_EQ(StoredString("FilePrefix"), "Pic_");
  // One client for the window: the items share its connection and send its headers.
  ASSERT_EQ(server_->RequestCount(), 3u);
  EXPECT_EQ(server_->ConnectionCount(), 1u);
  EXPECT_EQ(server_->LastRequest().Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(server_->LastRequest().Header("Accept"), "text/html, */*");
}

TEST_F(RunTest, ATwoSequenceRunNamesFilesByBothValues) {
  ShowRunWindow();
  Type("edtWebSite", server_->url("/img/%s%s.png"));
  SetValue("spn1Start", 1);
  SetValue("spn1Finish", 2);
  SetValue("spn2Start", 5);
  SetValue("spn2Finish", 6);
  Control<QCheckBox>("chk2HasPriority")->setChecked(true);
  Click("btnStart");
  EXPECT_EQ(DestFiles(), (std::set<std::string>{"File_1_5.png", "File_1_6.png", "File_2_5.png",
                                                "File_2_6.png"}));
  EXPECT_EQ(DestContent("File_2_5.png"), "picture 25");
  EXPECT_EQ(Caption("lblSeq2LastGoodValue"), "Last: 6");
  EXPECT_EQ(window_->windowTitle().toStdString(), "Kestrawl - 100% / 100% - DL: 4");
}

TEST_F(RunTest, AURLListGivesTheSameNameTwiceAsUniqueFiles) {
  ShowRunWindow();
  const std::string address = server_->url("/img/7.png");
  SetURLList(address + "\n\n  " + address + "  \n");
  Click("btnStart");
  EXPECT_EQ(DestFiles(), (std::set<std::string>{"File_7.png", "File_7 (2).png"}));
  EXPECT_EQ(DestContent("File_7 (2).png"), "picture 7");
  EXPECT_EQ(server_->RequestCount(), 2u);
  // The blank line is passed over; the last title is that of the third line.
  EXPECT_EQ(window_->windowTitle().toStdString(), "Kestrawl - 2 / 67% - DL: 2");
  EXPECT_EQ(Control<ProgressBar>("pbrSeq1")->Position(), 0);
  EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "Last: 2");
  ExpectIdle();
}

// A folder typed with a final "\": the run makes the folder of that name ("\" is no separator
// here) and every file of either mode and either back-end lands in it, none beside it.
struct BackslashFolderCase {
  const char *name;
  bool urlList;
  bool useIE;
};

void PrintTo(const BackslashFolderCase &c, std::ostream *os) {
  *os << c.name;
}

class BackslashFolderTest : public RunTest,
                            public ::testing::WithParamInterface<BackslashFolderCase> {};

TEST_P(BackslashFolderTest, EveryFileLandsInTheFolderTheRunMade) {
  const BackslashFolderCase &c = GetParam();
  ShowRunWindow();
  Type("edtDestFolder", " " + dest_.folder() + "pics\\ ");
  Control<QCheckBox>("chkUseIE")->setChecked(c.useIE);
  if (c.urlList) {
    SetURLList(server_->url("/img/1.png") + "\n" + server_->url("/img/2.png") + "\n");
  } else {
    SetSequence1(server_->url("/img/%s.png"), 1, 2, 1);
  }
  Click("btnStart");
  EXPECT_EQ(DestFiles(), std::set<std::string>{"pics\\"});
  std::set<std::string> inFolder;
  for (const auto &entry : fs::directory_iterator(dest_.path() / "pics\\")) {
    inFolder.insert(entry.path().filename().string());
  }
  EXPECT_EQ(inFolder, (std::set<std::string>{"File_1.png", "File_2.png"}));
  EXPECT_EQ(DestContent("pics\\/File_2.png"), "picture 2");
}

INSTANTIATE_TEST_SUITE_P(Modes, BackslashFolderTest,
                         ::testing::Values(BackslashFolderCase{"numeric", false, false},
                                           BackslashFolderCase{"url_list", true, false},
                                           BackslashFolderCase{"system_download", false, true}),
                         [](const ::testing::TestParamInfo<BackslashFolderCase> &testInfo) {
                           return testInfo.param.name;
                         });

TEST_F(RunTest, FailuresFeedTheErrorSeries) {
  TfrmMain &window = ShowRunWindow();
  window.memInfoDblClick(); // the concise style
  const std::string good = server_->url("/img/1.png");
  const std::string missing = server_->url("/status/404");
  SetURLList(good + "\n" + missing + "\n" + missing + "\n" + missing + "\n");
  std::vector<std::string> captions;
  EveryPass([&] {
    const std::string caption = Caption("lblLastError");
    if (captions.empty() || captions.back() != caption) captions.push_back(caption);
  });
  Click("btnStart");

  const std::string error = "HTTP/1.1 404 Not Found";
  EXPECT_EQ(captions, (std::vector<std::string>{"Last Error: ---", "Last Error: " + error,
                                                "Last Error: " + error + " (2times )",
                                                "Last Error: " + error + " (3times )"}));
  EXPECT_EQ(Control<QLabel>("lblLastError")->toolTip().toStdString(),
            "Last Error: " + error + " (3times )");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"ok: " + good, "FAIL: " + missing + " - " + error,
                                                  "FAIL: " + missing + " - " + error,
                                                  "FAIL: " + missing + " - " + error}));
  EXPECT_EQ(window.windowTitle().toStdString(), "Kestrawl - 3 / 75% - DL: 1- Errors: 3");
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 1");
  EXPECT_EQ(DestFiles(), std::set<std::string>{"File_1.png"});
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(RunTest, TheSystemDownloadFetchesTooAndLogsFailuresWithoutText) {
  TfrmMain &window = ShowRunWindow();
  window.memInfoDblClick();
  Control<QCheckBox>("chkUseIE")->setChecked(true);
  const std::string missing = server_->url("/status/404");
  SetURLList(server_->url("/img/3.png") + "\n" + missing + "\n");
  Click("btnStart");
  EXPECT_EQ(DestContent("File_3.png"), "picture 3");
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"ok: " + server_->url("/img/3.png"), "FAIL: " + missing}));
  EXPECT_EQ(Caption("lblLastError"), "Last Error: Unknown Error");
}

TEST_F(RunTest, TheAbortQuestionComesAtTheChosenCountOfIdenticalErrors) {
  ShowRunWindow();
  Control<QCheckBox>("chkAutoAbort")->setChecked(true);
  SetValue("spnAutoAbort", 5);
  const std::string missing = server_->url("/status/500");
  std::string list;
  for (int i = 0; i < 8; ++i) list += missing + "\n";
  SetURLList(list);
  dialogs_->Queue(mrYes);
  Click("btnStart");
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "5 consecutive errors encountered - Abort?");
  EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtInformation);
  EXPECT_EQ(dialogs_->Shown()[0].buttons, mbYes | mbNo);
  // Yes ends the run after the fifth item, before its title.
  EXPECT_EQ(server_->RequestCount(), 5u);
  EXPECT_EQ(window_->windowTitle().toStdString(), "Kestrawl - 3 / 38% - DL: 0- Errors: 4");
  ExpectIdle();
}

TEST_F(RunTest, AnsweringNoToTheAbortQuestionUnchecksTheOption) {
  ShowRunWindow();
  Control<QCheckBox>("chkAutoAbort")->setChecked(true);
  SetValue("spnAutoAbort", 5);
  std::string list;
  for (int i = 0; i < 7; ++i) list += server_->url("/status/500") + "\n";
  SetURLList(list);
  dialogs_->Queue(mrNo);
  Click("btnStart");
  EXPECT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(server_->RequestCount(), 7u);
  EXPECT_FALSE(Checked("chkAutoAbort"));
  EXPECT_FALSE(Enabled("spnAutoAbort"));
}

struct AbortCase {
  int answer;
  std::set<std::string> files;
};

void PrintTo(const AbortCase &c, std::ostream *os) {
  *os << "answer " << c.answer;
}

class AbortTest : public RunTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortTest, AbortEndsTheRunAfterTheItemInProgressOnlyOnYes) {
  const AbortCase &c = GetParam();
  TfrmMain &window = ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 1, 4, 1);
  dialogs_->Queue(c.answer);
  WhenRunning([this] { return FilesDownloaded(2); },
              [this] { QTest::mouseClick(Control<QPushButton>("btnAbort"), Qt::LeftButton); });
  Click("btnStart");
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "Are you sure you want to cancel?");
  EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(DestFiles(), c.files);
  if (c.answer == mrYes) {
    // The second item completed, without its title.
    EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "Last: 2");
    EXPECT_EQ(window.windowTitle().toStdString(), "Kestrawl - 1 / 0% - DL: 1");
  }
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AbortTest,
    ::testing::Values(AbortCase{mrYes, {"File_1.png", "File_2.png"}},
                      AbortCase{mrNo, {"File_1.png", "File_2.png", "File_3.png", "File_4.png"}},
                      AbortCase{mrNone, {"File_1.png", "File_2.png", "File_3.png", "File_4.png"}}));

// The run's questions on the real box, closed unanswered (Escape, or the close box): the
// abort question then aborts, as any outcome but No does, and the error question lets the
// run go on, as any outcome but No does.
struct ClosedQuestionCase {
  const char *name;
  bool errorQuestion; // else the question after five identical errors
  bool byEscape;      // else by the close box
  std::string question;
  size_t requests; // made by the run in all
};

void PrintTo(const ClosedQuestionCase &c, std::ostream *os) {
  *os << c.name;
}

class ClosedQuestionTest : public RunTest,
                           public ::testing::WithParamInterface<ClosedQuestionCase> {};

TEST_P(ClosedQuestionTest, ARealQuestionClosedUnansweredIsNeitherYesNorNo) {
  const ClosedQuestionCase &c = GetParam();
  ShowRunWindow();
  std::string list;
  if (c.errorQuestion) {
    // An address ending in "/" with the prefix ".." would name the folder above: the item
    // has no file name, which the step reports as an error.
    Type("edtFilePrefix", "..");
    list = server_->url("/img/") + "\n" + server_->url("/img/1.png") + "\n" +
           server_->url("/img/2.png") + "\n";
  } else {
    Control<QCheckBox>("chkAutoAbort")->setChecked(true);
    SetValue("spnAutoAbort", 5);
    for (int i = 0; i < 8; ++i) list += server_->url("/status/500") + "\n";
  }
  SetURLList(list);
  dialogs_.reset(); // the real box

  std::vector<std::string> asked;
  QMessageBox::StandardButtons buttons;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    asked.push_back(box->text().toStdString());
    buttons = box->standardButtons();
    if (c.byEscape) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else {
      box->close();
    }
    // A box that stayed open is ended by the program, so the test never hangs on it.
    if (box->isVisible()) {
      ADD_FAILURE() << "the box stayed open";
      box->done(-1);
    }
  });
  closer.start(5);
  Click("btnStart");
  closer.stop();

  ASSERT_EQ(asked, std::vector<std::string>{c.question});
  EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(server_->RequestCount(), c.requests);
  if (c.errorQuestion) {
    EXPECT_EQ(DestFiles(), (std::set<std::string>{"..1.png", "..2.png"}));
  } else {
    // The question did not count as No: the option stays, and the run ended after the item.
    EXPECT_TRUE(Checked("chkAutoAbort"));
    EXPECT_EQ(window_->windowTitle().toStdString(), "Kestrawl - 3 / 38% - DL: 0- Errors: 4");
  }
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Questions, ClosedQuestionTest,
    ::testing::Values(ClosedQuestionCase{"abort_question_escape", false, true,
                                         "5 consecutive errors encountered - Abort?", 5},
                      ClosedQuestionCase{"abort_question_close_box", false, false,
                                         "5 consecutive errors encountered - Abort?", 5},
                      ClosedQuestionCase{
                          "error_question_escape", true, true,
                          "An error was encountered: Dest is invalid\r\n\r\nContinue downloading?",
                          2}),
    [](const ::testing::TestParamInfo<ClosedQuestionCase> &testInfo) {
      return testInfo.param.name;
    });

TEST_F(RunTest, PauseHoldsTheRunUntilTheBannerIsClicked) {
  ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 1, 3, 1);
  auto *pause = Control<QToolButton>("btnPause");
  auto *banner = Control<ClickLabel>("lblPaused");
  size_t requestsWhilePaused = 0;
  bool bannerRed = false;
  bool bannerBold = false;
  Clock::time_point clickedAt;
  WhenRunning([this] { return FilesDownloaded(1); },
              [&] {
                QTest::mouseClick(pause, Qt::LeftButton);
                // Then, in the pause wait, a click on the banner.
                WhenRunning([&] { return banner->isVisible(); },
                            [&] {
                              requestsWhilePaused = server_->RequestCount();
                              bannerRed =
                                  banner->palette().color(QPalette::WindowText) == QColor(Qt::red);
                              bannerBold = banner->font().bold();
                              clickedAt = Clock::now();
                              QTest::mouseClick(banner, Qt::LeftButton);
                            });
              });
  Click("btnStart");
  // A press seen between items holds the run after the next item's transfer.
  EXPECT_EQ(requestsWhilePaused, 2u);
  EXPECT_TRUE(bannerRed);
  EXPECT_TRUE(bannerBold);
  // The click ends the wait at once, not at the end of its half-second beat: the next
  // picture is asked for well before then.
  ASSERT_EQ(arrivals_.size(), 3u);
  EXPECT_LT(arrivals_[2] - clickedAt, 300ms);
  EXPECT_EQ(DestFiles().size(), 3u);
  EXPECT_FALSE(pause->isChecked());
  EXPECT_FALSE(banner->isVisible());
  ExpectIdle();
}

TEST_F(RunTest, AbortEndsAPauseAndTheRunEndsWithTheBannerHidden) {
  ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 1, 3, 1);
  auto *banner = Control<ClickLabel>("lblPaused");
  Clock::time_point clickedAt;
  dialogs_->Queue(mrYes);
  WhenRunning([this] { return FilesDownloaded(1); },
              [&] {
                QTest::mouseClick(Control<QToolButton>("btnPause"), Qt::LeftButton);
                WhenRunning([&] { return banner->isVisible(); },
                            [&] {
                              clickedAt = Clock::now();
                              Control<QPushButton>("btnAbort")->click();
                            });
              });
  Click("btnStart");
  // The answered question ends the pause wait at once, not at the end of its beat.
  EXPECT_LT(Clock::now() - clickedAt, 300ms);
  EXPECT_EQ(DestFiles().size(), 2u);
  EXPECT_FALSE(banner->isVisible());
  ExpectIdle();
}

// The banner's two looks: red bold text, then text in the colour of what lies behind it, so
// that nothing of it shows against the group box.
TEST_F(RunTest, TheBlinkingBannerVanishesIntoTheGroupBox) {
  TfrmMain &window = ShowRunWindow();
  auto *banner = Control<ClickLabel>("lblPaused");
  auto *group = Control<QWidget>("Progress");
  const auto bannerPixels = [&] {
    QApplication::processEvents();
    const QImage image = group->grab().toImage();
    const QRect area = banner->geometry();
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) colours.insert(image.pixel(x, y));
    }
    // What the group box shows just above the banner, between two rows of controls.
    return std::make_pair(colours, image.pixel(area.center().x(), area.top() - 2));
  };

  window.SetPausedDisplay(false);
  EXPECT_TRUE(banner->isVisible());
  const auto [redColours, around] = bannerPixels();
  EXPECT_TRUE(redColours.count(QColor(Qt::red).rgb()) == 1);

  window.SetPausedDisplay(false);
  EXPECT_TRUE(banner->isVisible());
  EXPECT_FALSE(banner->font().bold());
  const auto [blankColours, background] = bannerPixels();
  EXPECT_EQ(blankColours, std::set<QRgb>{background});

  window.SetPausedDisplay(false);
  EXPECT_TRUE(banner->font().bold());
  window.SetPausedDisplay(true);
  EXPECT_FALSE(banner->isVisible());
}

TEST_F(RunTest, ClosingTheWindowDuringARunEndsItAndSavesTheSettings) {
  TfrmMain &window = ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 1, 5, 1);
  dialogs_->Queue(mrYes);
  WhenRunning([this] { return FilesDownloaded(2); }, [&] { window.close(); });
  Click("btnStart");
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text,
            "You are still downloading. Are you sure you want to close?");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(DestFiles(), (std::set<std::string>{"File_1.png", "File_2.png"}));
  // The store holds the state of the item that completed after the close.
  EXPECT_EQ(StoredString("Seq1Value"), "2");
  EXPECT_EQ(StoredString("Seq1LastGoodValue"), "Last: 2");
  ExpectIdle();
}

TEST_F(RunTest, ClosingDuringARunAnsweredNoLetsTheRunGoOn) {
  TfrmMain &window = ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 1, 3, 1);
  dialogs_->Queue(mrNo);
  WhenRunning([this] { return FilesDownloaded(1); }, [&] { window.close(); });
  Click("btnStart");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(DestFiles().size(), 3u);
}

// The program's own event loop: a close during a run ends it once the run has returned, and
// the window is still there for the run to finish with.
TEST_F(RunTest, TheProgramEndsOnceARunClosedUnderItHasReturned) {
  TfrmMain &window = ShowRunWindow();
  SetSequence1("http://h/%s.png", 1, 1000, 1);
  dialogs_->Queue(mrYes);
  bool runReturned = false;
  WhenRunning([this] { return FilesDownloaded(3); }, [&] { window.close(); });
  QTimer::singleShot(0, &window, [&] {
    Click("btnTest");
    runReturned = true;
  });
  // Should the loop not end, this ends it with a code the test refuses.
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [] { QApplication::exit(7); });
  safety.start(20000);
  const int code = QApplication::exec();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(runReturned);
  EXPECT_EQ(sleeps_.size(), 3u);
  EXPECT_EQ(StoredString("Seq1LastGoodValue"), "Last: 3");
}

// A question answered Yes while a transfer is under way stops the transfer at once: nothing is
// written, the file of the item's name stays as it was, nothing temporary is left, and the
// item is neither counted nor logged as an error; the log says it was aborted.
struct StopInFlightCase {
  const char *name;
  bool byClosing;
  bool concise;
};

void PrintTo(const StopInFlightCase &c, std::ostream *os) {
  *os << c.name;
}

class StopInFlightTest : public RunTest, public ::testing::WithParamInterface<StopInFlightCase> {};

TEST_P(StopInFlightTest, StopsTheTransferAtOnceAndKeepsWhatCameInAPartialFile) {
  const StopInFlightCase &c = GetParam();
  TfrmMain &window = ShowRunWindow();
  if (c.concise != window.ConciseLog()) window.memInfoDblClick();
  ASSERT_EQ(window.ConciseLog(), c.concise);
  dest_.write("File_30000", "keep me");
  // One item whose answer stops after 30000 of its 100000 bytes.
  const std::string address = server_->url("/stall/100000?after=30000");
  SetSequence1(server_->url("/stall/100000?after=%s"), 30000, 30000, 1);
  dialogs_->Queue(mrYes);
  Clock::time_point askedAt;
  auto *progress = Control<QLabel>("lblCurrFile");
  WhenRunning([&] { return progress->isVisible() && progress->text() != "Current File: ---"; },
              [&] {
                askedAt = Clock::now();
                if (c.byClosing) {
                  window.close();
                } else {
                  Control<QPushButton>("btnAbort")->click();
                }
              });
  Click("btnStart");
  const auto stopped = Clock::now() - askedAt;

  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_LT(stopped, 5s) << "not the minute the stalled server would take";
  // The file there stays as it was; what came of the new one waits in its partial file.
  EXPECT_EQ(DestFiles(), (std::set<std::string>{"File_30000", "File_30000.part"}));
  EXPECT_EQ(DestContent("File_30000"), "keep me");
  const std::string part = DestContent("File_30000.part");
  EXPECT_FALSE(part.empty());
  EXPECT_LE(part.size(), 30000u);
  EXPECT_TRUE(TestServer::FileContent(100000).starts_with(part));
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 0");
  EXPECT_EQ(Caption("lblLastError"), "Last Error: ---");
  if (c.concise) {
    EXPECT_EQ(LogLines(), std::vector<std::string>{"aborted: " + address});
  } else {
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"", "Downloading: " + address,
                                                    "To: " + dest_.folder() + "File_30000",
                                                    "*** Aborted ***"}));
  }
  EXPECT_FALSE(progress->isVisible());
  EXPECT_TRUE(server_->WaitForHeldResponsesToEnd(2000)) << "the connection was given up";
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(AbortOrClose, StopInFlightTest,
                         ::testing::Values(StopInFlightCase{"abort", false, false},
                                           StopInFlightCase{"close", true, false},
                                           StopInFlightCase{"abort, concise log", false, true}));

// While a transfer goes on, the window handles its events: it paints, its timers run and the
// user's clicks are taken.
TEST_F(RunTest, TheWindowAnswersWhileATransferGoesOn) {
  ShowRunWindow();
  // 20 pieces of a byte, 50 ms apart: a second in all.
  SetURLList(server_->url("/slow/20?delay_ms=50") + "\n");
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (Control<QLabel>("lblCurrFile")->isVisible()) ++ticks;
  });
  tick.start(10);
  bool concise = false;
  WhenRunning([&] { return ticks == 5; },
              [&] {
                // A double click on the log switches its style during the transfer.
                QTest::mouseDClick(Control<QPlainTextEdit>("memInfo")->viewport(), Qt::LeftButton);
                concise = window_->ConciseLog();
              });
  Click("btnStart");
  EXPECT_GE(ticks, 20);
  EXPECT_TRUE(concise);
  EXPECT_TRUE(FilesDownloaded(1));
}

// A press of Pause during a transfer is seen at once: the run holds after that item.
TEST_F(RunTest, PausePressedDuringATransferHoldsTheRunAfterThatItem) {
  ShowRunWindow();
  SetURLList(server_->url("/slow/10?delay_ms=30") + "\n" + server_->url("/img/2.png") + "\n");
  auto *pause = Control<QToolButton>("btnPause");
  auto *banner = Control<ClickLabel>("lblPaused");
  size_t requestsWhilePaused = 0;
  WhenRunning([&] { return Control<QLabel>("lblCurrFile")->isVisible(); },
              [&] {
                QTest::mouseClick(pause, Qt::LeftButton);
                WhenRunning([&] { return banner->isVisible(); },
                            [&] {
                              requestsWhilePaused = server_->RequestCount();
                              QTest::mouseClick(banner, Qt::LeftButton);
                            });
              });
  Click("btnStart");
  EXPECT_EQ(requestsWhilePaused, 1u);
  EXPECT_TRUE(FilesDownloaded(2));
}

TEST_F(RunTest, TheProgressLabelShowsTheTransferAsItGoes) {
  ShowRunWindow();
  auto *label = Control<QLabel>("lblCurrFile");
  // The body comes in pieces of 1, 999, 1000, 1000 and 1000 bytes. After the first, each
  // piece is sent only once the caption before it has been painted, and a little more than a
  // frame later: the transfer only goes on as the user sees it go on, and the label, which
  // paints at most once a frame, has a frame for each quarter. The 1% of the first byte comes
  // at once after the label was shown, within the same frame, and need not be painted.
  struct Painted : QObject {
    TestServer *server;
    QLabel *label;
    std::vector<std::string> captions;
    std::vector<std::thread> gates;
    bool hiddenWhilePainted = false;
    ~Painted() override {
      for (std::thread &gate : gates) gate.join();
    }
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Paint) {
        const std::string caption = label->text().toStdString();
        if (!label->isVisible()) hiddenWhilePainted = true;
        if (captions.empty() || captions.back() != caption) {
          captions.push_back(caption);
          static const std::set<std::string> beforeAPiece = {
              "Current File: ---", "Current File: 25%", "Current File: 50%", "Current File: 75%"};
          if (beforeAPiece.count(caption) == 1) {
            gates.emplace_back([gateServer = server] {
              std::this_thread::sleep_for(
                  std::chrono::milliseconds(2 * FramePacer::kFrameMilliseconds));
              gateServer->OpenGate();
            });
          }
        }
      }
      return false;
    }
  } painted;
  painted.server = server_.get();
  painted.label = label;
  label->installEventFilter(&painted);
  SetURLList(server_->url("/slow/4000?gated=1&steps=1,999,1000,1000,1000") + "\n");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QElapsedTimer clock;
  clock.start();
  Click("btnStart");
  label->removeEventFilter(&painted);

  // Shown with its previous caption first, then each quarter as it arrives.
  ASSERT_GE(painted.captions.size(), 5u);
  EXPECT_EQ(painted.captions.front(), "Current File: ---");
  EXPECT_EQ(painted.captions.back(), "Current File: 100%");
  for (const char *quarter : {"Current File: 25%", "Current File: 50%", "Current File: 75%"}) {
    EXPECT_NE(std::find(painted.captions.begin(), painted.captions.end(), quarter),
              painted.captions.end())
        << quarter;
  }
  EXPECT_FALSE(painted.hiddenWhilePainted);
  // No piece waited for the gate's own time limit.
  EXPECT_LT(clock.elapsed(), 4000);
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(label->text().toStdString(), "Current File: 100%");
  EXPECT_EQ(window_->WorkCountMax(), 0);
  const std::set<std::string> files = DestFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(DestContent(*files.begin()), TestServer::FileContent(4000));
}

TEST_F(RunTest, TheBusyCursorLastsForTheRunOnly) {
  ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 1, 2, 1);
  bool busyDuring = false;
  WhenRunning([] { return true; },
              [&] {
                busyDuring = ScreenCursor() == crHourGlass &&
                             QGuiApplication::overrideCursor() != nullptr &&
                             QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
              });
  Click("btnStart");
  EXPECT_TRUE(busyDuring);
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(RunTest, ARunEndingInAnErrorRestoresTheCursorAndTheButtons) {
  ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 5, 2, 1);
  Click("btnStart");
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "TProgressBar property out of range.");
  EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtError);
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(Control<QLabel>("lblPaused")->isVisible());
  EXPECT_EQ(server_->RequestCount(), 0u);
  ExpectIdle();
}

struct StartCheckCase {
  const char *name;
  const char *webSite;
  const char *destFolder; // nullptr: the test's folder
  bool urlList;           // an empty URL list
  const char *message;
};

void PrintTo(const StartCheckCase &c, std::ostream *os) {
  *os << c.name;
}

class StartCheckTest : public RunTest, public ::testing::WithParamInterface<StartCheckCase> {};

TEST_P(StartCheckTest, AFailedCheckShowsItsMessageAndStartsNothing) {
  const StartCheckCase &c = GetParam();
  TfrmMain &window = ShowRunWindow();
  const QString title = window.windowTitle();
  SetSequence1(c.webSite, 1, 2, 1);
  if (c.destFolder != nullptr) Type("edtDestFolder", c.destFolder);
  if (c.urlList) SetURLList("");
  Click("btnTest");
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, c.message);
  EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtError);
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_EQ(window.windowTitle(), title);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Checks, StartCheckTest,
    ::testing::Values(StartCheckCase{"no folder", "http://h/%s.png", "", false,
                                     "The destination folder could not be created."},
                      StartCheckCase{"no insertion point", "http://h/a.png", nullptr, false,
                                     "You need to specify a %s in the web site URL where you "
                                     "want the number to appear."},
                      StartCheckCase{"empty list", "http://h/%s.png", nullptr, true,
                                     "You have not specified any URLs."}));

TEST_F(RunTest, SettingsChangedBetweenItemsTakeEffectAtTheNextItem) {
  ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 1, 3, 1);
  WhenRunning([this] { return FilesDownloaded(1); }, [this] { Type("edtFilePrefix", "New_"); });
  Click("btnStart");
  EXPECT_EQ(DestFiles(), (std::set<std::string>{"File_1.png", "New_2.png", "New_3.png"}));
}

TEST_F(RunTest, ALongTestRunKeepsTheLogAtItsLimit) {
  ShowRunWindow();
  SetSequence1("http://h/%s.png", 1, 400, 1);
  Click("btnTest");
  EXPECT_EQ(sleeps_, std::vector<int32_t>(400, 250));
  const std::vector<std::string> lines = LogLines();
  // Each item trims the log to 1000 lines and then adds its three.
  ASSERT_EQ(lines.size(), 1003u);
  EXPECT_EQ(lines[0], "To: " + dest_.folder() + "File_66.png");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Downloading: http://h/67.png");
  EXPECT_EQ(lines.back(), "To: " + dest_.folder() + "File_400.png");
  EXPECT_EQ(server_->RequestCount(), 0u);
  EXPECT_EQ(window_->windowTitle().toStdString(), "Kestrawl - 400 / 100% - DL: 400");
}

// A long run keeps no history of its log: every line it adds and takes away would otherwise
// be kept for an undo that a read-only log never offers, and memory would grow with the run.
TEST_F(RunTest, ALongRunKeepsNoHistoryOfItsLog) {
  ShowRunWindow();
  SetSequence1("http://h/%s.png", 1, 3000, 1);
  Click("btnTest");
  auto *log = Control<QPlainTextEdit>("memInfo");
  EXPECT_EQ(log->document()->availableUndoSteps(), 0);
  EXPECT_EQ(log->document()->availableRedoSteps(), 0);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1003u);
  EXPECT_EQ(lines.back(), "To: " + dest_.folder() + "File_3000.png");
  // The log follows its last line.
  EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
  // The URL list is the user's to edit, and keeps its undo.
  EXPECT_TRUE(Control<QPlainTextEdit>("memURLList")->isUndoRedoEnabled());
}

struct PaceCase {
  const char *name;
  bool test;
  int32_t items;
};

void PrintTo(const PaceCase &c, std::ostream *os) {
  *os << c.name;
}

class PaceTest : public RunTest, public ::testing::WithParamInterface<PaceCase> {};

// A run of quick items changes the window many times a frame; it is painted at most once a
// frame all the same, the progress label's own paints in the middle of transfers included,
// and laid out again a few times a frame, not at every item.
TEST_P(PaceTest, AQuickRunPaintsAndLaysOutTheWindowByTheFrameNotByTheItem) {
  const PaceCase &c = GetParam();
  ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 1, c.items, 1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // The file count changes at every item, so every paint of the window that shows an item's
  // end paints it; and every change of a caption asks for the progress group to be laid out
  // again.
  struct Counts : QObject {
    QEvent::Type type;
    int count = 0;
    explicit Counts(QEvent::Type t) : type(t) {}
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == type) ++count;
      return false;
    }
  } paints(QEvent::Paint), layouts(QEvent::LayoutRequest);
  auto *fileCount = Control<QLabel>("lblFileCount");
  auto *group = Control<QWidget>("Progress");
  fileCount->installEventFilter(&paints);
  group->installEventFilter(&layouts);
  QElapsedTimer clock;
  clock.start();
  Click(c.test ? "btnTest" : "btnStart");
  const qint64 elapsed = clock.elapsed();
  fileCount->removeEventFilter(&paints);
  group->removeEventFilter(&layouts);

  EXPECT_TRUE(FilesDownloaded(c.items));
  const qint64 frames = elapsed / FramePacer::kFrameMilliseconds + 2;
  EXPECT_GE(paints.count, 1);
  EXPECT_LE(paints.count, frames) << paints.count << " paints in " << elapsed << " ms";
  // A frame lays the group out when it begins and with its paint: a few times a frame at
  // most, not at every item.
  EXPECT_LE(layouts.count, 3 * frames) << layouts.count << " layouts in " << elapsed << " ms";
  // The layout held back has been done: the count has the room its last text needs.
  EXPECT_GE(fileCount->width(), fileCount->minimumSizeHint().width());

  // Once the run is over, a change is painted as soon as events are handled.
  paints.count = 0;
  fileCount->installEventFilter(&paints);
  fileCount->setText(QStringLiteral("Files downloaded: changed"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 2000));
  fileCount->removeEventFilter(&paints);
}

// Showing a control lays the whole window out there and then: the progress label of transfers
// that end within a frame is never shown, so a run of small files shows it a few times a frame
// at most, not at every file.
TEST_F(RunTest, QuickTransfersShowTheProgressLabelByTheFrameNotByTheFile) {
  ShowRunWindow();
  SetSequence1(server_->url("/img/%s.png"), 1, 200, 1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  struct Shows : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Show) ++count;
      return false;
    }
  } shows;
  auto *label = Control<QLabel>("lblCurrFile");
  label->installEventFilter(&shows);
  QElapsedTimer clock;
  clock.start();
  Click("btnStart");
  label->removeEventFilter(&shows);
  EXPECT_TRUE(FilesDownloaded(200));
  EXPECT_LE(shows.count, clock.elapsed() / FramePacer::kFrameMilliseconds + 2);
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(label->text().toStdString(), "Current File: 100%");
}

INSTANTIATE_TEST_SUITE_P(Runs, PaceTest,
                         ::testing::Values(PaceCase{"test run", true, 400},
                                           PaceCase{"transfers", false, 200}));

// The test run's wait is real and handles no events: what the user does during it is seen
// only once it is over.
TEST_F(RunTest, TheTestRunsWaitIsARealOneWithoutEvents) {
  TfrmMain &window = ShowRunWindow();
  window.SetSleep({});
  SetSequence1("http://h/%s.png", 1, 1, 1);
  qint64 firstEventsAt = -1;
  QElapsedTimer clock;
  WhenRunning([] { return true; }, [&] { firstEventsAt = clock.elapsed(); });
  clock.start();
  Click("btnTest");
  EXPECT_GE(firstEventsAt, 250);
}

} // namespace
} // namespace kestrawl::test
