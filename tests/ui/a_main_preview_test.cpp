// The preview window as the main window drives it: "Show Preview" makes and destroys it, its
// place outlives the window and the program, and runs hand it each file they fetch.

#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "lumaren/lumaren_view.hpp"
#include "preview/preview_placement.hpp"
#include "preview/u_preview.hpp"
#include "ui/main_window_fixture.hpp"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

void SetPlacement(const QRect &outer) {
  PreviewWidth = outer.width();
  PreviewHeight = outer.height();
  PreviewLeft = outer.left();
  PreviewTop = outer.top();
}

QRect StoredPlacement() {
  return {PreviewLeft, PreviewTop, PreviewWidth, PreviewHeight};
}

QByteArray PngBytes(QColor colour) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// "/colour/<name>.png" answers a real PNG image of that colour (red, green, blue);
// "/text/<name>.txt" a line of text.
TestServer::Routes ImageRoutes() {
  const std::map<std::string, std::string> images = {{"red", PngBytes(Qt::red).toStdString()},
                                                     {"green", PngBytes(Qt::green).toStdString()},
                                                     {"blue", PngBytes(Qt::blue).toStdString()}};
  return [images](httplib::Server &server) {
    server.Get(R"(/colour/([a-z]+)\.png)",
               [images](const httplib::Request &req, httplib::Response &res) {
                 const auto found = images.find(req.matches[1].str());
                 if (found == images.end()) {
                   res.status = 404;
                   return;
                 }
                 res.set_content(found->second, "image/png");
               });
    server.Get(R"(/text/([a-z]+)\.txt)", [](const httplib::Request &req, httplib::Response &res) {
      res.set_content("notes " + req.matches[1].str(), "text/plain");
    });
  };
}

class PreviewHookTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    SetPlacement({});
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    server_.reset();
    SetPlacement({});
  }

  // Sets "Show Preview" as the user does, by a click.
  void SetShowPreview(bool checked) {
    auto *box = Control<QCheckBox>("chkShowPreview");
    if (box->isChecked() != checked) box->click();
    ASSERT_EQ(box->isChecked(), checked);
  }

  TdlgPreview *Preview() const { return window_->Preview(); }

  // A preview as a new window shows it: no files, nothing on view.
  static void ExpectEmpty(const TdlgPreview &preview) {
    EXPECT_TRUE(preview.FileList().empty());
    EXPECT_EQ(preview.FileIndex(), -1);
    EXPECT_EQ(preview.CurrentFile(), "");
    EXPECT_EQ(preview.windowTitle().toStdString(), "Preview");
    EXPECT_FALSE(preview.lmPreview->HasImage());
  }

  // The colour in the middle of the viewer.
  static QRgb Shown(const TdlgPreview &preview) {
    const QImage shot = preview.lmPreview->grab().toImage();
    return shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF;
  }

  std::string LocalImage(const std::string &name, QColor colour) const {
    const std::string file = files_.folder() + name;
    EXPECT_TRUE(QImage::fromData(PngBytes(colour)).save(QString::fromStdString(file)));
    return file;
  }

  // The window ready for a run into the test's folder, without the abort question and with
  // a test run that does not really wait.
  TfrmMain &ShowRunWindow() {
    TfrmMain &window = ShowWindow();
    Type("edtDestFolder", dest_.folder());
    Control<QCheckBox>("chkAutoAbort")->setChecked(false);
    window.SetSleep([this](int32_t) { ++sleeps_; });
    return window;
  }

  void StartServer() { server_ = std::make_unique<TestServer>(ImageRoutes()); }

  void SetURLList(const Names &addresses) {
    std::string lines;
    for (const std::string &address : addresses) lines += address + "\n";
    Control<QTabWidget>("PageControl1")->setCurrentWidget(Control<QWidget>("tabURLList"));
    Control<QPlainTextEdit>("memURLList")->setPlainText(QString::fromStdString(lines));
  }

  void Click(const char *button) { Control<QPushButton>(button)->click(); }

  bool FilesDownloaded(int count) const {
    return Caption("lblFileCount") == "Files downloaded: " + std::to_string(count);
  }

  std::string Dest(const std::string &name) const { return dest_.folder() + name; }

  TempDir files_;
  TempDir dest_;
  std::unique_ptr<TestServer> server_;
  int sleeps_ = 0;
};

TEST_F(PreviewHookTest, UncheckingAndCheckingAgainGivesANewEmptyWindowWhereTheOldOneWas) {
  ShowWindow();
  EXPECT_EQ(Preview(), nullptr);
  SetShowPreview(true);
  TdlgPreview *first = Preview();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->parentWidget(), window_.get());
  // Nothing stored yet: the designed place.
  EXPECT_EQ(first->frameGeometry().topLeft(), QPoint(100, 100));
  ExpectEmpty(*first);

  window_->PreviewFile(LocalImage("a.png", Qt::red));
  ASSERT_EQ(first->FileList().size(), 1u);
  first->move(260, 170);
  first->resize(300, 240);
  const QRect placed = first->frameGeometry();

  const QPointer<TdlgPreview> old(first);
  SetShowPreview(false);
  EXPECT_EQ(Preview(), nullptr);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(StoredPlacement(), placed);

  SetShowPreview(true);
  TdlgPreview *second = Preview();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(second->frameGeometry(), placed);
  EXPECT_EQ(second->size(), QSize(300, 240));
  ExpectEmpty(*second);
}

// The close box only hides the window: it keeps its list and goes on taking files, and the
// check box stays checked. Unchecking and checking then gives a new, empty window where the
// hidden one was.
TEST_F(PreviewHookTest, TheCloseBoxHidesThePreviewWhichGoesOnTakingFiles) {
  ShowWindow();
  SetShowPreview(true);
  TdlgPreview *preview = Preview();
  ASSERT_NE(preview, nullptr);
  const std::string a = LocalImage("a.png", Qt::red);
  const std::string b = LocalImage("b.png", Qt::green);
  window_->PreviewFile(a);
  preview->move(230, 150);
  EXPECT_TRUE(preview->close());
  EXPECT_EQ(Preview(), preview);
  EXPECT_TRUE(preview->isHidden());
  EXPECT_TRUE(Checked("chkShowPreview"));
  EXPECT_EQ(StoredPlacement().topLeft(), QPoint(230, 150));

  window_->PreviewFile(b);
  EXPECT_EQ(preview->FileList(), (Names{a, b}));
  EXPECT_EQ(preview->windowTitle().toStdString(), "Preview - b.png");
  EXPECT_TRUE(preview->isHidden());

  const QRect placed = preview->frameGeometry();
  SetShowPreview(false);
  SetShowPreview(true);
  ASSERT_NE(Preview(), nullptr);
  EXPECT_TRUE(Preview()->isVisible());
  EXPECT_EQ(Preview()->frameGeometry(), placed);
  ExpectEmpty(*Preview());
}

struct ReopenCase {
  const char *name;
  bool closedByCloseBox; // the preview hidden by its close box before the main window closes
};

void PrintTo(const ReopenCase &c, std::ostream *os) {
  *os << c.name;
}

class ReopenTest : public PreviewHookTest, public ::testing::WithParamInterface<ReopenCase> {};

// The preview's state and place go to the store when the main window closes, and the next
// start opens it again during the settings load, where it was.
TEST_P(ReopenTest, APreviewLeftOnOpensAgainAtTheNextStartInTheSamePlace) {
  ShowWindow();
  SetShowPreview(true);
  TdlgPreview *preview = Preview();
  ASSERT_NE(preview, nullptr);
  preview->move(310, 205);
  preview->resize(260, 230);
  const QRect placed = preview->frameGeometry();
  if (GetParam().closedByCloseBox) preview->close();
  Control<QComboBox>("cmbAlphas")->setCurrentIndex(3);
  Control<QCheckBox>("chkUseIE")->setChecked(true);

  const QPointer<TdlgPreview> old(preview);
  EXPECT_TRUE(window_->close());
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(Preview(), nullptr);
  EXPECT_EQ(StoredString("ShowPreview"), "True");
  EXPECT_EQ(StoredString("PreviewLeft"), std::to_string(placed.left()));
  EXPECT_EQ(StoredString("PreviewTop"), std::to_string(placed.top()));
  EXPECT_EQ(StoredString("PreviewWidth"), std::to_string(placed.width()));
  EXPECT_EQ(StoredString("PreviewHeight"), std::to_string(placed.height()));
  window_.reset();

  // A new program: nothing in memory but what the store holds. The preview must open in
  // the load, after the values before "ShowPreview" (chkUseIE) and before those after it
  // (the alphabet).
  SetPlacement({});
  struct ShowWatch : QObject {
    bool seen = false;
    int alphabetThen = -2;
    bool useIEThen = false;
    std::function<void()> record;
    bool eventFilter(QObject *watched, QEvent *event) override {
      if (event->type() == QEvent::Show && !seen &&
          watched->objectName() == QLatin1String("dlgPreview")) {
        seen = true;
        record();
      }
      return false;
    }
  } watch;
  watch.record = [&] {
    watch.alphabetThen = Control<QComboBox>("cmbAlphas")->currentIndex();
    watch.useIEThen = Checked("chkUseIE");
  };
  qApp->installEventFilter(&watch);
  MakeWindow();
  window_->show();
  qApp->removeEventFilter(&watch);

  EXPECT_TRUE(Checked("chkShowPreview"));
  ASSERT_NE(Preview(), nullptr);
  EXPECT_TRUE(Preview()->isVisible());
  EXPECT_EQ(Preview()->frameGeometry(), placed);
  ExpectEmpty(*Preview());
  ASSERT_TRUE(watch.seen);
  EXPECT_TRUE(watch.useIEThen);
  EXPECT_EQ(watch.alphabetThen, 0);
  EXPECT_EQ(Control<QComboBox>("cmbAlphas")->currentIndex(), 3);
}

INSTANTIATE_TEST_SUITE_P(Previews, ReopenTest,
                         ::testing::Values(ReopenCase{"shown", false},
                                           ReopenCase{"hidden by its close box", true}));

TEST_F(PreviewHookTest, APreviewSwitchedOffAtCloseStaysOffAtTheNextStart) {
  ShowWindow();
  SetShowPreview(true);
  Preview()->move(280, 160);
  SetShowPreview(false);
  window_->close();
  EXPECT_EQ(StoredString("ShowPreview"), "False");
  EXPECT_EQ(StoredString("PreviewLeft"), "280");
  window_.reset();
  ShowWindow();
  EXPECT_FALSE(Checked("chkShowPreview"));
  EXPECT_EQ(Preview(), nullptr);
  // The place is kept for the next time it is switched on.
  SetShowPreview(true);
  ASSERT_NE(Preview(), nullptr);
  EXPECT_EQ(Preview()->frameGeometry().topLeft(), QPoint(280, 160));
}

// A real run hands the preview each file it fetched, failures and non-images left out, and
// the preview shows the newest as it comes.
TEST_F(PreviewHookTest, ARunHandsEachFetchedImageToThePreview) {
  StartServer();
  ShowRunWindow();
  SetShowPreview(true);
  TdlgPreview *preview = Preview();
  ASSERT_NE(preview, nullptr);
  SetURLList({server_->url("/colour/red.png"), server_->url("/status/404"),
              server_->url("/colour/green.png"), server_->url("/text/notes.txt"),
              server_->url("/colour/blue.png")});
  // What the preview shows after each item, seen between items.
  std::vector<std::pair<std::string, QRgb>> seen;
  const auto look = [&] {
    const std::string caption = preview->windowTitle().toStdString();
    if (seen.empty() || seen.back().first != caption) seen.emplace_back(caption, Shown(*preview));
    return false;
  };
  WhenRunning(look, [] {});
  Click("btnStart");
  look();

  EXPECT_TRUE(FilesDownloaded(4));
  EXPECT_EQ(preview->FileList(),
            (Names{Dest("File_red.png"), Dest("File_green.png"), Dest("File_blue.png")}));
  EXPECT_EQ(preview->FileIndex(), 2);
  EXPECT_EQ(preview->CurrentFile(), Dest("File_blue.png"));
  EXPECT_EQ(preview->windowTitle().toStdString(), "Preview - File_blue.png");
  EXPECT_EQ(Shown(*preview), 0x0000FFu);
  EXPECT_TRUE(fs::exists(Dest("File_notes.txt")));
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::string, QRgb>>{{"Preview", 0x000000u},
                                                       {"Preview - File_red.png", 0xFF0000u},
                                                       {"Preview - File_green.png", 0x00FF00u},
                                                       {"Preview - File_blue.png", 0x0000FFu}}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// A test run writes nothing, yet names the files it would have written: those with an image
// extension are listed and named, and nothing is loaded.
TEST_F(PreviewHookTest, ATestRunListsTheNamesItWouldHaveWritten) {
  ShowRunWindow();
  SetShowPreview(true);
  Type("edtWebSite", "http://h/%s.jpg");
  SetValue("spn1Start", 1);
  SetValue("spn1Finish", 3);
  Click("btnTest");
  EXPECT_EQ(sleeps_, 3);
  ASSERT_NE(Preview(), nullptr);
  EXPECT_EQ(Preview()->FileList(),
            (Names{Dest("File_1.jpg"), Dest("File_2.jpg"), Dest("File_3.jpg")}));
  EXPECT_EQ(Preview()->windowTitle().toStdString(), "Preview - File_3.jpg");
  EXPECT_FALSE(Preview()->lmPreview->HasImage());
  EXPECT_TRUE(fs::is_empty(dest_.path()));
}

TEST_F(PreviewHookTest, WithThePreviewOffARunGoesOnAndMakesNone) {
  StartServer();
  ShowRunWindow();
  SetURLList({server_->url("/colour/red.png"), server_->url("/colour/green.png")});
  Click("btnStart");
  EXPECT_TRUE(FilesDownloaded(2));
  EXPECT_EQ(Preview(), nullptr);
  EXPECT_TRUE(fs::exists(Dest("File_green.png")));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// The user switches the preview off and on, and deletes the file on view, between items: the
// run goes on, and the new window gets only what comes after it was made.
TEST_F(PreviewHookTest, ThePreviewSwitchedOffAndOnDuringARunTakesOnlyLaterFiles) {
  StartServer();
  ShowRunWindow();
  SetShowPreview(true);
  SetURLList({server_->url("/colour/red.png"), server_->url("/colour/green.png"),
              server_->url("/colour/blue.png"), server_->url("/colour/red.png")});
  bool deletedOnView = false;
  // Each file reaches the preview after its item has counted it.
  WhenRunning([this] { return Preview() != nullptr && Preview()->FileList().size() == 1; },
              [&] {
                // The preview's own Delete: the file on view goes.
                Preview()->spdDelete->click();
                deletedOnView = !fs::exists(Dest("File_red.png")) && Preview()->FileList().empty();
                SetShowPreview(false);
                WhenRunning([this] { return FilesDownloaded(3); },
                            [this] { SetShowPreview(true); });
              });
  Click("btnStart");
  EXPECT_TRUE(deletedOnView);
  EXPECT_TRUE(FilesDownloaded(4));
  ASSERT_NE(Preview(), nullptr);
  // The fourth file has the name of the first, which is free again.
  EXPECT_EQ(Preview()->FileList(), (Names{Dest("File_blue.png"), Dest("File_red.png")}));
  EXPECT_EQ(Shown(*Preview()), 0xFF0000u);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// Closing the main window during a run destroys the preview in the middle of the run; the
// item under way still completes and hands its file over to no window.
TEST_F(PreviewHookTest, ClosingDuringARunWithThePreviewOpenEndsCleanly) {
  StartServer();
  TfrmMain &window = ShowRunWindow();
  SetShowPreview(true);
  SetURLList({server_->url("/colour/red.png"), server_->url("/colour/green.png"),
              server_->url("/colour/blue.png")});
  dialogs_->Queue(mrYes);
  WhenRunning([this] { return FilesDownloaded(1); }, [&] { window.close(); });
  Click("btnStart");
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(Preview(), nullptr);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(StoredString("ShowPreview"), "True");
  EXPECT_EQ(StoredString("PreviewLeft"), "100");
  EXPECT_TRUE(Enabled("btnStart"));
}

} // namespace
} // namespace kestrawl::test
