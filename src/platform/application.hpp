// The application object: its title, its program file, the handling of pending events
// (platform/core), and the one place where an error that escapes an event handler becomes the
// error box.
#pragma once

#include "platform/core/application_core.hpp"

#include <exception>
#include <string>
#include <utility>

namespace kestrawl {

// The text of the general error box: the message with a full stop added when its last
// character has a code above that of ".".
std::string ErrorBoxText(const std::string &message);

// Shows the general error box (error kind, titled "Kestrawl") for an escaped error.
void ShowException(const std::exception &error);
void ShowUnknownException();

// Runs an event handler so that no exception crosses the event loop: an escaped error
// ends the handler and shows the general error box, and the program goes on.
template <class Handler> void Guarded(Handler &&handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception &error) {
    ShowException(error);
  } catch (...) {
    ShowUnknownException();
  }
}

} // namespace kestrawl
