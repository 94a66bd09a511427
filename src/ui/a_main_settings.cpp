// The main window's settings store: the load at the first show and SaveSettings.

#include "platform/application.hpp"
#include "platform/core/more_options_store.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/settings_values.hpp"
#include "platform/spin_edit.hpp"
#include "platform/wait_edit.hpp"
#include "preview/preview_placement.hpp"
#include "ui/a_main.hpp"
#include "ui/qt_text.hpp"
#include "ui/request_headers_dialog.hpp"
#include "ui_a_main.h"

namespace kestrawl {
namespace {

std::string Caption(const QLabel *label) {
  return label->text().toStdString();
}

void SetCaption(QLabel *label, const std::string &caption) {
  label->setText(QString::fromStdString(caption));
}

} // namespace

// Each value is applied as soon as it is read, running the handler of its control, so a
// value that cannot be read stops the load with the values before it in place.
void TfrmMain::LoadSettings() {
  TRegistry registry(TRegAccess::KEY_READ);
  if (!registry.OpenKey(SettingsKeyFor(ExeName()), false)) return;

  SetText(ui->edtWebSite, ReadRegString(registry, "WebSite", Text(ui->edtWebSite)));
  SetChecked(ui->chk1, ReadRegBool(registry, "Have1", false));
  ui->spn1Start->SetValue(ReadRegInt(registry, "Start1", 0));
  ui->spn1Finish->SetValue(ReadRegInt(registry, "Finish1", 1000));
  ui->spn1DigitCount->SetValue(ReadRegInt(registry, "Digits1", 4));
  SetChecked(ui->chk2, ReadRegBool(registry, "Have2", false));
  ui->spn2Start->SetValue(ReadRegInt(registry, "Start2", 0));
  ui->spn2Finish->SetValue(ReadRegInt(registry, "Finish2", 1000));
  ui->spn2DigitCount->SetValue(ReadRegInt(registry, "Digits2", 4));
  SetChecked(ui->chk2HasPriority, ReadRegBool(registry, "HasPriority2", true));
  SetText(ui->edtDestFolder, ReadRegString(registry, "DestFolder", Text(ui->edtDestFolder)));
  SetCaption(ui->lblSeq1Value, ReadRegString(registry, "Seq1Value", "---"));
  SetCaption(ui->lblSeq2Value, ReadRegString(registry, "Seq2Value", "---"));
  SetCaption(ui->lblSeq1LastGoodValue, ReadRegString(registry, "Seq1LastGoodValue", "Last: ---"));
  SetCaption(ui->lblSeq2LastGoodValue, ReadRegString(registry, "Seq2LastGoodValue", "Last: ---"));
  SetCaption(ui->lblLastError, registry.ReadString("LastError"));
  SetChecked(ui->chkUseIE, ReadRegBool(registry, "UseIE", false));
  SetText(ui->edtFilePrefix, ReadRegString(registry, "FilePrefix", Text(ui->edtFilePrefix)));
  // The placement comes before "ShowPreview", so a preview opened by it opens where it was.
  PreviewWidth = ReadRegInt(registry, "PreviewWidth", 0);
  PreviewHeight = ReadRegInt(registry, "PreviewHeight", 0);
  PreviewLeft = ReadRegInt(registry, "PreviewLeft", 0);
  PreviewTop = ReadRegInt(registry, "PreviewTop", 0);
  SetChecked(ui->chkShowPreview, ReadRegBool(registry, "ShowPreview", false));
  // Taken as read: an index outside the list leaves it with no selection (-1).
  ui->cmbAlphas->setCurrentIndex(ReadRegInt(registry, "AlphaType", 0));
  FConciseLog = ReadRegBool(registry, "ConciseLog", false);
  SetChecked(ui->chkAutoAbort, ReadRegBool(registry, "AutoAbort", true));
  ui->spnAutoAbort->SetValue(ReadRegInt(registry, "AbortCount", 30));
  // The transfer options; a number outside its box's bounds comes in as the nearest bound.
  ui->spnConnections->SetValue(ReadRegInt(registry, "Connections", 1));
  SetChecked(ui->chkSkipExisting, ReadRegBool(registry, "SkipExisting", false));
  // A range of waits is kept as its text; a single number reads as every other number.
  const std::optional<WaitRange> delay = ParseWaitSpan(ReadRegString(registry, "DelayMs", ""));
  if (delay) {
    ui->spnDelayMs->SetRange(ClampWaitRange(*delay, ui->spnDelayMs->MaxValue()));
  } else {
    ui->spnDelayMs->SetValue(ReadRegInt(registry, "DelayMs", 0));
  }
  SetChecked(ui->chkRetryBusy, ReadRegBool(registry, "RetryBusy", false));
  SetChecked(ui->chkRejectPages, ReadRegBool(registry, "RejectPages", false));
  SetChecked(ui->chkAutoAbortQuiet, ReadRegBool(registry, "AutoAbortQuiet", false));
  // An empty User-Agent or Referer is one not sent: stored empty, it stays empty.
  FRequestHeaders.userAgent = ReadRegText(registry, "UserAgent", kDesignUserAgent);
  FRequestHeaders.referer = ReadRegText(registry, "Referer", "");
  FRequestHeaders.extraHeaders = ReadRegText(registry, "ExtraHeaders", "");
  FRequestHeaders.cookiesFile = ReadRegText(registry, "CookiesFile", "");
  FMoreOptions = ReadMoreOptions(registry);

  registry.CloseKey();
}

void TfrmMain::SaveSettings() {
  TRegistry registry(TRegAccess::KEY_ALL_ACCESS);
  if (!registry.OpenKey(SettingsKeyFor(ExeName()), true)) return;

  WriteRegInt(registry, "PreviewWidth", PreviewWidth);
  WriteRegInt(registry, "PreviewHeight", PreviewHeight);
  WriteRegInt(registry, "PreviewLeft", PreviewLeft);
  WriteRegInt(registry, "PreviewTop", PreviewTop);
  registry.WriteString("WebSite", Text(ui->edtWebSite));
  WriteRegBool(registry, "Have1", ui->chk1->isChecked());
  WriteRegInt(registry, "Start1", ui->spn1Start->Value());
  WriteRegInt(registry, "Finish1", ui->spn1Finish->Value());
  WriteRegInt(registry, "Digits1", ui->spn1DigitCount->Value());
  WriteRegBool(registry, "Have2", ui->chk2->isChecked());
  WriteRegInt(registry, "Start2", ui->spn2Start->Value());
  WriteRegInt(registry, "Finish2", ui->spn2Finish->Value());
  WriteRegInt(registry, "Digits2", ui->spn2DigitCount->Value());
  WriteRegBool(registry, "HasPriority2", ui->chk2HasPriority->isChecked());
  registry.WriteString("DestFolder", Text(ui->edtDestFolder));
  registry.WriteString("Seq1Value", Caption(ui->lblSeq1Value));
  registry.WriteString("Seq2Value", Caption(ui->lblSeq2Value));
  registry.WriteString("Seq1LastGoodValue", Caption(ui->lblSeq1LastGoodValue));
  registry.WriteString("Seq2LastGoodValue", Caption(ui->lblSeq2LastGoodValue));
  registry.WriteString("LastError", Caption(ui->lblLastError));
  WriteRegBool(registry, "UseIE", ui->chkUseIE->isChecked());
  WriteRegBool(registry, "ShowPreview", ui->chkShowPreview->isChecked());
  registry.WriteString("FilePrefix", Text(ui->edtFilePrefix));
  WriteRegInt(registry, "AlphaType", ui->cmbAlphas->currentIndex());
  WriteRegBool(registry, "ConciseLog", FConciseLog);
  WriteRegBool(registry, "AutoAbort", ui->chkAutoAbort->isChecked());
  WriteRegInt(registry, "AbortCount", ui->spnAutoAbort->Value());
  WriteRegInt(registry, "Connections", ui->spnConnections->Value());
  WriteRegBool(registry, "SkipExisting", ui->chkSkipExisting->isChecked());
  if (ui->spnDelayMs->HoldsRange()) {
    registry.WriteString("DelayMs", WaitRangeText(ui->spnDelayMs->Range()));
  } else {
    WriteRegInt(registry, "DelayMs", ui->spnDelayMs->Value());
  }
  WriteRegBool(registry, "RetryBusy", ui->chkRetryBusy->isChecked());
  WriteRegBool(registry, "RejectPages", ui->chkRejectPages->isChecked());
  WriteRegBool(registry, "AutoAbortQuiet", ui->chkAutoAbortQuiet->isChecked());
  registry.WriteString("UserAgent", FRequestHeaders.userAgent);
  registry.WriteString("Referer", FRequestHeaders.referer);
  registry.WriteString("ExtraHeaders", JoinLinesCRLF(FRequestHeaders.extraHeaders));
  registry.WriteString("CookiesFile", FRequestHeaders.cookiesFile);
  WriteMoreOptions(registry, FMoreOptions);

  // All values reach the store together here, in one write; a store that refuses them
  // raises its error here.
  registry.CloseKey();
}

void TfrmMain::SaveProgress() {
  // A store that refuses writing was reported when the run began; the run is not stopped for
  // it now.
  try {
    TRegistry registry(TRegAccess::KEY_ALL_ACCESS);
    if (!registry.OpenKey(SettingsKeyFor(ExeName()), true)) return;
    registry.WriteString("Seq1Value", Caption(ui->lblSeq1Value));
    registry.WriteString("Seq2Value", Caption(ui->lblSeq2Value));
    registry.WriteString("Seq1LastGoodValue", Caption(ui->lblSeq1LastGoodValue));
    registry.WriteString("Seq2LastGoodValue", Caption(ui->lblSeq2LastGoodValue));
    registry.WriteString("LastError", Caption(ui->lblLastError));
    registry.CloseKey();
  } catch (const std::exception &) {
  }
}

} // namespace kestrawl
