// Text that came from outside the program (a server's status line and header values,
// addresses typed or read from a list or a cookies file, file names) as the log, the labels,
// the questions and the terminal show it: every control character is written visibly, so
// that no such text can move the cursor, retitle a terminal or forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace kestrawl {

// The text with each C0 control (bytes 0 to 31) and DEL written as "\x" and two lower-case
// hex digits ("\x1b"), each C1 control (U+0080 to U+009F, as UTF-8) as "\u" and four
// ("\u009b"), and each byte that is not part of a well-formed UTF-8 sequence as "\x" and its
// two digits. Everything else, the backslash included, is kept, so text without such
// characters is shown exactly as it is, and the result shown again is the same.
std::string ShownText(std::string_view text);

// An address as it is shown: the password of its user information masked
// ("http://user:***@host/"), then ShownText.
std::string ShownAddress(std::string_view address);

} // namespace kestrawl
