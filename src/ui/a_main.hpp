// The main window aMain (TfrmMain): its controls hold every setting of a download series and
// show the progress of a run; it hosts the run, the commands outside a run and the settings
// store.
//
// The controls are those of the form description a_main.ui, reached inside the class through
// `ui` by their names (ui->edtWebSite, ui->btnStart, ...) and from outside, tests included,
// by object name (findChild). Handlers keep the names of the form events they serve and are
// connected in code (ConnectHandlers); each runs guarded, so an error that escapes it shows
// the general error box and the program goes on.
//
// A run is a loop inside the click handler of Start or Run Test (btnStartClick), which hands
// the window to the engine as its RunWindow, with the window's transfer service. While the run
// waits for a transfer, and between items, it lets pending events through, so the window
// paints and the user's commands, closing the window included, run inside it. The window is never
// deleted on close: a close during a run only requests the abort, the run ends after its
// current item, and the program's event loop ends once the click handler has returned.
#pragma once

#include "engine/curl_transfers.hpp"
#include "engine/file_naming.hpp"
#include "engine/request_headers.hpp"
#include "engine/run_window.hpp"
#include "engine/transfer_progress.hpp"
#include "engine/url_template.hpp"
#include "platform/core/qt_event_loop.hpp"
#include "ui/frame_pacer.hpp"
#include "ui/placeholder_marker.hpp"
#include "ui/run_log.hpp"
#include "ui/series_map_window.hpp"

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QColor;
class QEventLoop;
class QLabel;
class QLineEdit;

namespace Ui {
class TfrmMain;
}

namespace kestrawl {

class InterruptWatch;
class ProgressBar;
class SpinEdit;
class TRegistry;
class TdlgPreview;

// The maker's web site, shown by lblDrovak2 and opened by a click on it.
inline constexpr const char *MakerWebSite = "http://www.example.org/";

// The fields shared with the run (FAbortRequested, FConsecutiveErrors, FLastErrorText,
// FConciseLog) come from RunFields, so they are the window's own fields and the run's at once.
class TfrmMain : public QWidget, public RunWindow, private RunFields {
  Q_OBJECT
public:
  explicit TfrmMain(QWidget *parent = nullptr);
  ~TfrmMain() override;
  TfrmMain(const TfrmMain &) = delete;
  TfrmMain &operator=(const TfrmMain &) = delete;

  // Form events.
  void FormCreate();
  void FormShow();
  void FormCloseQuery(bool &CanClose);
  void FormClose();

  // Commands outside a run.
  void edtWebSiteChange();
  void chk1Click();
  void chk2Click();
  void chkAutoAbortClick();
  void chkShowPreviewClick();
  void ControlChanged();
  void FileControlChanged();
  void PageControl1Change();
  void btnViewSequenceClick();
  void spdCopySeq1Click();
  void spdCopySeq2Click();
  void spdCopySeq1LastGoodClick();
  void spdCopySeq2LastGoodClick();
  void spdOpenClick();
  void spdViewFolderClick();
  void lblDrovak2Click();
  void memInfoDblClick();
  // Opens the Request Headers dialog on the stored values and keeps what it confirms.
  void btnRequestHeadersClick();
  // Opens the More Options dialog on the current values and keeps what it confirms.
  void btnMoreOptionsClick();
  // Shows the Series Map window of the current series, made at its first use.
  void btnSeriesMapClick();
  // The series map window once it has been made, else nullptr.
  SeriesMapWindow *SeriesMap() const { return seriesMap_; }
  // The archive and the series that the current settings name.
  SeriesMapSource CurrentSeriesSource() const;
  // The preview's Mark as Placeholder: the file's bytes become a placeholder of the current
  // series, and once the user agrees every file of the series with them is deleted and its
  // item recorded as a placeholder, and the preview lets them go. Not during a run. The
  // series' files are read off this window's thread; the question comes once they are.
  void MarkAsPlaceholder(const std::string &fileName);
  // True while the files of a marking are being read.
  bool MarkingPlaceholder() const { return placeholderMarker_.Busy(); }

  // Clipboard commands.
  void spdInsertSymClick();
  void spdPasteClick();

  // Ends the program as closing the window does, without the question: a run under way ends
  // as on Abort (its transfers cancelled), an open dialog or question box is dismissed, the
  // settings are saved and the window closes, which ends the program's event loop. For the
  // signals that ask a program to end (SIGTERM, SIGINT, SIGHUP).
  void EndBySignal();
  // From now on SIGTERM, SIGINT and SIGHUP call EndBySignal. For the program's one window.
  void EndOnTerminationSignals();

  // Run commands. Sender is btnStart (a run), btnTest (a test run) or btnRetryFailed (a run of
  // only the items the archive records as failed). No run starts while MarkingPlaceholder.
  void btnStartClick(QObject *Sender);
  void btnPauseClick();
  void btnAbortClick();
  void lblPausedClick();

  // Refreshes edtExample and edtFileExample from the current settings.
  void UpdateExamples();

  // The settings as the engine's rules take them, read from the controls at the moment of
  // the call.
  TemplateSettings ReadTemplateSettings() const;
  TemplateSettings ReadTemplateSettings() override {
    return std::as_const(*this).ReadTemplateSettings();
  }
  SequenceNameSettings ReadSequenceNameSettings() const;

  // The address of one item; the empty text when neither sequence is in use or the template
  // does not expand.
  std::string BuildURL(int32_t value1, int32_t value2) const;
  // memURLList's line count, as the list's lines: a final line break starts no new line.
  int32_t URLListLineCount() const;
  int32_t URLListLineCount() override { return std::as_const(*this).URLListLineCount(); }
  // Line index (from 0, below URLListLineCount) of memURLList without blanks at either end.
  std::string GetListURL(int32_t index) const;
  std::string BuildSequenceFileName(int32_t value1, int32_t value2,
                                    const std::string &extension) const;
  std::string BuildListFileName(const std::string &address) const;

  // The settings store: the load that opens FormShow, and the save of all values.
  void LoadSettings();
  void SaveSettings() override;

  // The values that resume a series, saved during a run as well.
  void SaveProgress() override;

  // The preview window: ShowPreview makes it when there is none and shows it; HidePreview
  // stores its placement and destroys it; PreviewFile hands it a downloaded file when it
  // exists.
  void ShowPreview();
  void HidePreview();
  void PreviewFile(const std::string &fileName) override;
  // The preview window while it exists, else nullptr.
  TdlgPreview *Preview() const { return FPreview; }

  bool AbortRequested() const { return FAbortRequested; }
  bool ConciseLog() const { return FConciseLog; }
  // The total of the transfer under way, 0 while none is.
  int32_t WorkCountMax() const { return progressDisplay_.WorkCountMax(); }
  // The transfers of the runs, both back-ends (the HTTP client IdHTTP1 among them).
  CurlTransferService &Transfers() { return transfers_; }

  // --- What the run asks of the window (RunWindow). Each reads or writes its control at the
  // moment of the call.
  RunFields &Fields() override { return *this; }
  SequenceNameSettings ReadNameSettings() override { return ReadSequenceNameSettings(); }
  bool Seq1Checked() override;
  bool Seq2Checked() override;
  bool Seq2HasPriority() override;
  int32_t SpinValue(RunSpin spin) override;
  bool UseIE() override;
  bool AutoAbortChecked() override;
  void UncheckAutoAbort() override;
  std::string URLListLine(int32_t index) override;

  void SetRunningState(bool running) override;
  bool PauseDown() override;
  void ReleasePause() override;
  // The paused banner lblPaused: shown (hide false) it alternates at each call between red
  // bold text and text in the colour of the area behind it, which is how it blinks.
  void SetPausedDisplay(bool hide) override;
  void SetBarMax(RunBar bar, int64_t maximum) override;
  void SetBarPosition(RunBar bar, int64_t position) override;
  int64_t BarMax(RunBar bar) override;
  int64_t BarPosition(RunBar bar) override;
  void SetBar2Visible(bool visible) override;
  void SetLabel(RunLabel label, const std::string &caption) override;
  std::string Label(RunLabel label) override;
  void SetLastError(const std::string &caption, bool withHint) override;
  int32_t LogLineCount() override;
  void DeleteFirstLogLine() override;
  void AppendLog(const std::string &line) override;
  void ClearLog() override;
  void SetTitle(const std::string &title) override;
  HttpWorkListener &TransferProgress() override { return progressDisplay_; }
  // In lblCurrFile, in place of the progress of the transfer not yet begun.
  void ShowWaitCountdown(const std::string &text) override;

  bool EnsureFolder(const std::string &folder) override;
  std::shared_ptr<void> ShowHourglass() override;
  Answer Ask(QuestionKind kind, const std::string &text) override;
  void ProcessMessages() override;
  void Sleep(int32_t milliseconds) override;
  void PauseWait(int32_t milliseconds) override;

  // The wait of a test run's pretended transfer: a real sleep that handles no events.
  // Replaceable, so that tests of whole test runs need not wait 250 ms an item; an empty
  // function puts the real sleep back.
  using SleepFunction = std::function<void(int32_t milliseconds)>;
  void SetSleep(SleepFunction sleep);

  // The transfer options, each read from its control at the moment of the call. The two
  // numbers are limited to their boxes' bounds, so a number typed past a bound counts as
  // that bound.
  int32_t Connections() override;
  bool SkipExisting() override;
  WaitRange DelayRange() override;
  bool RetryBusy() override;
  bool RejectPages() override;
  bool AutoAbortQuiet() override;
  // As last confirmed in the Request Headers dialog, or loaded.
  RequestHeaderSettings RequestHeaderValues() override { return FRequestHeaders; }
  // As last confirmed in the More Options dialog, or loaded; Retry failed for the run of
  // btnRetryFailed alone.
  MoreOptions MoreOptionValues() override;

  // The file dialog that the Request Headers dialog uses to choose a cookies file.
  // Replaceable so that tests never block on a real dialog; an empty function puts the real
  // one back.
  using CookiesFileDialog =
      std::function<std::optional<std::string>(QWidget *owner, const std::string &current)>;
  void SetCookiesFileDialog(CookiesFileDialog dialog) { cookiesFileDialog_ = std::move(dialog); }

  // The folder dialog of spdOpenClick: the chosen folder, or nothing when cancelled.
  // Replaceable so that tests never block on a real dialog.
  using FolderDialog = std::function<std::optional<std::string>(QWidget *owner)>;
  void SetFolderDialog(FolderDialog dialog) { folderDialog_ = std::move(dialog); }

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ApplyDesignValues();
  void ConnectHandlers();
  template <class Sender, class Signal, class Handler>
  void Bind(Sender *sender, Signal signal, Handler handler);
  template <class Handler> void RunHandler(Handler &&handler);
  void ThrowPendingHandlerError();
  // The second half of Mark as Placeholder, once the marking's files have been read: asks,
  // deletes them and has the preview let them go.
  void DeletePlaceholderFilesAsked(const SeriesMapSource &source, const std::string &fileName,
                                   const PlaceholderMarking &marking);

  // Changes made by code run the control's handler, as the user's changes do; an error in
  // that handler comes back here as from a direct call.
  void SetChecked(QCheckBox *box, bool checked);
  void SetText(QLineEdit *edit, const std::string &text);

  void CopyIntoStart(const QLabel *source, SpinEdit *start, bool lastGood);
  int32_t DigitCount(const SpinEdit *box) const;

  // Runs fn, which handles pending events, so that the handlers it sets off count as the
  // user's own commands: their errors show the error box there, and do not come back to
  // the handler that let the events through (the run's click handler).
  template <class Fn> void HandleUserEvents(Fn &&fn);
  void SetUpRunWaits();
  // Ends the run's wait under way at once, for a pause or a transfer (an abort requested).
  void EndRunWaits();
  // Brings the run log up to date, before the user is asked something or the run ends.
  void ShowPendingLog();
  QLabel *RunLabelControl(RunLabel label) const;
  ProgressBar *RunBarControl(RunBar bar) const;
  // The colour the Progress group box shows behind the paused banner.
  QColor BannerBackground() const;

  // lblCurrFile as the transfer progress display's label, painted at most once a frame. It
  // appears at the next frame, not at once: a transfer that ends sooner never shows it, since
  // showing a control lays out the whole window there and then, which for a run of small files
  // would cost more than the files. A label that appears is painted with the caption it had
  // before, as the display means it to be seen, even when the body's first bytes change it
  // within the same frame: that change waits for the paint.
  class CurrentFileLabel : public ProgressLabel {
  public:
    explicit CurrentFileLabel(TfrmMain &window);
    void SetVisible(bool visible) override;
    void SetCaption(const std::string &caption) override;
    // The label has been painted.
    void Painted();

  private:
    void Appear();
    void Show(const std::string &caption);

    TfrmMain &window_;
    QTimer appearAt_;
    bool appearing_ = false;
    bool shownUnpainted_ = false;
    bool captionUnpainted_ = false;
    std::optional<std::string> waiting_;
  };

  std::unique_ptr<Ui::TfrmMain> ui;
  FolderDialog folderDialog_;
  CookiesFileDialog cookiesFileDialog_;
  // The request headers between uses of their dialog; stored with the other settings.
  RequestHeaderSettings FRequestHeaders;
  // The values of the More Options dialog between its uses; stored with the other settings.
  MoreOptions FMoreOptions;
  // The run log's least height, and how much of it the paused banner takes while shown: the
  // banner is taller than the file count line it covers, and the log gives way to it rather
  // than the window growing.
  int logMinimumHeight_ = 0;
  int bannerExtraHeight_ = 0;
  SleepFunction sleep_;
  int handlerDepth_ = 0;
  std::exception_ptr pendingHandlerError_;

  // The preview window while it exists; owned by this window.
  TdlgPreview *FPreview = nullptr;
  // memInfo as the run writes it.
  RunLog runLog_;
  // Paints and lays out the window at most once a frame during a run.
  FramePacer framePacer_;
  // The pause wait under way, if any.
  QEventLoop *pauseLoop_ = nullptr;
  // The part of the template selected as the keyboard left the edit for one of the two
  // clipboard commands (start, length); put back once the command has the focus.
  std::optional<std::pair<int, int>> keptSelection_;
  // Set when the window is closed while a run is under way.
  bool closedDuringRun_ = false;
  // Set during the run of btnRetryFailed.
  bool retryFailedRun_ = false;
  // The Series Map window once made; owned by this window.
  SeriesMapWindow *seriesMap_ = nullptr;
  PlaceholderMarker placeholderMarker_;
  // Set once a signal has asked the program to end.
  bool endingBySignal_ = false;
  std::unique_ptr<InterruptWatch> terminationSignals_;

  CurrentFileLabel currentFileLabel_{*this};
  TransferProgressDisplay progressDisplay_{currentFileLabel_};
  // What lblCurrFile said before a countdown took its place.
  std::optional<std::string> captionBeforeCountdown_;
  // The transfers for the window's whole life, on its event loop: connections are reused and
  // the HTTP client's cookies kept in memory from one item, and one run, to the next.
  QtEventLoop loop_;
  CurlTransferService transfers_{loop_};
};

} // namespace kestrawl
