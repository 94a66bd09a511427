/*
 * Shows the Series Map window and its cell grid, with the archive read on a background thread.
 * Refresh stores the latest source under mutex_ and wakes ReadLoop. ReadLoop reads one map at a
 * time and queues it back to the window's thread. Show then updates the label, the legend, the
 * text and the view, which keeps a pointer to map_. SeriesMapView lays cells out in as many
 * columns as its width allows and maps points back to cells for tool tips and double-clicks.
 */
#include "ui/series_map_window.hpp"

#include "support/desktop/folder_helpers.hpp"
#include "support/shown_text.hpp"
#include "ui/qt_text.hpp"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>
#include <system_error>

namespace kestrawl {
namespace {

// One cell plus its gap: 14 pixels from one cell's start to the next.
constexpr int kStep = SeriesMapView::kCellPixels + SeriesMapView::kGapPixels;

bool FileIsThere(const std::string &fileName) {
  std::error_code error;
  // The error_code overload gives false for a missing or unreadable path instead of throwing.
  return std::filesystem::is_regular_file(fileName, error);
}

} // namespace

// --- The cells ------------------------------------------------------------------------------

SeriesMapView::SeriesMapView(QWidget *parent) : QWidget(parent) {
  setObjectName("viewSeriesMap");
  setAccessibleName("Series map cells");
  setAccessibleDescription("Each cell is an item or a range of items, coloured by its worst "
                           "outcome; the text below says the same");
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Lets the scroll area size the view's height from its width, through heightForWidth.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void SeriesMapView::SetMap(const SeriesMap *map) {
  map_ = map;
  // Makes the layout ask for the height again, since the number of cells may have changed.
  updateGeometry();
  update();
}

int SeriesMapView::Columns(int width) const {
  // For example, a width of 142 gives (142 - 2) / 14 = 10 columns; any width under 16 still gives
  // 1.
  return std::max(1, (width - kGapPixels) / kStep);
}

int SeriesMapView::heightForWidth(int width) const {
  const int cells = map_ != nullptr ? static_cast<int>(map_->cells.size()) : 0;
  const int columns = Columns(width);
  // At least one row even with no map. For example, 2000 cells in 60 columns need 34 rows, a
  // height of 2 + 34 * 14 = 478.
  const int rows = std::max(1, (cells + columns - 1) / columns);
  return kGapPixels + rows * kStep;
}

QSize SeriesMapView::sizeHint() const {
  // Asks for 60 columns: 2 + 60 * 14 = 842 pixels.
  const int width = kGapPixels + 60 * kStep;
  return {width, heightForWidth(width)};
}

QRect SeriesMapView::CellRect(int index) const {
  const int columns = Columns(width());
  // For example, with 60 columns cell 61 is in row 1, column 1, at (16, 16).
  return {kGapPixels + (index % columns) * kStep, kGapPixels + (index / columns) * kStep,
          kCellPixels, kCellPixels};
}

int SeriesMapView::CellAt(const QPoint &point) const {
  // Points in the left or top margin belong to no cell.
  if (map_ == nullptr || point.x() < kGapPixels || point.y() < kGapPixels) return -1;
  const int column = (point.x() - kGapPixels) / kStep;
  const int row = (point.y() - kGapPixels) / kStep;
  const int columns = Columns(width());
  // Points to the right of the last full column fall outside the grid.
  if (column >= columns) return -1;
  const int index = row * columns + column;
  if (index >= static_cast<int>(map_->cells.size())) return -1;
  // The gaps between cells belong to none.
  return CellRect(index).contains(point) ? index : -1;
}

void SeriesMapView::paintEvent(QPaintEvent *event) {
  if (map_ == nullptr) return;
  QPainter painter(this);
  const QRect dirty = event->rect();
  for (int i = 0; i < static_cast<int>(map_->cells.size()); ++i) {
    const QRect cell = CellRect(i);
    // Only the cells in the area being repainted are filled.
    if (!dirty.intersects(cell)) continue;
    painter.fillRect(cell, SeriesMapWindow::OutcomeColour(map_->cells[i].worst));
  }
}

bool SeriesMapView::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(event);
    const int index = CellAt(help->pos());
    if (index < 0) {
      QToolTip::hideText();
      // Returning true below keeps QWidget from handling a tool tip event that points at no cell.
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), ToQt(CellToolTip(map_->cells[index])), this,
                         CellRect(index));
    }
    return true;
  }
  return QWidget::event(event);
}

void SeriesMapView::mouseDoubleClickEvent(QMouseEvent *event) {
  const int index = CellAt(event->position().toPoint());
  if (index >= 0) emit CellDoubleClicked(index);
}

// --- The window -----------------------------------------------------------------------------

QColor SeriesMapWindow::OutcomeColour(ArchiveOutcome outcome) {
  // Failed, like any value the cases do not name, falls through to the colour at the end.
  switch (outcome) {
  case ArchiveOutcome::Saved:
    return {0x2e, 0x9e, 0x44};
  case ArchiveOutcome::Unchanged:
    return {0x3a, 0x7b, 0xd5};
  case ArchiveOutcome::Skipped:
    return {0xa0, 0xa0, 0xa0};
  case ArchiveOutcome::Placeholder:
    return {0x9c, 0x5f, 0xc0};
  case ArchiveOutcome::Missing:
    return {0xf0, 0x8c, 0x00};
  case ArchiveOutcome::Failed:
    break;
  }
  return {0xd3, 0x2f, 0x2f};
}

SeriesMapWindow::SeriesMapWindow(std::function<SeriesMapSource()> source, QWidget *parent)
    : QWidget(parent, Qt::Window), source_(std::move(source)) {
  setObjectName("frmSeriesMap");
  setWindowTitle("Series Map");
  setAccessibleName("Series Map");

  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName("lblSeriesMapStatus");
  lblStatus_->setTextFormat(Qt::PlainText);
  lblStatus_->setWordWrap(true);

  auto *legend = new QHBoxLayout;
  for (size_t i = 0; i < kOutcomesBestFirst.size(); ++i) {
    const ArchiveOutcome outcome = kOutcomesBestFirst[i];
    QLabel *label = legend_[i] = new QLabel(this);
    label->setObjectName(QString("lblLegend_") + OutcomeName(outcome));
    label->setTextFormat(Qt::RichText);
    legend->addWidget(label);
  }
  legend->addStretch();

  // No parent given here; setWidget below hands the view to the scroll area.
  view_ = new SeriesMapView;
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName("scrSeriesMap");
  scroll->setAccessibleName("Series map");
  // The view gets the viewport's width, so its columns follow the window's width and its height
  // follows heightForWidth.
  scroll->setWidgetResizable(true);
  scroll->setWidget(view_);
  connect(view_, &SeriesMapView::CellDoubleClicked, this, &SeriesMapWindow::OpenCell);

  memText_ = new QPlainTextEdit(this);
  memText_->setObjectName("memSeriesMapText");
  memText_->setAccessibleName("Series map as text");
  memText_->setReadOnly(true);
  // Holds the text to about seven lines, so most of the room goes to the cells.
  memText_->setMaximumHeight(fontMetrics().lineSpacing() * 7);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(lblStatus_);
  layout->addLayout(legend);
  layout->addWidget(scroll, 1);
  layout->addWidget(memText_);
  // Room for 60 cells a row and the text, within a screen of 1366x768 with its title bar.
  resize(SeriesMapView::kGapPixels + 60 * kStep + 40, 600);

  live_.setInterval(kLiveMilliseconds);
  connect(&live_, &QTimer::timeout, this, &SeriesMapWindow::Refresh);

  // Shows an empty map until a read finishes; the thread waits until Refresh sets pending_.
  Show(SeriesMap{}, "Reading the archive...");
  // Started last, once every member that ReadLoop and Show use exists.
  reader_ = std::thread([this] { ReadLoop(); });
}

SeriesMapWindow::~SeriesMapWindow() {
  {
    // quit_ is set under the lock so that the wait in ReadLoop cannot miss it.
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  // Joined before the members go; Qt drops a result still queued for the window once the window is
  // gone.
  reader_.join();
}

bool SeriesMapWindow::Reading() const {
  std::lock_guard lock(mutex_);
  return pending_ || busy_;
}

void SeriesMapWindow::Refresh() {
  // Called on the window's thread and outside the lock.
  SeriesMapSource source = source_();
  {
    std::lock_guard lock(mutex_);
    // Replaces any request not yet taken, so a read waiting to start only ever sees the latest
    // source.
    asked_ = std::move(source);
    pending_ = true;
  }
  wake_.notify_all();
}

void SeriesMapWindow::SetRunning(bool running) {
  if (running) {
    live_.start();
  } else {
    live_.stop();
  }
  // Reads once both at the start and at the end of a run, besides the timer's reads.
  Refresh();
}

// The reading thread: one read at a time, of the source last asked for, with the archive kept
// open between reads of the same file.
void SeriesMapWindow::ReadLoop() {
  std::unique_ptr<SeriesArchive> archive;
  while (true) {
    SeriesMapSource source;
    {
      std::unique_lock lock(mutex_);
      // Sleeps until Refresh asks for a read or the destructor asks the thread to quit; the quit
      // check comes first.
      wake_.wait(lock, [this] { return quit_ || pending_; });
      if (quit_) return;
      source = asked_;
      pending_ = false;
      // busy_ is set in the same locked step that clears pending_, so Reading never sees both
      // false while a read is starting.
      busy_ = true;
    }
    auto map = std::make_shared<SeriesMap>();
    QString status;
    try {
      // An archive that does not exist yet is reported in the status, not as an error, and the
      // open archive is closed.
      if (!FileIsThere(source.archiveFile)) {
        archive.reset();
        status = "The archive " + ToQt(source.archiveFile) + " has no records yet.";
      } else {
        // Reopens only when the file differs from the one already open.
        if (!archive || archive->fileName() != source.archiveFile) {
          archive.reset();
          archive = std::make_unique<SeriesArchive>(source.archiveFile);
        }
        *map = MakeSeriesMap(source.series, archive->Items(source.series), kMostCells);
      }
    } catch (const std::exception &error) {
      // Closed after a failure, so the next read opens the file again.
      archive.reset();
      status = "The archive " + ToQt(source.archiveFile) +
               " cannot be read: " + ToQt(ShownText(error.what()));
    }
    // Keeps the series name, so the heading still names it after a failure or when there are no
    // records.
    if (map->series.empty()) map->series = source.series;
    QMetaObject::invokeMethod(
        this,
        [this, map, status] {
          {
            std::lock_guard lock(mutex_);
            // Cleared on the window's thread just before Show, so Reading stays true until the map
            // is shown.
            busy_ = false;
          }
          Show(std::move(*map), status);
        },
        Qt::QueuedConnection);
  }
}

void SeriesMapWindow::Show(SeriesMap map, const QString &status) {
  // view_ keeps a pointer to map_, so the view is pointed at it again after the move.
  map_ = std::move(map);
  view_->SetMap(&map_);
  QString heading = "Series: " + ToQt(ShownAddress(map_.series));
  if (!status.isEmpty()) {
    heading += "\n" + status;
  } else if (map_.items == 0) {
    heading += "\nThe archive has no records of this series.";
  } else if (map_.cells.size() < static_cast<size_t>(map_.items)) {
    heading += "\n" + QString::number(map_.items) + " items, a cell for every " +
               QString::number((map_.items + static_cast<int64_t>(map_.cells.size()) - 1) /
                               static_cast<int64_t>(map_.cells.size())) +
               " with their worst outcome.";
  } else {
    heading += "\n" + QString::number(map_.items) + " items, a cell for each.";
  }
  lblStatus_->setText(heading);
  for (size_t i = 0; i < kOutcomesBestFirst.size(); ++i) {
    const ArchiveOutcome outcome = kOutcomesBestFirst[i];
    // counts is indexed by the outcome's value, not by its place in kOutcomesBestFirst.
    const QString count = QString(OutcomeName(outcome)) + ": " +
                          QString::number(map_.counts[static_cast<size_t>(outcome)]);
    // Rich text with the colour swatch for the eye; the accessible name carries the plain count.
    legend_[i]->setText("<span style=\"color:" + OutcomeColour(outcome).name() +
                        "\">&#9632;</span> " + count.toHtmlEscaped());
    legend_[i]->setAccessibleName(count);
  }
  // The report shows texts from servers escaped already.
  const QString text = ToQt(map_.text);
  // Written only when it changed, so that a screen reader keeps its place in it.
  if (memText_->toPlainText() != text) memText_->setPlainText(text);
  emit MapShown();
}

void SeriesMapWindow::OpenCell(int index) {
  // The index is checked against the map shown now.
  if (index < 0 || index >= static_cast<int>(map_.cells.size())) return;
  const std::string &fileName = map_.cells[static_cast<size_t>(index)].fileName;
  // Opens only when the cell names a file and that file is a regular file on disk.
  if (!fileName.empty() && FileIsThere(fileName)) ShellOpen(this, fileName);
}

} // namespace kestrawl
