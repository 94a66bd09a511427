#include "platform/application.hpp"

#include "platform/message_dlg.hpp"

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

std::string ErrorBoxText(const std::string &message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

namespace {

void ShowErrorBox(const char *message) noexcept {
  try {
    MessageDlg(ErrorBoxText(message), TMsgDlgType::mtError, mbOK);
  } catch (...) {
    // This box is the last resort: there is nothing left to tell the user with.
  }
}

} // namespace

void ShowException(const std::exception &error) {
  ShowErrorBox(error.what());
}

void ShowUnknownException() {
  ShowErrorBox("An unknown error occurred");
}

} // namespace kestrawl
