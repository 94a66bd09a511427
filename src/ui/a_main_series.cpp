// The main window's commands on the series archive: the Series Map window and the options a
// run of Retry Failed reads.

#include "archive/series_archive.hpp"
#include "engine/run_archive.hpp"
#include "ui/a_main.hpp"
#include "ui_a_main.h"

namespace kestrawl {

MoreOptions TfrmMain::MoreOptionValues() {
  MoreOptions options = FMoreOptions;
  options.retryFailed = retryFailedRun_;
  return options;
}

SeriesMapSource TfrmMain::CurrentSeriesSource() const {
  SeriesMapSource source;
  source.archiveFile =
      FMoreOptions.archiveFile.empty() ? DefaultArchiveFile() : FMoreOptions.archiveFile;
  // The series as a run of the page shown would record it.
  if (ui->PageControl1->currentWidget() == ui->tabNumeric) {
    source.series = NumericSeries(ReadTemplateSettings().webSite);
  } else {
    const SequenceNameSettings names = ReadSequenceNameSettings();
    source.series = ListSeries(names.destFolder, names.filePrefix);
  }
  return source;
}

void TfrmMain::btnSeriesMapClick() {
  if (seriesMap_ == nullptr) {
    seriesMap_ = new SeriesMapWindow([this] { return CurrentSeriesSource(); }, this);
    // First over the middle of this window, then where the user leaves it.
    QRect place(QPoint(), seriesMap_->size());
    place.moveCenter(geometry().center());
    seriesMap_->move(place.topLeft());
  }
  seriesMap_->SetRunning(!ui->btnStart->isEnabled());
  seriesMap_->show();
  seriesMap_->raise();
  seriesMap_->activateWindow();
}

} // namespace kestrawl
