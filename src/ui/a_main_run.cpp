// The main window's side of a run: Start, Run Test, Pause and Abort, and what the run asks of
// the window (RunWindow): its settings, its progress display, its transfers and services.

#include "engine/run_control.hpp"
#include "platform/application.hpp"
#include "platform/message_dlg.hpp"
#include "platform/progress_bar.hpp"
#include "platform/spin_edit.hpp"
#include "support/desktop/folder_helpers.hpp"
#include "support/shown_text.hpp"
#include "ui/a_main.hpp"
#include "ui/qt_text.hpp"
#include "ui_a_main.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtMath>

namespace kestrawl {
namespace {

// What the run writes into the log, the labels and the caption, with any control character
// written visibly: the run shows text that came from outside (addresses, a server's status
// line), and its own lines hold none.
QString ShownQt(const std::string &text) {
  return QString::fromStdString(ShownText(text));
}

TMsgDlgType DialogType(QuestionKind kind) {
  switch (kind) {
  case QuestionKind::Information:
    return TMsgDlgType::mtInformation;
  case QuestionKind::Error:
    return TMsgDlgType::mtError;
  case QuestionKind::Confirmation:
    break;
  }
  return TMsgDlgType::mtConfirmation;
}

const QColor kBannerRed(Qt::red);

} // namespace

// --- Run commands ---------------------------------------------------------------------------

void TfrmMain::btnStartClick(QObject *Sender) {
  // A run reads the series' placeholders as it starts: it would miss the one being marked,
  // and the marking's question would come during the run.
  if (MarkingPlaceholder()) {
    MessageDlg("A run can be started once the placeholder has been marked.",
               TMsgDlgType::mtInformation, mbOK);
    return;
  }
  const bool testMode = Sender == ui->btnTest;
  closedDuringRun_ = false;
  retryFailedRun_ = Sender == ui->btnRetryFailed;
  struct EndRetry {
    bool &retry;
    ~EndRetry() { retry = false; }
  } endRetry{retryFailedRun_};
  if (ui->PageControl1->currentWidget() == ui->tabNumeric) {
    RunNumericDownload(*this, transfers_, testMode);
  } else {
    RunURLListDownload(*this, transfers_, testMode);
  }
  if (closedDuringRun_) SaveSettings();
}

void TfrmMain::btnAbortClick() {
  ShowPendingLog();
  if (MessageDlg("Are you sure you want to cancel?", TMsgDlgType::mtConfirmation, mbYes | mbNo) ==
      mrYes) {
    FAbortRequested = true;
    EndRunWaits();
  }
}

void TfrmMain::btnPauseClick() {
  // The button has changed its state by the time this runs. Pressed: the run shows the
  // banner when it reaches its pause wait.
  if (!ui->btnPause->isChecked()) SetPausedDisplay(true);
}

void TfrmMain::lblPausedClick() {
  ui->btnPause->setChecked(false);
  SetPausedDisplay(true);
}

// --- Settings the run reads ------------------------------------------------------------------

bool TfrmMain::Seq1Checked() {
  return ui->chk1->isChecked();
}

bool TfrmMain::Seq2Checked() {
  return ui->chk2->isChecked();
}

bool TfrmMain::Seq2HasPriority() {
  return ui->chk2HasPriority->isChecked();
}

int32_t TfrmMain::SpinValue(RunSpin spin) {
  switch (spin) {
  case RunSpin::Seq1Start:
    return ui->spn1Start->Value();
  case RunSpin::Seq1Finish:
    return ui->spn1Finish->Value();
  case RunSpin::Seq1DigitCount:
    return DigitCount(ui->spn1DigitCount);
  case RunSpin::Seq2Start:
    return ui->spn2Start->Value();
  case RunSpin::Seq2Finish:
    return ui->spn2Finish->Value();
  case RunSpin::Seq2DigitCount:
    return DigitCount(ui->spn2DigitCount);
  case RunSpin::AutoAbortCount:
    break;
  }
  return ui->spnAutoAbort->Value();
}

bool TfrmMain::UseIE() {
  return ui->chkUseIE->isChecked();
}

bool TfrmMain::AutoAbortChecked() {
  return ui->chkAutoAbort->isChecked();
}

void TfrmMain::UncheckAutoAbort() {
  SetChecked(ui->chkAutoAbort, false);
}

std::string TfrmMain::URLListLine(int32_t index) {
  return ui->memURLList->document()->findBlockByNumber(index).text().toStdString();
}

// --- Progress display ------------------------------------------------------------------------

void TfrmMain::SetRunningState(bool running) {
  if (!running) ShowPendingLog();
  framePacer_.SetOn(running);
  ui->btnAbort->setEnabled(running);
  ui->btnPause->setEnabled(running);
  ui->btnStart->setEnabled(!running);
  ui->btnTest->setEnabled(!running);
  ui->btnRetryFailed->setEnabled(!running);
  if (seriesMap_ != nullptr) seriesMap_->SetRunning(running);
}

bool TfrmMain::PauseDown() {
  return ui->btnPause->isChecked();
}

void TfrmMain::ReleasePause() {
  ui->btnPause->setChecked(false);
}

QColor TfrmMain::BannerBackground() const {
  // What the group box paints, frame and all, at a point of its inside (its children left
  // out): styles shade the inside of a group box, so the window's own colour would show as
  // a lighter patch. Taken at the screen's pixel ratio, as styles shade a little differently
  // at each.
  const QPoint inside = ui->lblFileCount->geometry().center();
  const qreal ratio = devicePixelRatio();
  QImage sample(QSize(1, 1) * qCeil(ratio), QImage::Format_ARGB32_Premultiplied);
  sample.setDevicePixelRatio(ratio);
  sample.fill(palette().color(QPalette::Window));
  ui->Progress->render(&sample, QPoint(), QRegion(QRect(inside, QSize(1, 1))),
                       QWidget::DrawWindowBackground);
  return sample.pixelColor(0, 0);
}

void TfrmMain::SetPausedDisplay(bool hide) {
  QLabel *banner = ui->lblPaused;
  QPalette colours = banner->palette();
  QFont font = banner->font();
  const QColor background = BannerBackground();
  if (hide || colours.color(QPalette::WindowText) == kBannerRed) {
    // The colour of the area behind, fully transparent: text drawn in the opaque colour
    // blends with itself at the edges of its letters and comes out a shade off, which shows
    // when the screen's pixels are scaled even with smoothing switched off.
    QColor vanished = background;
    vanished.setAlpha(0);
    colours.setColor(QPalette::WindowText, vanished);
    font.setBold(false);
  } else {
    colours.setColor(QPalette::WindowText, kBannerRed);
    font.setBold(true);
  }
  colours.setColor(QPalette::Window, background);
  banner->setPalette(colours);
  banner->setFont(font);
  banner->setVisible(!hide);
}

ProgressBar *TfrmMain::RunBarControl(RunBar bar) const {
  return bar == RunBar::Seq1 ? ui->pbrSeq1 : ui->pbrSeq2;
}

void TfrmMain::SetBarMax(RunBar bar, int64_t maximum) {
  RunBarControl(bar)->SetMax(maximum);
}

void TfrmMain::SetBarPosition(RunBar bar, int64_t position) {
  RunBarControl(bar)->SetPosition(position);
}

int64_t TfrmMain::BarMax(RunBar bar) {
  return RunBarControl(bar)->Max();
}

int64_t TfrmMain::BarPosition(RunBar bar) {
  return RunBarControl(bar)->Position();
}

void TfrmMain::SetBar2Visible(bool visible) {
  ui->pbrSeq2->setVisible(visible);
}

QLabel *TfrmMain::RunLabelControl(RunLabel label) const {
  switch (label) {
  case RunLabel::Seq1Value:
    return ui->lblSeq1Value;
  case RunLabel::Seq2Value:
    return ui->lblSeq2Value;
  case RunLabel::Seq1LastGood:
    return ui->lblSeq1LastGoodValue;
  case RunLabel::Seq2LastGood:
    return ui->lblSeq2LastGoodValue;
  case RunLabel::FileCount:
    break;
  }
  return ui->lblFileCount;
}

void TfrmMain::SetLabel(RunLabel label, const std::string &caption) {
  RunLabelControl(label)->setText(ShownQt(caption));
}

std::string TfrmMain::Label(RunLabel label) {
  return RunLabelControl(label)->text().toStdString();
}

void TfrmMain::SetLastError(const std::string &caption, bool withHint) {
  const QString text = ShownQt(caption);
  ui->lblLastError->setText(text);
  // A tool tip takes text that looks like markup as markup: a server's status line must not.
  if (withHint) {
    ui->lblLastError->setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text);
  }
}

int32_t TfrmMain::LogLineCount() {
  return runLog_.LineCount();
}

void TfrmMain::DeleteFirstLogLine() {
  runLog_.DeleteFirstLine();
}

void TfrmMain::AppendLog(const std::string &line) {
  const bool first = !runLog_.Pending();
  runLog_.Append(ShownQt(line));
  // Lines reach the screen with the next frame, even when nothing else changes by then.
  if (first) framePacer_.RequestFrame();
}

void TfrmMain::ClearLog() {
  runLog_.Clear();
}

void TfrmMain::ShowPendingLog() {
  runLog_.Flush();
}

void TfrmMain::SetTitle(const std::string &title) {
  setWindowTitle(ShownQt(title));
}

// --- Services --------------------------------------------------------------------------------

bool TfrmMain::EnsureFolder(const std::string &folder) {
  return kestrawl::EnsureFolder(folder, false);
}

std::shared_ptr<void> TfrmMain::ShowHourglass() {
  return kestrawl::ShowHourglass();
}

Answer TfrmMain::Ask(QuestionKind kind, const std::string &text) {
  ShowPendingLog();
  int answer = mrNone;
  HandleUserEvents([&] { answer = MessageDlg(text, DialogType(kind), mbYes | mbNo); });
  // The program is ending: the run ends whatever the box was dismissed with (No to going on
  // after an error, Yes to aborting after identical errors).
  if (endingBySignal_) return kind == QuestionKind::Error ? Answer::No : Answer::Yes;
  if (answer == mrYes) return Answer::Yes;
  if (answer == mrNo) return Answer::No;
  return Answer::Other;
}

template <class Fn> void TfrmMain::HandleUserEvents(Fn &&fn) {
  struct Restore {
    TfrmMain &window;
    int depth;
    std::exception_ptr pending;
    ~Restore() {
      window.handlerDepth_ = depth;
      window.pendingHandlerError_ = pending;
    }
  } restore{*this, std::exchange(handlerDepth_, 0), std::exchange(pendingHandlerError_, nullptr)};
  std::forward<Fn>(fn)();
}

void TfrmMain::ProcessMessages() {
  HandleUserEvents([] { kestrawl::ProcessMessages(); });
}

void TfrmMain::Sleep(int32_t milliseconds) {
  sleep_(milliseconds);
}

void TfrmMain::PauseWait(int32_t milliseconds) {
  if (!PauseDown() || FAbortRequested) return;
  QEventLoop wait;
  QTimer::singleShot(milliseconds, &wait, &QEventLoop::quit);
  // Releasing Pause, by its button or the banner, ends the wait at once; so does an abort
  // request (EndPauseWait).
  connect(ui->btnPause, &QAbstractButton::toggled, &wait, [&wait](bool down) {
    if (!down) wait.quit();
  });
  pauseLoop_ = &wait;
  int ended = 0;
  HandleUserEvents([&] { ended = wait.exec(); });
  pauseLoop_ = nullptr;
  if (ended < 0) {
    // The application is quitting and starts no event loop any more: wait for events one
    // batch at a time instead, until the timer above or the user ends the wait.
    const QDeadlineTimer deadline(milliseconds);
    HandleUserEvents([&] {
      while (!deadline.hasExpired() && PauseDown() && !FAbortRequested) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      }
    });
  }
}

void TfrmMain::SetUpRunWaits() {
  // What the user does while the run waits for a transfer counts as the user's own commands.
  loop_.SetWaitWrapper(
      [this](const std::function<void()> &handleEvents) { HandleUserEvents(handleEvents); });
  // A run that waits for a transfer to end, or for the time of the next request, looks again
  // at once when a change may let a transfer start: Pause released, more simultaneous
  // downloads, a shorter wait between requests. Waking a run that waits for nothing else
  // costs one more look.
  connect(ui->btnPause, &QAbstractButton::toggled, this, [this](bool down) {
    if (!down) loop_.Wake();
  });
  for (SpinEdit *box : {ui->spnConnections, static_cast<SpinEdit *>(ui->spnDelayMs)}) {
    connect(box, &SpinEdit::Changed, this, [this] { loop_.Wake(); });
  }
}

void TfrmMain::EndRunWaits() {
  if (pauseLoop_ != nullptr) pauseLoop_->quit();
  loop_.Wake();
}

void TfrmMain::ShowWaitCountdown(const std::string &text) {
  if (!text.empty()) {
    if (!captionBeforeCountdown_) captionBeforeCountdown_ = ui->lblCurrFile->text().toStdString();
    currentFileLabel_.SetCaption("Current File: " + text);
    currentFileLabel_.SetVisible(true);
    return;
  }
  if (!captionBeforeCountdown_) return;
  // Hidden again with the caption it had, which the next transfer's progress may keep.
  currentFileLabel_.SetVisible(false);
  currentFileLabel_.SetCaption(*std::exchange(captionBeforeCountdown_, std::nullopt));
}

TfrmMain::CurrentFileLabel::CurrentFileLabel(TfrmMain &window) : window_(window) {
  appearAt_.setSingleShot(true);
  QObject::connect(&appearAt_, &QTimer::timeout, [this] {
    if (appearing_) Appear();
  });
}

// The label is painted at once when a frame is due, so that the captions of a transfer are seen
// as it goes; what comes sooner is painted with the next frame.
void TfrmMain::CurrentFileLabel::SetVisible(bool visible) {
  QLabel *label = window_.ui->lblCurrFile;
  if (!visible) {
    appearAt_.stop();
    if (std::exchange(appearing_, false)) {
      // It never appeared: it keeps the transfer's last caption for the next one.
      if (waiting_) label->setText(ToQt(*std::exchange(waiting_, std::nullopt)));
      return;
    }
    // The last caption of a transfer is seen, even when the transfer ends within the frame
    // that set it.
    if (captionUnpainted_ && label->isVisible()) window_.framePacer_.PaintNow(*label);
    label->setVisible(false);
    shownUnpainted_ = false;
    captionUnpainted_ = false;
    if (waiting_) label->setText(ToQt(*std::exchange(waiting_, std::nullopt)));
    return;
  }
  if (window_.framePacer_.FrameDue()) {
    Appear();
    return;
  }
  appearing_ = true;
  appearAt_.start(window_.framePacer_.MillisecondsToFrame());
}

void TfrmMain::CurrentFileLabel::Appear() {
  appearing_ = false;
  appearAt_.stop();
  QLabel *label = window_.ui->lblCurrFile;
  label->setVisible(true);
  // Until its first paint, which may come at once, the label keeps the caption it had.
  shownUnpainted_ = true;
  if (window_.framePacer_.FrameDue()) window_.framePacer_.PaintNow(*label);
}

void TfrmMain::CurrentFileLabel::SetCaption(const std::string &caption) {
  if (appearing_ || shownUnpainted_) {
    waiting_ = caption;
    return;
  }
  Show(caption);
}

void TfrmMain::CurrentFileLabel::Show(const std::string &caption) {
  QLabel *label = window_.ui->lblCurrFile;
  label->setText(ToQt(caption));
  captionUnpainted_ = label->isVisible();
  if (captionUnpainted_ && window_.framePacer_.FrameDue()) window_.framePacer_.PaintNow(*label);
}

void TfrmMain::CurrentFileLabel::Painted() {
  captionUnpainted_ = false;
  if (!shownUnpainted_) return;
  shownUnpainted_ = false;
  if (!waiting_) return;
  // After the paint under way, not within it.
  QTimer::singleShot(0, &window_, [this] {
    if (waiting_ && !shownUnpainted_) Show(*std::exchange(waiting_, std::nullopt));
  });
}

} // namespace kestrawl
