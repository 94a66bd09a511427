// Program start: the application titled "Kestrawl" and its main window.

#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>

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
  QApplication::setApplicationName("Kestrawl");
  QApplication::setApplicationDisplayName("Kestrawl");
  QMainWindow window;
  window.setWindowTitle("Kestrawl");
  window.resize(677, 884);
  window.show();
  return QApplication::exec();
}
