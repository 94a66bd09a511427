#include "ui/request_headers_dialog.hpp"

#include "platform/application.hpp"
#include "platform/message_dlg.hpp"
#include "ui_request_headers_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <limits>

// The dialog's picture lives in the window's resources, which a static library must pull in
// by name.
static void InitRequestHeadersResources() {
  Q_INIT_RESOURCE(a_main);
}

namespace kestrawl {
namespace {

std::optional<std::string> ChooseFileWithDialog(QWidget *owner, const std::string &current) {
  const QString start =
      current.empty() ? QString() : QFileInfo(QString::fromStdString(current)).path();
  const QString file =
      QFileDialog::getOpenFileName(owner, QStringLiteral("Choose a cookies file"), start,
                                   QStringLiteral("Cookies files (*.txt);;All files (*)"));
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

std::unique_ptr<Ui::dlgRequestHeaders> MakeForm(QDialog *dialog) {
  InitRequestHeadersResources();
  auto ui = std::make_unique<Ui::dlgRequestHeaders>();
  ui->setupUi(dialog);
  return ui;
}

} // namespace

std::string JoinLinesCRLF(const std::string &text) {
  std::string joined;
  joined.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') joined += '\r';
    joined += text[i];
  }
  return joined;
}

TdlgRequestHeaders::TdlgRequestHeaders(QWidget *owner)
    : QDialog(owner), ui_(MakeForm(this)), fileDialog_(ChooseFileWithDialog) {
  // Stored values may be longer than Qt's default limit of 32767 characters.
  for (QLineEdit *edit : {ui_->edtUserAgent, ui_->edtReferer, ui_->edtCookiesFile}) {
    edit->setMaxLength(std::numeric_limits<int>::max());
  }
  // Enter in a one-line field confirms; Enter in the header lines starts a new line.
  connect(ui_->btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->spdCookiesFile, &QToolButton::clicked, this,
          [this] { Guarded([this] { spdCookiesFileClick(); }); });
  SetValues(RequestHeaderSettings{});
}

TdlgRequestHeaders::~TdlgRequestHeaders() = default;

void TdlgRequestHeaders::SetFileDialog(FileDialog dialog) {
  fileDialog_ = dialog ? std::move(dialog) : FileDialog(ChooseFileWithDialog);
}

void TdlgRequestHeaders::SetValues(const RequestHeaderSettings &values) {
  ui_->edtUserAgent->setText(QString::fromStdString(values.userAgent));
  ui_->edtReferer->setText(QString::fromStdString(values.referer));
  // The edit's lines end in LF; a CR kept before each would show as part of the line.
  QString lines = QString::fromStdString(values.extraHeaders);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  ui_->memExtraHeaders->setPlainText(lines);
  ui_->edtCookiesFile->setText(QString::fromStdString(values.cookiesFile));
}

RequestHeaderSettings TdlgRequestHeaders::Values() const {
  RequestHeaderSettings values;
  values.userAgent = ui_->edtUserAgent->text().toStdString();
  values.referer = ui_->edtReferer->text().toStdString();
  values.extraHeaders = JoinLinesCRLF(ui_->memExtraHeaders->toPlainText().toStdString());
  values.cookiesFile = ui_->edtCookiesFile->text().toStdString();
  return values;
}

void TdlgRequestHeaders::btnOKClick() {
  const RequestHeaderSettings values = Values();
  RequestHeaders checked;
  std::string error = CheckRequestHeaders(values, checked);
  // The file is read again at the start of each run; reading it here tells at once whether
  // it is a cookies file at all.
  if (error.empty()) error = ReadCookiesFile(values.cookiesFile).error;
  if (!error.empty()) {
    MessageDlg(error, TMsgDlgType::mtError, mbOK);
    return;
  }
  accept();
}

void TdlgRequestHeaders::spdCookiesFileClick() {
  if (const std::optional<std::string> file =
          fileDialog_(this, ui_->edtCookiesFile->text().toStdString())) {
    ui_->edtCookiesFile->setText(QString::fromStdString(*file));
  }
}

} // namespace kestrawl
