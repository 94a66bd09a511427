#include "support/integer_text.hpp"

namespace kestrawl {
namespace {

int DigitValue(char c, int base) {
  int value = base;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

} // namespace

int32_t StrToIntDef(const std::string &text, int32_t defaultValue) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  int base = 10;
  const auto startsWith = [&](const char *prefix, size_t length) {
    return text.compare(at, length, prefix) == 0;
  };
  if (startsWith("$", 1) || startsWith("x", 1) || startsWith("X", 1)) {
    base = 16, at += 1;
  } else if (startsWith("0x", 2) || startsWith("0X", 2)) {
    base = 16, at += 2;
  }
  if (at == text.size()) return defaultValue;

  // One past the largest magnitude: enough to tell every out-of-range text apart without
  // overflowing the 64-bit sum.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) return defaultValue;
    magnitude = magnitude * base + digit;
    if (magnitude > kLimit) return defaultValue;
  }
  if (!negative && magnitude == kLimit) return defaultValue;
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

} // namespace kestrawl
