/*
 * Opens a file or web address with the desktop's handler. While a RecordedShell lives, it only
 * records the target and returns that instance's fixed result. Instances nest through previous_,
 * and the newest one answers.
 */
#include "platform/shell.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace kestrawl {
namespace {

RecordedShell *recorded = nullptr;

} // namespace

QUrl ShellTargetUrl(const std::string &target) {
  if (target.empty()) return {};
  const QString text = QString::fromStdString(target);
  static const QRegularExpression webAddress(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  if (webAddress.match(text).hasMatch()) return QUrl(text, QUrl::TolerantMode);
  return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}

bool ShellExecuteOpen(const std::string &target) {
  if (recorded != nullptr) {
    recorded->opened_.push_back(target);
    return recorded->result_;
  }
  const QUrl url = ShellTargetUrl(target);
  if (!url.isValid() || url.isEmpty()) return false;
  // The desktop's opener runs detached and would fail unseen on a missing path; say so
  // here instead.
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return false;
  return QDesktopServices::openUrl(url);
}

RecordedShell::RecordedShell(bool result) : result_(result), previous_(recorded) {
  recorded = this;
}

RecordedShell::~RecordedShell() {
  if (recorded == this) {
    recorded = previous_;
    return;
  }
  // An instance destroyed out of order is unlinked from the newer one that points to it, so the
  // chain skips it.
  for (RecordedShell *newer = recorded; newer != nullptr; newer = newer->previous_) {
    if (newer->previous_ == this) {
      newer->previous_ = previous_;
      return;
    }
  }
}

} // namespace kestrawl
