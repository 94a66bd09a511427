#include "support/settings_text.hpp"

#include "support/text_routines.hpp"

namespace kestrawl {
namespace {

bool SameText(const std::string &text, const char *known) {
  const std::string other = known;
  return text.size() == other.size() && FindText(text, other) == 0;
}

} // namespace

std::string BoolToText(bool value) {
  return value ? "True" : "False";
}

bool TextToBool(const std::string &text, bool defaultValue) {
  for (const char *yes : {"True", "Yes", "-1"}) {
    if (SameText(text, yes)) return true;
  }
  for (const char *no : {"False", "No", "0"}) {
    if (SameText(text, no)) return false;
  }
  return defaultValue;
}

} // namespace kestrawl
