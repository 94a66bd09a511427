// The parts of the application object that need no display: its title, its program file and
// the handling of pending events. The window's application object adds the error box.
#pragma once

#include <string>

namespace kestrawl {

inline constexpr const char *ApplicationTitle = "Kestrawl";

// Full path of the program file.
std::string ExeName();

// Handles all pending events and returns.
void ProcessMessages();

} // namespace kestrawl
