// Telling a web page from a file: for the option that counts a page sent in place of a file as
// an error.
#pragma once

#include <string>

namespace kestrawl {

// True when the address names a web page: the last part of its path has no extension, or
// one of .htm, .html, .php, .asp, .aspx, .jsp, .cgi, .pl (in any letter case). The query and
// the fragment do not count.
bool NamesAWebPage(const std::string &address);

// True when a Content-Type value is text/html (parameters and letter case aside).
bool IsHtmlContentType(const std::string &contentType);

} // namespace kestrawl
