#include "engine/error_identity.hpp"

#include <cstddef>

namespace kestrawl {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The length of " after <digits> ms" or " after <digits> milliseconds" at the start of text,
// 0 when it is not there. The unit must end a word.
size_t ElapsedTimeLength(std::string_view text) {
  constexpr std::string_view kAfter = " after ";
  if (!text.starts_with(kAfter)) return 0;
  size_t at = kAfter.size();
  const size_t digitsStart = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  if (at == digitsStart || at >= text.size() || text[at] != ' ') return 0;
  ++at;
  for (const std::string_view unit : {std::string_view("milliseconds"), std::string_view("ms")}) {
    if (text.substr(at).starts_with(unit)) {
      const size_t end = at + unit.size();
      const bool wordEnds =
          end == text.size() || !((text[end] >= 'a' && text[end] <= 'z') ||
                                  (text[end] >= 'A' && text[end] <= 'Z') || IsDigit(text[end]));
      if (wordEnds) return end;
    }
  }
  return 0;
}

std::string WithoutName(const std::string &text, const std::string &name) {
  if (name.empty()) return text;
  std::string result;
  size_t from = 0;
  while (true) {
    const size_t found = text.find(name, from);
    if (found == std::string::npos) break;
    result.append(text, from, found - from);
    // A character no file name and no message holds keeps "a<name>b" apart from "ab".
    result.push_back('\0');
    from = found + name.size();
  }
  result.append(text, from, std::string::npos);
  return result;
}

} // namespace

std::string WithoutElapsedTimes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t skip = ElapsedTimeLength(text.substr(i));
    if (skip > 0) {
      i += skip;
      continue;
    }
    result.push_back(text[i]);
    ++i;
  }
  return result;
}

bool SameError(const std::string &previous, const std::string &previousFileName,
               const std::string &current, const std::string &currentFileName) {
  if (previous == current) return true;
  return WithoutName(previous, previousFileName) == WithoutName(current, currentFileName);
}

} // namespace kestrawl
