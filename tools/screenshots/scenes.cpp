/*
 * Takes the screenshot set. Each scene opens a fresh main window whose folder picker answers with
 * no folder, with a ScriptedDialogs in place to record message boxes. It then sets up controls,
 * lets events settle, writes a PNG into the output folder, prints its path, and throws if any
 * message box came up. The run scene also starts a local gallery server and a download folder and
 * starts a real run. It takes its pictures from a zero-interval timer once the sequence labels
 * reach the chosen item. The request-headers scene uses the same timer to catch its modal dialog.
 */
#include "scenes.hpp"

#include "gallery_server.hpp"
#include "photo_maker.hpp"
#include "window_picture.hpp"

#include "platform/message_dlg.hpp"
#include "platform/spin_edit.hpp"
#include "preview/u_preview.hpp"
#include "ui/a_main.hpp"
#include "ui/request_headers_dialog.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kestrawl::screenshots {
namespace {

// The gallery of the run scene: three days of six photographs, two of day 2 missing.
constexpr int kDays = 3;
constexpr int kPhotosPerDay = 6;
// With these values, day 2 loses photos 5 and 6, so the gallery holds 16 of the 18 photographs.
constexpr int kFirstMissing = 5;
constexpr int kMissingDay = 2;
// The item at whose end the run scene is taken: day 2, photo 6, the second missing photo in
// a row, so the last good values stand at day 2, photo 4.
const char *const kShotSeq1 = "02";
// Written with the run's digit counts, 2 for days and 3 for photos, because the watch compares
// them with the label text exactly.
const char *const kShotSeq2 = "006";

// Looks up a child by object name and type. A missing or differently typed control throws, so a
// renamed widget stops the scene with its name in the message.
template <class T> T &Control(QWidget &window, const char *name) {
  T *control = window.findChild<T *>(QString::fromLatin1(name));
  if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return *control;
}

// Lets the window be laid out, mapped and drawn.
void Settle() {
  QElapsedTimer clock;
  clock.start();
  // Pumps events for a fixed 200 ms rather than until idle, so deferred layout, painting and
  // timers queued by the window get to run.
  while (clock.elapsed() < 200) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

std::unique_ptr<TfrmMain> OpenWindow() {
  auto window = std::make_unique<TfrmMain>();
  // The folder picker always answers with no folder, so no scene can wait on a real dialog.
  window->SetFolderDialog([](QWidget *) { return std::optional<std::string>(); });
  window->show();
  Settle();
  return window;
}

struct Series {
  std::string webSite;
  int start1, finish1, digits1;
  int start2, finish2, digits2;
  std::string folder;
  std::string prefix;
};

void FillSeries(TfrmMain &window, const Series &series) {
  Control<QLineEdit>(window, "edtWebSite").setText(QString::fromStdString(series.webSite));
  Control<SpinEdit>(window, "spn1Start").SetValue(series.start1);
  Control<SpinEdit>(window, "spn1Finish").SetValue(series.finish1);
  Control<SpinEdit>(window, "spn1DigitCount").SetValue(series.digits1);
  Control<SpinEdit>(window, "spn2Start").SetValue(series.start2);
  Control<SpinEdit>(window, "spn2Finish").SetValue(series.finish2);
  Control<SpinEdit>(window, "spn2DigitCount").SetValue(series.digits2);
  Control<QLineEdit>(window, "edtDestFolder").setText(QString::fromStdString(series.folder));
  Control<QLineEdit>(window, "edtFilePrefix").setText(QString::fromStdString(series.prefix));
  // Called after the values are set in code, so that the pictured examples match the new series.
  window.UpdateExamples();
}

// Settles first so the latest changes are drawn. The default empty part is passed to WindowPicture
// unchanged.
void Save(QWidget &window, const QString &folder, const char *name, const QRect &part = QRect()) {
  Settle();
  const QString file = QDir(folder).filePath(QString::fromLatin1(name));
  SavePicture(WindowPicture(window, part), file);
  std::printf("%s\n", file.toLocal8Bit().constData());
}

void ExpectNoMessageBox(const ScriptedDialogs &dialogs, const char *scene) {
  if (!dialogs.Shown().empty()) {
    throw std::runtime_error(std::string("a message box came up in the scene ") + scene + ": " +
                             dialogs.Shown().front().text);
  }
}

// The values follow the field order of Series: days 1 to 3 in two digits and photos 1 to 24 in
// three.
const Series kExampleSeries{"http://www.example.com/harbour/day%s/photo%s.jpg",
                            1,
                            3,
                            2,
                            1,
                            24,
                            3,
                            "/home/you/Pictures/Harbour/",
                            "Photo_"};

void MainWindowScene(const QString &out) {
  ScriptedDialogs dialogs;
  auto window = OpenWindow();
  FillSeries(*window, kExampleSeries);
  Save(*window, out, "main-window.png");
  ExpectNoMessageBox(dialogs, "main window");
}

void UrlListScene(const QString &out) {
  ScriptedDialogs dialogs;
  auto window = OpenWindow();
  Control<QLineEdit>(*window, "edtDestFolder")
      .setText(QStringLiteral("/home/you/Documents/Reports/"));
  Control<QLineEdit>(*window, "edtFilePrefix").setText(QString());
  auto &tabs = Control<QTabWidget>(*window, "PageControl1");
  tabs.setCurrentWidget(&Control<QWidget>(*window, "tabURLList"));
  Control<QPlainTextEdit>(*window, "memURLList")
      .setPlainText(QStringLiteral("https://www.example.com/reports/2023/annual.pdf\n"
                                   "https://www.example.com/reports/2024/annual.pdf\n"
                                   "https://files.example.org/maps/harbour-north.png\n"
                                   "https://files.example.org/maps/harbour-south.png\n"
                                   "https://www.example.com/reports/2024/summary.pdf\n"));
  Save(*window, out, "url-list.png");
  ExpectNoMessageBox(dialogs, "URL list");
}

void ViewSequenceScene(const QString &out) {
  ScriptedDialogs dialogs;
  auto window = OpenWindow();
  FillSeries(*window, {"http://www.example.com/labels/label-%s.png", 20, 60, 1, 0, 1000, 1,
                       "/home/you/Pictures/Labels/", "Label_"});
  Control<QComboBox>(*window, "cmbAlphas").setCurrentIndex(3); // All Alphabet
  Control<QPushButton>(*window, "btnViewSequence").click();
  Save(*window, out, "view-sequence.png");
  ExpectNoMessageBox(dialogs, "View Sequence");
}

std::map<std::string, std::string> GalleryPhotos() {
  std::map<std::string, std::string> photos;
  for (int day = 1; day <= kDays; ++day) {
    for (int photo = 1; photo <= kPhotosPerDay; ++photo) {
      // Leaves out photos 5 and 6 of day 2, so the server answers them with 404.
      if (day == kMissingDay && photo >= kFirstMissing) continue;
      // Pads to two and three digits: day 2, photo 4 gives /harbour/day02/photo004.jpg, the form
      // the run produces with digit counts 2 and 3.
      const QString path = QStringLiteral("/harbour/day%1/photo%2.jpg")
                               .arg(day, 2, 10, QLatin1Char('0'))
                               .arg(photo, 3, 10, QLatin1Char('0'));
      photos.emplace(path.toStdString(), MakePhoto(day, photo));
    }
  }
  return photos;
}

// A folder for the downloads: /tmp/kestrawl-screenshots when it can be made afresh (so that
// the pictures come out the same each time), else a new temporary folder.
class DownloadFolder {
public:
  DownloadFolder() {
    const QString fixed = QDir::temp().filePath(QStringLiteral("kestrawl-screenshots"));
    // mkdir fails if the fixed folder already exists. In that case the existing folder is left
    // alone and a unique temporary folder is used.
    if (QDir().mkdir(fixed)) {
      path_ = fixed;
    } else {
      temporary_.emplace(QDir::temp().filePath(QStringLiteral("kestrawl-screenshots-XXXXXX")));
      if (!temporary_->isValid()) throw std::runtime_error("no temporary folder for downloads");
      path_ = temporary_->path();
    }
  }
  ~DownloadFolder() {
    // Only the fixed folder is removed here; QTemporaryDir removes its own folder when it is
    // destroyed, because autoRemove is on by default.
    if (!temporary_) QDir(path_).removeRecursively();
  }
  DownloadFolder(const DownloadFolder &) = delete;
  DownloadFolder &operator=(const DownloadFolder &) = delete;

  std::string Path() const { return path_.toStdString(); }

private:
  QString path_;
  std::optional<QTemporaryDir> temporary_;
};

void RunScene(const QString &out) {
  // Prefers the same port each time so the address in the run picture stays the same; any free
  // port is used if this one is taken.
  const GalleryServer server(GalleryPhotos(), 8123);
  const DownloadFolder downloads;
  ScriptedDialogs dialogs;
  auto window = OpenWindow();
  FillSeries(*window, {server.BaseUrl() + "/harbour/day%s/photo%s.jpg", 1, kDays, 2, 1,
                       kPhotosPerDay, 3, downloads.Path() + "/Harbour/", "Photo_"});
  // click() goes through the window's handlers, unlike setChecked, and flips the box from whatever
  // state the window opened with. The same applies to Show Preview.
  Control<QCheckBox>(*window, "chkAutoAbort").click();
  Control<QCheckBox>(*window, "chkShowPreview").click();
  TdlgPreview *preview = window->Preview();
  if (preview == nullptr) throw std::runtime_error("Show Preview opened no preview window");
  preview->resize(400, 320);
  Settle();

  // The run is a loop inside the click on Start that lets events through after each item;
  // this timer looks at every such moment and takes the pictures at the chosen item.
  bool taken = false;
  QTimer watch;
  watch.setInterval(0);
  // Fires on each event pass inside the run loop. It checks the two labels and shoots once, when
  // they read 02 and 006.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (taken || Control<QLabel>(*window, "lblSeq1Value").text() != QLatin1String(kShotSeq1) ||
        Control<QLabel>(*window, "lblSeq2Value").text() != QLatin1String(kShotSeq2)) {
      return;
    }
    taken = true;
    Save(*window, out, "run.png");
    Save(*preview, out, "preview.png");
  });
  watch.start();
  // click() returns only when the run ends, so stopping the watch and checking taken afterwards
  // covers the whole run.
  Control<QPushButton>(*window, "btnStart").click();
  watch.stop();
  if (!taken) throw std::runtime_error("the run never reached the item of the run picture");
  ExpectNoMessageBox(dialogs, "run");
}

// The Request Headers dialog, filled in as for a gallery that wants to be visited from its
// own pages.
void RequestHeadersScene(const QString &out) {
  ScriptedDialogs dialogs;
  auto window = OpenWindow();
  bool taken = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // Polls for the modal dialog, which exists only while the click below is running. reject()
    // closes it and lets that click return.
    auto *dialog = qobject_cast<TdlgRequestHeaders *>(QApplication::activeModalWidget());
    if (dialog == nullptr || taken) return;
    taken = true;
    RequestHeaderSettings values;
    values.userAgent = "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";
    values.referer = "https://www.example.com/harbour/gallery.html";
    values.extraHeaders = "Accept-Language: en-GB,en;q=0.8\r\nDNT: 1";
    values.cookiesFile = "/home/you/cookies.txt";
    dialog->SetValues(values);
    Save(*dialog, out, "request-headers.png");
    dialog->reject();
  });
  watch.start();
  Control<QPushButton>(*window, "btnRequestHeaders").click();
  watch.stop();
  if (!taken) throw std::runtime_error("Request Headers... opened no dialog");
  ExpectNoMessageBox(dialogs, "request headers");
}

} // namespace

// Each scene builds its own window and throws on failure, which stops every scene after it.
void TakeAllScenes(const QString &outputFolder) {
  if (!QDir().mkpath(outputFolder)) {
    throw std::runtime_error("cannot make the folder " + outputFolder.toStdString());
  }
  MainWindowScene(outputFolder);
  UrlListScene(outputFolder);
  ViewSequenceScene(outputFolder);
  RequestHeadersScene(outputFolder);
  RunScene(outputFolder);
}

} // namespace kestrawl::screenshots
