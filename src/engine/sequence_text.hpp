// The text of a sequence value in one of the five alphabets, padded to a minimum width.
#pragma once

#include <cstdint>
#include <string>

namespace kestrawl {

// The item index of the alphabet list; any other value behaves as atNumbers.
using AlphaType = int32_t;
inline constexpr AlphaType atNumbers = 0;
inline constexpr AlphaType atLowerAlpha = 1;
inline constexpr AlphaType atUpperAlpha = 2;
inline constexpr AlphaType atAllAlphabet = 3;
inline constexpr AlphaType atAlphaNum = 4;

// Decimal for atNumbers (and any undefined alphabet), bijective numbering for the letter
// alphabets (0 and below give an empty text before padding). The text is padded on the
// left with the alphabet's padding character to minWidth characters and never cut.
std::string SequenceValueToText(int32_t value, int32_t minWidth, AlphaType alphabet);

} // namespace kestrawl
