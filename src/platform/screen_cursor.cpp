#include "platform/screen_cursor.hpp"

#include <QCursor>
#include <QGuiApplication>

namespace kestrawl {
namespace {

TCursor current = crDefault;
// Whether the busy cursor is ours on Qt's stack of override cursors, so that it is pushed
// once however often it is set and popped once when it goes.
bool overridden = false;

} // namespace

TCursor ScreenCursor() {
  return current;
}

void SetScreenCursor(TCursor cursor) {
  current = cursor;
  if (qGuiApp == nullptr) return;
  const bool busy = cursor == crHourGlass;
  if (busy && !overridden) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else if (!busy && overridden) {
    QGuiApplication::restoreOverrideCursor();
  }
  overridden = busy;
}

} // namespace kestrawl
