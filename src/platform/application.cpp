#include "platform/application.hpp"

#include "platform/message_dlg.hpp"

namespace kestrawl {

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
