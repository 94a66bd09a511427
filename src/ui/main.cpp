// Program start: the application titled "Kestrawl", its main window, the message loop.

#include "platform/application.hpp"
#include "ui/a_main.hpp"
#include "ui/app_icon.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

bool HasDisplay() {
  const auto set = [](const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv) {
  if (!HasDisplay()) {
    std::fputs("kestrawl: no display found; try it with: xvfb-run -a kestrawl\n", stderr);
    return 1;
  }
  QApplication app(argc, argv);
  // The title as the application's name, not as its display name: Qt would append a display
  // name to every window caption, and the run writes its progress into the caption.
  QApplication::setApplicationName(kestrawl::ApplicationTitle);
  // Before the first window, so that the main window and the preview both carry the icon.
  kestrawl::SetUpApplicationIcon();
  try {
    // The main window is a top-level window of its own and so carries the task-bar button.
    kestrawl::TfrmMain frmMain;
    // Logout, shutdown and Ctrl-C in a terminal close the window as its close box would,
    // without the question, and the program ends normally.
    frmMain.EndOnTerminationSignals();
    frmMain.show();
    return QApplication::exec();
  } catch (const std::exception &error) {
    kestrawl::ShowException(error);
  } catch (...) {
    kestrawl::ShowUnknownException();
  }
  return 1;
}
