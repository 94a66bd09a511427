// The main window's series: the template and name settings read from its controls, the
// addresses and file names built from them, View Sequence and the buttons that copy a value
// into a Start box.

#include "engine/sequence_text.hpp"
#include "platform/spin_edit.hpp"
#include "support/integer_text.hpp"
#include "support/text_routines.hpp"
#include "ui/a_main.hpp"
#include "ui/qt_text.hpp"
#include "ui_a_main.h"

#include <QTextBlock>
#include <algorithm>
#include <optional>

namespace kestrawl {
namespace {

constexpr int kViewSequenceLimit = 1000;

// The integer a text reads as, by the program's one rule (StrToIntDef); nothing when it
// does not read as one.
std::optional<int32_t> ReadInteger(const std::string &text) {
  const int32_t value = StrToIntDef(text, 0);
  if (value != StrToIntDef(text, 1)) return std::nullopt;
  return value;
}

} // namespace

int32_t TfrmMain::DigitCount(const SpinEdit *box) const {
  // A number typed past the box's bounds counts as the nearest bound until the box is left,
  // so that half-typed input never asks for a value text millions of characters wide.
  return std::clamp(box->Value(), box->MinValue(), box->MaxValue());
}

TemplateSettings TfrmMain::ReadTemplateSettings() const {
  TemplateSettings settings;
  settings.webSite = Text(ui->edtWebSite);
  settings.chk1 = ui->chk1->isChecked();
  settings.chk2 = ui->chk2->isChecked();
  settings.alphabet = ui->cmbAlphas->currentIndex();
  settings.digitCount1 = DigitCount(ui->spn1DigitCount);
  settings.digitCount2 = DigitCount(ui->spn2DigitCount);
  return settings;
}

SequenceNameSettings TfrmMain::ReadSequenceNameSettings() const {
  SequenceNameSettings settings;
  settings.destFolder = Text(ui->edtDestFolder);
  settings.filePrefix = Text(ui->edtFilePrefix);
  settings.alphabet = ui->cmbAlphas->currentIndex();
  settings.digitCount1 = DigitCount(ui->spn1DigitCount);
  settings.digitCount2 = DigitCount(ui->spn2DigitCount);
  settings.chk1 = ui->chk1->isChecked();
  settings.chk2 = ui->chk2->isChecked();
  return settings;
}

std::string TfrmMain::BuildURL(int32_t value1, int32_t value2) const {
  return kestrawl::BuildURL(ReadTemplateSettings(), value1, value2);
}

int32_t TfrmMain::URLListLineCount() const {
  const QTextDocument *list = ui->memURLList->document();
  if (list->isEmpty()) return 0;
  int32_t count = list->blockCount();
  if (list->lastBlock().text().isEmpty()) --count;
  return count;
}

std::string TfrmMain::GetListURL(int32_t index) const {
  return kestrawl::GetListURL(
      ui->memURLList->document()->findBlockByNumber(index).text().toStdString());
}

std::string TfrmMain::BuildSequenceFileName(int32_t value1, int32_t value2,
                                            const std::string &extension) const {
  return kestrawl::BuildSequenceFileName(ReadSequenceNameSettings(), value1, value2, extension);
}

std::string TfrmMain::BuildListFileName(const std::string &address) const {
  return kestrawl::BuildListFileName(Text(ui->edtDestFolder), Text(ui->edtFilePrefix), address);
}

// --- View Sequence and the copy buttons --------------------------------------------------

void TfrmMain::btnViewSequenceClick() {
  if (!ui->Memo1->isHidden()) {
    ui->Memo1->hide();
    return;
  }
  ui->Memo1->clear();
  ui->Memo1->show();
  const int64_t start = ui->spn1Start->Value();
  const int64_t finish = ui->spn1Finish->Value();
  const int32_t digits = DigitCount(ui->spn1DigitCount);
  const AlphaType alphabet = ui->cmbAlphas->currentIndex();
  QStringList lines;
  // In 64 bits, so a range that ends at the largest 32-bit value ends too.
  for (int64_t value = start; value <= finish; ++value) {
    lines.append(ToQt(SequenceValueToText(static_cast<int32_t>(value), digits, alphabet)));
    if (lines.size() > kViewSequenceLimit) {
      lines.append(QStringLiteral("Etc..."));
      break;
    }
  }
  ui->Memo1->setPlainText(lines.join(u'\n'));
}

void TfrmMain::CopyIntoStart(const QLabel *source, SpinEdit *start, bool lastGood) {
  std::string caption = source->text().toStdString();
  if (lastGood) caption = TrimText(TextAfter(caption, "Last: ", false));
  if (const std::optional<int32_t> value = ReadInteger(caption)) start->SetValue(*value);
}

void TfrmMain::spdCopySeq1Click() {
  CopyIntoStart(ui->lblSeq1Value, ui->spn1Start, false);
}

void TfrmMain::spdCopySeq2Click() {
  CopyIntoStart(ui->lblSeq2Value, ui->spn2Start, false);
}

void TfrmMain::spdCopySeq1LastGoodClick() {
  CopyIntoStart(ui->lblSeq1LastGoodValue, ui->spn1Start, true);
}

void TfrmMain::spdCopySeq2LastGoodClick() {
  CopyIntoStart(ui->lblSeq2LastGoodValue, ui->spn2Start, true);
}

} // namespace kestrawl
