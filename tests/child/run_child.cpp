// A program that opens the main window, offscreen, with the settings its config folder holds
// and starts a run at once: for tests that must treat a run's program as a process of its
// own (kill it, say). Its settings are those of a program named kestrawl_run_child.

#include "platform/application.hpp"
#include "ui/a_main.hpp"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(kestrawl::ApplicationTitle);
  kestrawl::TfrmMain window;
  // As the program itself does.
  window.EndOnTerminationSignals();
  window.show();
  QTimer::singleShot(0, &window, [&window] {
    window.findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
    QApplication::quit();
  });
  return QApplication::exec();
}
