// The Series Map window ("Series Map..."): the archive's records of the main window's current
// series as coloured cells (engine/series_map.hpp), with a legend that counts each outcome and
// the counts and ranges as text for screen readers. A cell's tool tip gives its values, its
// address and its error; a double-click on a cell of one saved item opens its file.
//
// The archive is read on a thread of its own, so that a series of 100,000 items never holds
// up the window: a read is asked for when the window opens, every kLiveMilliseconds while a
// run goes on, and once when it ends; the cells come back to the window's thread, and a read
// asked for while one is under way follows it. A run's records reach the map once the archive
// has committed them (engine/run_archive.hpp).
#pragma once

#include "engine/series_map.hpp"

#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class QLabel;
class QPlainTextEdit;

namespace kestrawl {

// What the map reads: the archive's file and the series' key in it.
struct SeriesMapSource {
  std::string archiveFile;
  std::string series;
};

// The cells, drawn row by row in the order of the series.
class SeriesMapView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kCellPixels = 12;
  static constexpr int kGapPixels = 2;

  explicit SeriesMapView(QWidget *parent = nullptr);
  void SetMap(const SeriesMap *map);
  // The cell at a point of the view, or -1.
  int CellAt(const QPoint &point) const;
  QRect CellRect(int index) const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

signals:
  void CellDoubleClicked(int index);

protected:
  void paintEvent(QPaintEvent *event) override;
  bool event(QEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  int Columns(int width) const;
  const SeriesMap *map_ = nullptr;
};

class SeriesMapWindow : public QWidget {
  Q_OBJECT
public:
  // As many cells as the view shows; a longer series is drawn by ranges.
  static constexpr size_t kMostCells = 2000;
  static constexpr int kLiveMilliseconds = 1000;

  // source gives the current series when a read begins (on the window's thread).
  SeriesMapWindow(std::function<SeriesMapSource()> source, QWidget *parent = nullptr);
  ~SeriesMapWindow() override;

  // Reads the archive again (on the reading thread).
  void Refresh();
  // While a run goes on, the map is read again every kLiveMilliseconds; at its end, once.
  void SetRunning(bool running);

  const SeriesMap &Map() const { return map_; }
  // The colour of an outcome's cells.
  static QColor OutcomeColour(ArchiveOutcome outcome);
  // True while a read is under way or asked for.
  bool Reading() const;

signals:
  // A read has ended and its map is shown.
  void MapShown();

private:
  void ReadLoop();
  void Show(SeriesMap map, const QString &status);
  void OpenCell(int index);

  std::function<SeriesMapSource()> source_;
  SeriesMap map_;
  SeriesMapView *view_;
  QLabel *lblStatus_;
  QLabel *legend_[6];
  QPlainTextEdit *memText_;
  QTimer live_;

  // The reading thread and what it is asked to read.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool busy_ = false;
  bool quit_ = false;
  SeriesMapSource asked_;
  std::thread reader_;
};

} // namespace kestrawl
