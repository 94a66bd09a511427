#include "ui/a_main.hpp"

#include "engine/run_settings_limits.hpp"
#include "platform/application.hpp"
#include "platform/clipboard.hpp"
#include "platform/core/interrupt_watch.hpp"
#include "platform/message_dlg.hpp"
#include "platform/spin_edit.hpp"
#include "preview/u_preview.hpp"
#include "support/desktop/api_clipboard.hpp"
#include "support/desktop/folder_helpers.hpp"
#include "support/text_routines.hpp"
#include "ui/more_options_dialog.hpp"
#include "ui/qt_text.hpp"
#include "ui/request_headers_dialog.hpp"
#include "ui_a_main.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <type_traits>
#include <utility>

// The window's pictures live in a static library, whose resources must be pulled in by name.
static void InitMainWindowResources() {
  Q_INIT_RESOURCE(a_main);
}

namespace kestrawl {
namespace {

// A plain top-level QWidget is taken by Qt's accessibility for a client area ("filler");
// screen readers must meet the main window as a window (a frame), named by its caption.
QAccessibleInterface *MainWindowAccessible(const QString &className, QObject *object) {
  if (className != QLatin1String(TfrmMain::staticMetaObject.className())) return nullptr;
  auto *widget = qobject_cast<QWidget *>(object);
  return widget != nullptr ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

// In place before any window is made: Qt keeps the interface it first made for a window.
[[maybe_unused]] const bool mainWindowAccessibleInstalled = [] {
  QAccessible::installFactory(MainWindowAccessible);
  return true;
}();

std::optional<std::string> ChooseFolderWithDialog(QWidget *owner) {
  const QString folder = QFileDialog::getExistingDirectory(owner);
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

QString DesignDestFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

// The height of a text box that shows the given number of lines.
int LinesHeight(const QPlainTextEdit &edit, int lines) {
  const auto margin = static_cast<int>(std::ceil(edit.document()->documentMargin()));
  return edit.fontMetrics().lineSpacing() * lines + 2 * margin + 2 * edit.frameWidth();
}

// Makes the form's controls, before the members that need them.
Ui::TfrmMain *SetUpForm(QWidget &window, Ui::TfrmMain &form) {
  InitMainWindowResources();
  form.setupUi(&window);
  return &form;
}

void SleepWithoutEvents(int32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmMain>()), folderDialog_(ChooseFolderWithDialog),
      sleep_(SleepWithoutEvents), runLog_(*SetUpForm(*this, *ui)->memInfo),
      framePacer_(*this, [this] { runLog_.Flush(); }) {
  ApplyDesignValues();
  SetUpRunWaits();
  ConnectHandlers();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // The child controls go after this object; what they signal while going must not reach
  // handlers of a window that is no longer there.
  ui->memInfo->viewport()->removeEventFilter(this);
  ui->lblCurrFile->removeEventFilter(this);
  for (QWidget *watched :
       std::initializer_list<QWidget *>{ui->edtWebSite, ui->spdPaste, ui->spdInsertSym}) {
    watched->removeEventFilter(this);
  }
  for (QObject *child : findChildren<QObject *>()) disconnect(child, nullptr, this, nullptr);
}

void TfrmMain::SetSleep(SleepFunction sleep) {
  sleep_ = sleep ? std::move(sleep) : SleepFunction(SleepWithoutEvents);
}

// The form description's values that a .ui file cannot hold.
void TfrmMain::ApplyDesignValues() {
  for (SpinEdit *box : {ui->spn1Start, ui->spn2Start}) box->SetValue(kDesignStart);
  for (SpinEdit *box : {ui->spn1Finish, ui->spn2Finish}) box->SetValue(kDesignFinish);
  for (SpinEdit *box : {ui->spn1DigitCount, ui->spn2DigitCount}) {
    box->SetBounds(kMinDigitCount, kMaxDigitCount);
    box->SetValue(kDesignDigitCount);
  }
  ui->spnAutoAbort->SetBounds(kMinAbortCount, kMaxAbortCount);
  ui->spnAutoAbort->SetValue(kDesignAbortCount);
  ui->spnConnections->SetBounds(1, kMostConnections);
  ui->spnConnections->SetValue(1);
  ui->spnDelayMs->SetBounds(0, kMostDelayMs);
  ui->spnDelayMs->SetValue(0);

  // When the window is small the log and the sequence view give way first, down to a few
  // lines. The paused banner takes its room from the log, down to two lines, so that pausing
  // never makes the window taller; its extra height is taken as the progress group's layout
  // counts it.
  const int withoutBanner = ui->Progress->minimumSizeHint().height();
  ui->lblPaused->setVisible(true);
  const int withBanner = ui->Progress->minimumSizeHint().height();
  ui->lblPaused->setVisible(false);
  bannerExtraHeight_ = std::max(0, withBanner - withoutBanner);
  logMinimumHeight_ =
      std::max(LinesHeight(*ui->memInfo, 3), LinesHeight(*ui->memInfo, 2) + bannerExtraHeight_);
  ui->memInfo->setMinimumHeight(logMinimumHeight_);
  ui->Memo1->setMinimumHeight(LinesHeight(*ui->Memo1, 4));
  connect(ui->lblPaused, &ClickLabel::ShowingChanged, this, [this](bool showing) {
    ui->memInfo->setMinimumHeight(logMinimumHeight_ - (showing ? bannerExtraHeight_ : 0));
  });

  // A stored template, folder or prefix may be longer than Qt's default limit of 32767
  // characters, which would cut it at the load and save it back cut.
  for (QLineEdit *edit :
       {ui->edtWebSite, ui->edtDestFolder, ui->edtFilePrefix, ui->edtExample, ui->edtFileExample}) {
    edit->setMaxLength(std::numeric_limits<int>::max());
  }
  ui->edtDestFolder->setText(DesignDestFolder());
  ui->edtFilePrefix->setText(QString::fromUtf8(kDesignFilePrefix));

  // Example fields are read-only and greyed like the window behind them.
  for (QLineEdit *example : {ui->edtExample, ui->edtFileExample}) {
    QPalette greyed = example->palette();
    greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
    example->setPalette(greyed);
  }
  // Room for a usual prefix and the end of an example file name, however small the window.
  const int charWidth = fontMetrics().averageCharWidth();
  ui->edtFilePrefix->setMinimumWidth(10 * charWidth);
  ui->edtFileExample->setMinimumWidth(24 * charWidth);
  ui->lblDrovak2->setForegroundRole(QPalette::Link);
  // lblCurrFile keeps its place in the layout while hidden, so that showing it in the middle
  // of a transfer moves nothing: it is painted at once where it stays. (Qt still asks for a
  // new layout at every show and hide; during a run those wait for the next frame.)
  QSizePolicy keepPlace = ui->lblCurrFile->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  ui->lblCurrFile->setSizePolicy(keepPlace);
  ui->lblCurrFile->installEventFilter(this);
  ui->memInfo->viewport()->installEventFilter(this);
  // The template's selection is what the clipboard commands replace, and they come right
  // after the edit in the tab order: the selection must outlive the move to them.
  ui->edtWebSite->installEventFilter(this);
  ui->spdPaste->installEventFilter(this);
  ui->spdInsertSym->installEventFilter(this);
}

template <class Handler> void TfrmMain::RunHandler(Handler &&handler) {
  struct Depth {
    int &depth;
    explicit Depth(int &d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
    Depth(const Depth &) = delete;
    Depth &operator=(const Depth &) = delete;
  };
  if (handlerDepth_ > 0) {
    // Set off by a change that another handler made: the error goes back to that handler,
    // which meets it where it made the change (SetChecked, SetText).
    const Depth depth(handlerDepth_);
    try {
      handler();
    } catch (...) {
      if (!pendingHandlerError_) pendingHandlerError_ = std::current_exception();
    }
    return;
  }
  const Depth depth(handlerDepth_);
  Guarded(std::forward<Handler>(handler));
  pendingHandlerError_ = nullptr;
}

void TfrmMain::ThrowPendingHandlerError() {
  if (!pendingHandlerError_) return;
  const std::exception_ptr error = pendingHandlerError_;
  pendingHandlerError_ = nullptr;
  std::rethrow_exception(error);
}

template <class Sender, class Signal, class Handler>
void TfrmMain::Bind(Sender *sender, Signal signal, Handler handler) {
  connect(sender, signal, this, [this, handler] {
    RunHandler([this, handler] {
      if constexpr (std::is_member_function_pointer_v<Handler>) {
        (this->*handler)();
      } else {
        handler();
      }
    });
  });
}

void TfrmMain::ConnectHandlers() {
  Bind(ui->edtWebSite, &QLineEdit::textChanged, &TfrmMain::edtWebSiteChange);
  Bind(ui->chk1, &QCheckBox::toggled, &TfrmMain::chk1Click);
  Bind(ui->chk2, &QCheckBox::toggled, &TfrmMain::chk2Click);
  Bind(ui->chkAutoAbort, &QCheckBox::toggled, &TfrmMain::chkAutoAbortClick);
  Bind(ui->chkShowPreview, &QCheckBox::toggled, &TfrmMain::chkShowPreviewClick);
  Bind(ui->chk2HasPriority, &QCheckBox::toggled, &TfrmMain::ControlChanged);
  for (SpinEdit *box : {ui->spn1Start, ui->spn1Finish, ui->spn1DigitCount, ui->spn2Start,
                        ui->spn2Finish, ui->spn2DigitCount, ui->spnAutoAbort}) {
    Bind(box, &SpinEdit::Click, &TfrmMain::ControlChanged);
  }
  // Beyond the clicks above, the examples follow every value that goes into them.
  for (SpinEdit *box : {ui->spn1Start, ui->spn1DigitCount, ui->spn2Start, ui->spn2DigitCount}) {
    Bind(box, &SpinEdit::Changed, &TfrmMain::UpdateExamples);
  }
  Bind(ui->cmbAlphas, &QComboBox::currentIndexChanged, &TfrmMain::UpdateExamples);
  Bind(ui->edtDestFolder, &QLineEdit::textChanged, &TfrmMain::FileControlChanged);
  Bind(ui->edtFilePrefix, &QLineEdit::textChanged, &TfrmMain::FileControlChanged);
  Bind(ui->memURLList, &QPlainTextEdit::textChanged, &TfrmMain::FileControlChanged);
  Bind(ui->PageControl1, &QTabWidget::currentChanged, &TfrmMain::PageControl1Change);
  // edtFileExample sits outside the pages and is shared by both modes: it follows the page.
  Bind(ui->PageControl1, &QTabWidget::currentChanged, &TfrmMain::UpdateExamples);
  Bind(ui->btnViewSequence, &QPushButton::clicked, &TfrmMain::btnViewSequenceClick);
  Bind(ui->spdCopySeq1, &QToolButton::clicked, &TfrmMain::spdCopySeq1Click);
  Bind(ui->spdCopySeq2, &QToolButton::clicked, &TfrmMain::spdCopySeq2Click);
  Bind(ui->spdCopySeq1LastGood, &QToolButton::clicked, &TfrmMain::spdCopySeq1LastGoodClick);
  Bind(ui->spdCopySeq2LastGood, &QToolButton::clicked, &TfrmMain::spdCopySeq2LastGoodClick);
  Bind(ui->spdInsertSym, &QToolButton::clicked, &TfrmMain::spdInsertSymClick);
  Bind(ui->spdPaste, &QToolButton::clicked, &TfrmMain::spdPasteClick);
  Bind(ui->spdOpen, &QToolButton::clicked, &TfrmMain::spdOpenClick);
  Bind(ui->spdViewFolder, &QToolButton::clicked, &TfrmMain::spdViewFolderClick);
  Bind(ui->lblDrovak2, &ClickLabel::Click, &TfrmMain::lblDrovak2Click);
  Bind(ui->btnRequestHeaders, &QPushButton::clicked, &TfrmMain::btnRequestHeadersClick);
  Bind(ui->btnMoreOptions, &QPushButton::clicked, &TfrmMain::btnMoreOptionsClick);
  Bind(ui->btnStart, &QPushButton::clicked, [this] { btnStartClick(ui->btnStart); });
  Bind(ui->btnTest, &QPushButton::clicked, [this] { btnStartClick(ui->btnTest); });
  Bind(ui->btnRetryFailed, &QPushButton::clicked, [this] { btnStartClick(ui->btnRetryFailed); });
  Bind(ui->btnSeriesMap, &QPushButton::clicked, &TfrmMain::btnSeriesMapClick);
  Bind(ui->btnPause, &QToolButton::clicked, &TfrmMain::btnPauseClick);
  Bind(ui->btnAbort, &QPushButton::clicked, &TfrmMain::btnAbortClick);
  Bind(ui->lblPaused, &ClickLabel::Click, &TfrmMain::lblPausedClick);
  // memInfo's double click arrives through eventFilter.
}

void TfrmMain::showEvent(QShowEvent *event) {
  // A window restored from the task bar gets a spontaneous show; only being shown counts.
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
  QWidget::showEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent *event) {
  bool canClose = false;
  RunHandler([this, &canClose] {
    bool allowed = true;
    FormCloseQuery(allowed);
    canClose = allowed;
  });
  if (!canClose) {
    event->ignore();
    return;
  }
  // An error while closing (the settings cannot be written) is shown, and the window closes
  // all the same: a window that cannot be closed would leave the user no way out.
  RunHandler([this] { FormClose(); });
  event->accept();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Paint && watched == ui->lblCurrFile) {
    currentFileLabel_.Painted();
  } else if (event->type() == QEvent::MouseButtonDblClick && watched == ui->memInfo->viewport()) {
    RunHandler([this] { memInfoDblClick(); });
  } else if (event->type() == QEvent::FocusOut && watched == ui->edtWebSite) {
    // An edit drops its selection when the focus leaves it; the focus already names the
    // widget it goes to.
    keptSelection_.reset();
    const QWidget *next = QApplication::focusWidget();
    QLineEdit *webSite = ui->edtWebSite;
    if ((next == ui->spdPaste || next == ui->spdInsertSym) && webSite->hasSelectedText()) {
      keptSelection_.emplace(webSite->selectionStart(), webSite->selectionLength());
    }
  } else if (event->type() == QEvent::FocusIn &&
             (watched == ui->spdPaste || watched == ui->spdInsertSym)) {
    if (keptSelection_) {
      const auto [start, length] = *keptSelection_;
      keptSelection_.reset();
      ui->edtWebSite->setSelection(start, length);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::SetChecked(QCheckBox *box, bool checked) {
  box->setChecked(checked);
  ThrowPendingHandlerError();
}

void TfrmMain::SetText(QLineEdit *edit, const std::string &text) {
  const QString value = ToQt(text);
  if (edit->text() != value) edit->setText(value);
  ThrowPendingHandlerError();
}

// --- Form events ---------------------------------------------------------------------

void TfrmMain::FormCreate() {
  for (QToolButton *copy :
       {ui->spdCopySeq1, ui->spdCopySeq2, ui->spdCopySeq1LastGood, ui->spdCopySeq2LastGood}) {
    copy->setEnabled(false);
  }
  ui->lblNote1->setText(QStringLiteral("(or {~1} to duplicate)"));
  ui->lblNote2->setText(QStringLiteral("(or {~2} to duplicate)"));
  const QSignalBlocker noTabChange(ui->PageControl1);
  ui->PageControl1->setCurrentWidget(ui->tabNumeric);
}

void TfrmMain::FormShow() {
  LoadSettings();
  edtWebSiteChange();
  ControlChanged();
}

void TfrmMain::FormCloseQuery(bool &CanClose) {
  // btnStart is disabled exactly while a run is under way.
  if (!ui->btnStart->isEnabled() && !endingBySignal_) {
    ShowPendingLog();
    CanClose = MessageDlg("You are still downloading. Are you sure you want to close?",
                          TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
  }
  if (CanClose) {
    FAbortRequested = true;
    EndRunWaits();
  }
}

void TfrmMain::EndBySignal() {
  endingBySignal_ = true;
  // A dialog or question box open now has its own event loop, which must end before the
  // window's close can end the program; what it asked is answered as not given.
  for (int open = 0; open < 16; ++open) {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) break;
    dialog->reject();
    if (dialog->isVisible()) dialog->hide();
  }
  close();
}

void TfrmMain::EndOnTerminationSignals() {
  terminationSignals_ = std::make_unique<InterruptWatch>([this](int) { EndBySignal(); });
}

void TfrmMain::FormClose() {
  // The run under way, if any, ends after its current item; it saves the settings once more
  // when it has ended, so that the store keeps that item's values too.
  if (!ui->btnStart->isEnabled()) closedDuringRun_ = true;
  // The preview stores its placement when it goes, so it goes before the save.
  HidePreview();
  SaveSettings();
}

// --- Template, enabling and examples -----------------------------------------------------

void TfrmMain::edtWebSiteChange() {
  const TemplateSequences inUse = SequencesInTemplate(Text(ui->edtWebSite));
  SetChecked(ui->chk1, inUse.seq1);
  SetChecked(ui->chk2, inUse.seq2);
  UpdateExamples();
}

void TfrmMain::chk1Click() {
  const bool enabled = ui->chk1->isChecked();
  for (QWidget *control : std::initializer_list<QWidget *>{
           ui->lbl1StartAt, ui->spn1Start, ui->lbl1FinishAt, ui->spn1Finish, ui->lbl1MinDigitCount,
           ui->spn1DigitCount, ui->lblSeq1, ui->lblSeq1Value, ui->spdCopySeq1,
           ui->lblSeq1LastGoodValue, ui->spdCopySeq1LastGood, ui->pbrSeq1}) {
    control->setEnabled(enabled);
  }
  UpdateExamples();
}

void TfrmMain::chk2Click() {
  const bool enabled = ui->chk2->isChecked();
  for (QWidget *control : std::initializer_list<QWidget *>{
           ui->lbl2StartAt, ui->spn2Start, ui->lbl2FinishAt, ui->spn2Finish, ui->lbl2MinDigitCount,
           ui->spn2DigitCount, ui->chk2HasPriority, ui->lblSeq2, ui->lblSeq2Value, ui->spdCopySeq2,
           ui->lblSeq2LastGoodValue, ui->spdCopySeq2LastGood, ui->pbrSeq2}) {
    control->setEnabled(enabled);
  }
  UpdateExamples();
}

void TfrmMain::chkAutoAbortClick() {
  const bool enabled = ui->chkAutoAbort->isChecked();
  ui->spnAutoAbort->setEnabled(enabled);
  ui->chkAutoAbortQuiet->setEnabled(enabled);
}

void TfrmMain::chkShowPreviewClick() {
  if (ui->chkShowPreview->isChecked()) {
    ShowPreview();
  } else {
    HidePreview();
  }
}

void TfrmMain::ControlChanged() {
  UpdateExamples();
}

void TfrmMain::FileControlChanged() {
  UpdateExamples();
}

void TfrmMain::UpdateExamples() {
  static const QString error = QStringLiteral("ERROR!!!");
  if (ui->PageControl1->currentWidget() == ui->tabNumeric) {
    const std::string webSite = Text(ui->edtWebSite);
    if (!ContainsText("%s", webSite) && !ContainsText("{~1}", webSite)) {
      ui->edtExample->setText(error);
      ui->edtFileExample->setText(error);
      return;
    }
    const int32_t value1 = ui->spn1Start->Value();
    const int32_t value2 = ui->spn2Start->Value();
    ui->edtExample->setText(ToQt(BuildURL(value1, value2)));
    const std::string extension = ExtractURLExtension(Text(ui->edtExample));
    ui->edtFileExample->setText(ToQt(BuildSequenceFileName(value1, value2, extension)));
    return;
  }
  // Only the first line counts: a blank first line is an error even with addresses below.
  if (URLListLineCount() >= 1 && !GetListURL(0).empty()) {
    ui->edtExample->setText(ToQt(GetListURL(0)));
    ui->edtFileExample->setText(ToQt(BuildListFileName(Text(ui->edtExample))));
    return;
  }
  ui->edtExample->setText(error);
  ui->edtFileExample->setText(error);
}

void TfrmMain::PageControl1Change() {
  const bool numeric = ui->PageControl1->currentWidget() == ui->tabNumeric;
  ui->cmbAlphas->setVisible(numeric);
  ui->btnViewSequence->setVisible(numeric);
  if (!numeric) ui->Memo1->hide();
}

// --- Reading the settings for the engine's rules ---------------------------------------

// --- Folder, web site, log style ---------------------------------------------------------

void TfrmMain::spdOpenClick() {
  if (const std::optional<std::string> folder = folderDialog_(this)) {
    SetText(ui->edtDestFolder, *folder);
  }
}

void TfrmMain::spdViewFolderClick() {
  ShellOpen(this, Text(ui->edtDestFolder));
}

void TfrmMain::lblDrovak2Click() {
  ShellOpen(this, MakerWebSite);
}

void TfrmMain::memInfoDblClick() {
  FConciseLog = !FConciseLog;
}

// --- Transfer options and request headers ------------------------------------------------

void TfrmMain::btnRequestHeadersClick() {
  TdlgRequestHeaders dialog(this);
  dialog.SetFileDialog(cookiesFileDialog_);
  dialog.SetValues(FRequestHeaders);
  if (dialog.exec() == QDialog::Accepted) FRequestHeaders = dialog.Values();
}

void TfrmMain::btnMoreOptionsClick() {
  TdlgMoreOptions dialog(this);
  dialog.SetValues(FMoreOptions);
  if (dialog.exec() == QDialog::Accepted) FMoreOptions = dialog.Values();
}

int32_t TfrmMain::Connections() {
  return std::clamp(ui->spnConnections->Value(), ui->spnConnections->MinValue(),
                    ui->spnConnections->MaxValue());
}

bool TfrmMain::SkipExisting() {
  return ui->chkSkipExisting->isChecked();
}

WaitRange TfrmMain::DelayRange() {
  return ui->spnDelayMs->Range();
}

bool TfrmMain::RetryBusy() {
  return ui->chkRetryBusy->isChecked();
}

bool TfrmMain::RejectPages() {
  return ui->chkRejectPages->isChecked();
}

bool TfrmMain::AutoAbortQuiet() {
  return ui->chkAutoAbortQuiet->isChecked();
}

// --- Clipboard commands --------------------------------------------------------------------

// Nothing here is caught: a clipboard error shows the error box and the steps after it do not
// run, so the template can stay as it was or the clipboard can be left holding "%s".
void TfrmMain::spdInsertSymClick() {
  const std::string saved = ReadClipboardText();
  WriteClipboardText("%s");
  ui->edtWebSite->paste();
  ThrowPendingHandlerError();
  // An empty text writes nothing: a clipboard that held no text keeps the "%s".
  WriteClipboardText(saved);
}

void TfrmMain::spdPasteClick() {
  // With no text to paste, the edit's own paste would still delete the selected part of
  // the template.
  if (!IsClipboardFormatAvailable(CF_TEXT)) return;
  ui->edtWebSite->paste();
  ThrowPendingHandlerError();
}

// --- Preview window ------------------------------------------------------------------------

void TfrmMain::ShowPreview() {
  if (FPreview == nullptr) {
    FPreview = new TdlgPreview(this);
    FPreview->SetPlaceholderCommand(
        [this](const std::string &fileName) { MarkAsPlaceholder(fileName); });
  }
  FPreview->show();
}

void TfrmMain::HidePreview() {
  if (FPreview == nullptr) return;
  FPreview->StorePlacement();
  // Taken out of the field first, so that nothing the deletion sets off can reach it.
  TdlgPreview *preview = std::exchange(FPreview, nullptr);
  delete preview;
}

void TfrmMain::PreviewFile(const std::string &fileName) {
  if (FPreview != nullptr) FPreview->AddFile(fileName);
}

} // namespace kestrawl
