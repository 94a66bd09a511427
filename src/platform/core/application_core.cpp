#include "platform/core/application_core.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

namespace kestrawl {

std::string ExeName() {
  return QCoreApplication::applicationFilePath().toStdString();
}

void ProcessMessages() {
  // Objects whose deletion was asked for by an event handled in here (a window closed
  // during a run, say) go at the next call: Qt deletes them once the handler that asked
  // has returned. What the calling handler itself scheduled waits for the event loop,
  // since the caller may still be using it.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace kestrawl
