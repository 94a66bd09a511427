/*
 * Decides from an address's last path segment whether it names a page, and from a Content-Type
 * value whether the body is HTML, both compared with ASCII letters folded.
 */
#include "engine/web_page.hpp"

#include "support/text_routines.hpp"

#include <array>
#include <string_view>

namespace kestrawl {
namespace {

// Equal with ASCII letters folded.
bool SameText(std::string_view a, std::string_view b) {
  // Equal sizes plus a match at position 0 mean the whole texts match.
  return a.size() == b.size() && (a.empty() || FindText(a, b) == 0);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

} // namespace

bool NamesAWebPage(const std::string &address) {
  std::string_view path(address);
  path = path.substr(0, path.find_first_of("?#"));
  const size_t scheme = path.find("://");
  if (scheme != std::string_view::npos) {
    const size_t pathStart = path.find('/', scheme + 3);
    path = pathStart == std::string_view::npos ? std::string_view() : path.substr(pathStart);
  }
  // With no slash, npos + 1 wraps to 0 and the whole path is the last part.
  const std::string_view lastPart = path.substr(path.find_last_of('/') + 1);
  const size_t dot = lastPart.rfind('.');
  if (dot == std::string_view::npos) return true;
  static constexpr std::array<std::string_view, 8> kPageExtensions = {
      ".htm", ".html", ".php", ".asp", ".aspx", ".jsp", ".cgi", ".pl"};
  const std::string_view extension = lastPart.substr(dot);
  for (const std::string_view page : kPageExtensions) {
    if (SameText(extension, page)) return true;
  }
  return false;
}

bool IsHtmlContentType(const std::string &contentType) {
  std::string_view type(contentType);
  type = Trimmed(type.substr(0, type.find(';')));
  return SameText(type, "text/html");
}

} // namespace kestrawl
