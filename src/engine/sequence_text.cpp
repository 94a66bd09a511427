/*
 * Sequence values become text, either in decimal or as a bijective numbering over a letter or
 * letter-and-digit alphabet. The result is padded on the left to the minimum width with that
 * alphabet's padding character.
 */
#include "engine/sequence_text.hpp"

#include <algorithm>
#include <string_view>

namespace kestrawl {
namespace {

struct Alphabet {
  std::string_view digits; // in order of value; empty for decimal
  char padding;
};

Alphabet AlphabetOf(AlphaType alphabet) {
  switch (alphabet) {
  case atLowerAlpha:
    return {"abcdefghijklmnopqrstuvwxyz", 'a'};
  case atUpperAlpha:
    return {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 'A'};
  case atAllAlphabet:
    return {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 'a'};
  case atAlphaNum:
    return {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", '0'};
  default:
    return {{}, '0'};
  }
}

std::string BijectiveText(int32_t value, std::string_view digits) {
  std::string text;
  const auto base = static_cast<int64_t>(digits.size());
  // The digits run from 1 to base, with no zero. With the lowercase alphabet, 28 gives (27 % 26) =
  // 'b', then n = 1 gives 'a', so the text is "ab". Any value of 0 or below gives empty text.
  for (int64_t n = value; n > 0; n = (n - 1) / base) {
    text.push_back(digits[static_cast<size_t>((n - 1) % base)]);
  }
  std::reverse(text.begin(), text.end());
  return text;
}

} // namespace

std::string SequenceValueToText(int32_t value, int32_t minWidth, AlphaType alphabet) {
  const Alphabet a = AlphabetOf(alphabet);
  std::string text = a.digits.empty() ? std::to_string(value) : BijectiveText(value, a.digits);
  // Text already as long as minWidth, or a minWidth of 0 or less, is left unchanged.
  if (minWidth > 0 && static_cast<size_t>(minWidth) > text.size()) {
    text.insert(0, static_cast<size_t>(minWidth) - text.size(), a.padding);
  }
  return text;
}

} // namespace kestrawl
