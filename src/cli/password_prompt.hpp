// Asking for a password on the terminal, as curl does for "-u USER": the prompt on standard
// error, the answer read from standard input with its echo off.
#pragma once

#include <optional>
#include <string>

namespace kestrawl::cli {

// The line typed after the prompt, without its line end; nothing when inputFd is no terminal
// or the input ends before a line. The terminal's echo is off while it is typed and back on
// afterwards.
std::optional<std::string> AskPassword(int inputFd, int promptFd, const std::string &prompt);

} // namespace kestrawl::cli
