/*
 * Backs the More Options dialog by moving a MoreOptions between the controls and the caller.
 * SetValues shows a MoreOptions and keeps a copy in given_. Values reads the controls back on top
 * of that copy. FirstMistake checks the texts that can be mistyped in a fixed order. btnOKClick
 * accepts only when FirstMistake finds nothing; otherwise it brings the control forward and shows
 * its message. A size field's empty text stands for 0, and 0 is shown as empty, so a value of 0
 * goes out and back unchanged.
 */
#include "ui/more_options_dialog.hpp"

#include "archive/series_archive.hpp"
#include "engine/certificate_file.hpp"
#include "platform/application.hpp"
#include "platform/message_dlg.hpp"
#include "support/byte_size.hpp"
#include "ui_more_options_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

// The dialog's icons live in the window's resources, which a static library must pull in by
// name.
static void InitMoreOptionsResources() {
  Q_INIT_RESOURCE(a_main);
}

namespace kestrawl {
namespace {

// Opens in the folder of the file shown, or in Qt's default folder when none is shown.
std::optional<std::string> ChooseCertificateFile(QWidget *owner, const std::string &current) {
  const QString start =
      current.empty() ? QString() : QFileInfo(QString::fromStdString(current)).path();
  const QString file = QFileDialog::getOpenFileName(
      owner, QStringLiteral("Choose a certificate file"), start,
      QStringLiteral("Certificate files (*.pem *.crt *.cer);;All files (*)"));
  // A cancelled dialog gives an empty name, and that becomes nullopt.
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

// Trimmed, so spaces around the path reach neither CertificateFileFault nor the returned value.
std::string CaFileText(const QLineEdit *edit) {
  return edit->text().trimmed().toStdString();
}

// An empty size is the design value 0: no limit.
std::optional<int64_t> SizeText(const QLineEdit *edit) {
  const std::string text = edit->text().trimmed().toStdString();
  if (text.empty()) return 0;
  // A nullopt here marks text that ParseByteSize cannot read; FirstMistake reports it, and Values
  // falls back to the value it was given.
  return ParseByteSize(text);
}

void SetSizeText(QLineEdit *edit, int64_t bytes) {
  // The reverse of SizeText: 0 is shown as empty text, which SizeText reads back as 0.
  edit->setText(bytes == 0 ? QString() : QString::fromStdString(FormatByteSize(bytes)));
}

} // namespace

TdlgMoreOptions::TdlgMoreOptions(QWidget *owner)
    : QDialog(owner), ui_(std::make_unique<Ui::dlgMoreOptions>()),
      fileDialog_(ChooseCertificateFile) {
  InitMoreOptionsResources();
  ui_->setupUi(this);
  connect(ui_->btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->spdCaFile, &QToolButton::clicked, this,
          [this] { Guarded([this] { spdCaFileClick(); }); });
  // Gives the controls and given_ the design values before any caller's SetValues.
  SetValues(MoreOptions{});
}

TdlgMoreOptions::~TdlgMoreOptions() = default;

void TdlgMoreOptions::SetFileDialog(FileDialog dialog) {
  // An empty function brings back the real dialog, so fileDialog_ is never empty when
  // spdCaFileClick calls it.
  fileDialog_ = dialog ? std::move(dialog) : FileDialog(ChooseCertificateFile);
}

void TdlgMoreOptions::spdCaFileClick() {
  // Only a chosen file replaces the text; on a cancel the edit keeps what it showed.
  if (const std::optional<std::string> file = fileDialog_(this, CaFileText(ui_->edtCaFile))) {
    ui_->edtCaFile->setText(QString::fromStdString(*file));
  }
}

void TdlgMoreOptions::SetValues(const MoreOptions &values) {
  // Kept so that Values can return the fields that have no control here, and fall back to these
  // numbers for unreadable sizes.
  given_ = values;
  SetSizeText(ui_->edtMaxFileSize, values.maxFileSize);
  ui_->chkArchive->setChecked(values.archive);
  ui_->chkOnlyNew->setChecked(values.onlyNew);
  ui_->chkCheckChanges->setChecked(values.checkChanges);
  SetSizeText(ui_->edtMinFileSize, values.minFileSize);
  ui_->chkOpenEnd->setChecked(values.openEnd);
  ui_->spnUntilMissing->setValue(values.untilMissing);
  // Sets only the label's text; Values takes archiveFile from given_, so an empty archiveFile
  // comes back empty and not as the default.
  const std::string file = values.archiveFile.empty() ? DefaultArchiveFile() : values.archiveFile;
  ui_->lblArchiveFile->setText(QStringLiteral("Archive: ") + QString::fromStdString(file));
  ui_->chkFollowRedirects->setChecked(values.followRedirects);
  ui_->chkKeepPartial->setChecked(values.keepPartial);
  ui_->spnRetryBroken->setValue(values.retryBroken);
  ui_->chkServerDates->setChecked(values.serverDates);
  ui_->spnMaxPerHost->setValue(values.maxPerHost);
  SetSizeText(ui_->edtLimitRate, values.limitRate);
  ui_->edtCaFile->setText(QString::fromStdString(values.caFile));
}

MoreOptions TdlgMoreOptions::Values() const {
  // Starting from the given values passes archiveFile, and any other field without a control here,
  // through unchanged.
  MoreOptions values = given_;
  // For example, "20M" is parsed, empty text gives 0, and "abc" keeps given_.maxFileSize.
  values.maxFileSize = SizeText(ui_->edtMaxFileSize).value_or(given_.maxFileSize);
  values.archive = ui_->chkArchive->isChecked();
  values.onlyNew = ui_->chkOnlyNew->isChecked();
  values.checkChanges = ui_->chkCheckChanges->isChecked();
  values.minFileSize = SizeText(ui_->edtMinFileSize).value_or(given_.minFileSize);
  values.openEnd = ui_->chkOpenEnd->isChecked();
  values.untilMissing = ui_->spnUntilMissing->value();
  values.followRedirects = ui_->chkFollowRedirects->isChecked();
  values.keepPartial = ui_->chkKeepPartial->isChecked();
  values.retryBroken = ui_->spnRetryBroken->value();
  values.serverDates = ui_->chkServerDates->isChecked();
  values.maxPerHost = ui_->spnMaxPerHost->value();
  values.limitRate = SizeText(ui_->edtLimitRate).value_or(given_.limitRate);
  values.caFile = CaFileText(ui_->edtCaFile);
  return values;
}

// The checks run in this order, so with both size limits mistyped only the largest-file message is
// shown.
std::optional<TdlgMoreOptions::Mistake> TdlgMoreOptions::FirstMistake() const {
  if (!SizeText(ui_->edtMaxFileSize)) {
    return Mistake{"The largest file must be a number of bytes, or a number followed by K, M or "
                   "G (20M); leave it empty for no limit",
                   ui_->edtMaxFileSize};
  }
  if (!SizeText(ui_->edtMinFileSize)) {
    return Mistake{"The smallest file must be a number of bytes, or a number followed by K, M "
                   "or G (2K); leave it empty for no limit",
                   ui_->edtMinFileSize};
  }
  if (!SizeText(ui_->edtLimitRate)) {
    return Mistake{"The bandwidth cap must be a number of bytes a second, or a number followed by "
                   "K, M or G (2M); leave it empty for no limit",
                   ui_->edtLimitRate};
  }
  // CertificateFileFault returns an empty string for an acceptable file, and otherwise the message
  // to show.
  if (const std::string fault = CertificateFileFault(CaFileText(ui_->edtCaFile)); !fault.empty()) {
    return Mistake{fault, ui_->edtCaFile};
  }
  return std::nullopt;
}

void TdlgMoreOptions::btnOKClick() {
  if (const std::optional<Mistake> mistake = FirstMistake()) {
    // The page of the control first, so the message is read beside what it names.
    for (QWidget *page = mistake->control; page != nullptr; page = page->parentWidget()) {
      // Every ancestor of the control that pgcPages holds as a page is made current; indexOf gives
      // -1 for the other widgets.
      if (ui_->pgcPages->indexOf(page) >= 0) ui_->pgcPages->setCurrentWidget(page);
    }
    mistake->control->setFocus();
    MessageDlg(mistake->message, TMsgDlgType::mtError, mbOK);
    return;
  }
  // Reached only when every check has passed.
  accept();
}

} // namespace kestrawl
