#include "ui/app_icon.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QString>
#include <array>

// The icon pictures live in a static library, whose resources must be pulled in by name.
static void InitApplicationIconResources() {
  Q_INIT_RESOURCE(kestrawl);
}

namespace kestrawl {

QIcon ApplicationIcon() {
  InitApplicationIconResources();
  static constexpr std::array kSizes{16, 22, 24, 32, 48, 64, 128, 256};
  QIcon icon;
  for (const int size : kSizes) {
    icon.addFile(QStringLiteral(":/kestrawl/icons/%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

void SetUpApplicationIcon() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
  QApplication::setWindowIcon(ApplicationIcon());
}

} // namespace kestrawl
