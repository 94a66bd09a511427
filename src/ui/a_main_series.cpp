// The main window's commands on the series archive: the Series Map window, the options a run
// of Retry Failed reads, and the preview's Mark as Placeholder.

#include "archive/series_archive.hpp"
#include "engine/placeholder_marking.hpp"
#include "engine/run_archive.hpp"
#include "platform/beep.hpp"
#include "platform/message_dlg.hpp"
#include "preview/u_preview.hpp"
#include "support/paths.hpp"
#include "support/shown_text.hpp"
#include "ui/a_main.hpp"
#include "ui_a_main.h"

#include <ctime>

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

void TfrmMain::MarkAsPlaceholder(const std::string &fileName) {
  // A run writes the archive from this thread: a second writer here would wait for it in vain.
  if (!ui->btnStart->isEnabled()) {
    MessageDlg("A file can be marked as a placeholder once the run has ended.",
               TMsgDlgType::mtInformation, mbOK);
    return;
  }
  if (placeholderMarker_.Busy()) {
    MessageBeep();
    return;
  }
  const SeriesMapSource source = CurrentSeriesSource();
  placeholderMarker_.Start(
      source.archiveFile, source.series, fileName,
      [this, source, fileName](const PlaceholderMarking &marking, const std::string &error) {
        if (!error.empty()) {
          MessageDlg("The archive " + source.archiveFile +
                         " cannot be used: " + ShownText(error),
                     TMsgDlgType::mtWarning, mbOK);
          return;
        }
        DeletePlaceholderFilesAsked(source, fileName, marking);
      });
}

void TfrmMain::DeletePlaceholderFilesAsked(const SeriesMapSource &source,
                                           const std::string &fileName,
                                           const PlaceholderMarking &marking) {
  const size_t count = marking.files.size();
  const std::string question =
      "The bytes of " + ShownText(ExtractFileName(fileName)) +
      " are now a placeholder of the series " + ShownAddress(source.series) +
      ": runs count them as missing.\r\n\r\nDelete " +
      (count == 1 ? std::string("this file") : "the " + std::to_string(count) + " files") +
      " of the series with these bytes?";
  if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) return;
  // A run started while the files were read keeps them: it owns the archive now.
  if (!ui->btnStart->isEnabled()) {
    MessageDlg("The files can be deleted once the run has ended.", TMsgDlgType::mtInformation,
               mbOK);
    return;
  }
  std::vector<std::string> deleted;
  try {
    SeriesArchive archive(source.archiveFile);
    deleted = DeletePlaceholderFiles(archive, marking, std::time(nullptr));
  } catch (const std::exception &error) {
    MessageDlg("The archive " + source.archiveFile + " cannot be used: " + ShownText(error.what()),
               TMsgDlgType::mtWarning, mbOK);
    return;
  }
  if (deleted.size() < count) {
    MessageDlg(std::to_string(count - deleted.size()) +
                   " of the files could not be deleted, or had changed since they were read.",
               TMsgDlgType::mtWarning, mbOK);
  }
  if (FPreview != nullptr) FPreview->RemoveFiles(deleted);
  if (seriesMap_ != nullptr) seriesMap_->Refresh();
}

} // namespace kestrawl
