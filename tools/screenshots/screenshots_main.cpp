// kestrawl_screenshots OUTPUT_FOLDER: takes the README's pictures of the real windows. Run it
// on a display (scripts/screenshots runs it under a virtual one). The settings go to a
// temporary config folder, so the user's own settings are never read or changed.

#include "scenes.hpp"

#include "platform/application.hpp"
#include "ui/app_icon.hpp"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: kestrawl_screenshots OUTPUT_FOLDER\n", stderr);
    return 2;
  }
  QTemporaryDir configHome;
  if (!configHome.isValid()) {
    std::fputs("kestrawl_screenshots: no temporary config folder\n", stderr);
    return 1;
  }
  qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());

  QApplication app(argc, argv);
  QApplication::setApplicationName(kestrawl::ApplicationTitle);
  kestrawl::SetUpApplicationIcon();

  // A message box nobody answers, or a run that never ends, must not hold a script for ever.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    std::fputs("kestrawl_screenshots: gave up after 120 s\n", stderr);
    std::_Exit(3);
  });
  watchdog.start(120'000);

  try {
    kestrawl::screenshots::TakeAllScenes(QString::fromLocal8Bit(argv[1]));
  } catch (const std::exception &error) {
    std::fprintf(stderr, "kestrawl_screenshots: %s\n", error.what());
    return 1;
  }
  return 0;
}
