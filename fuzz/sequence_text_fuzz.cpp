// SequenceValueToText over the whole signed 32-bit range of values, widths and alphabets: the
// text is never cut, is padded on the left with the alphabet's own character to the width, and
// its unpadded part reads back as the value (bijective numbering for the letter alphabets,
// plain decimal for atNumbers and every undefined alphabet).

#include "engine/sequence_text.hpp"
#include "fuzz_support.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace {

using kestrawl::fuzz::Shown;

// The digits of the letter alphabets in order of value, and the padding of each alphabet,
// written out here independently of the code under test.
std::string Range(char first, char last) {
  std::string digits;
  for (char c = first; c <= last; ++c) digits += c;
  return digits;
}

struct Expected {
  std::string digits; // empty for decimal
  char padding;
};

Expected ExpectedFor(int32_t alphabet) {
  switch (alphabet) {
  case 1:
    return {Range('a', 'z'), 'a'};
  case 2:
    return {Range('A', 'Z'), 'A'};
  case 3:
    return {Range('A', 'Z') + Range('a', 'z'), 'a'};
  case 4:
    return {Range('0', '9') + Range('A', 'Z') + Range('a', 'z'), '0'};
  default:
    return {"", '0'};
  }
}

// The value of a bijective numeral; -1 for a character outside the alphabet or a value beyond
// the 32-bit range (no correct text of a 32-bit value gets there).
int64_t DecodeBijective(const std::string &text, const std::string &digits) {
  int64_t value = 0;
  for (const char c : text) {
    const size_t at = digits.find(c);
    if (at == std::string::npos) return -1;
    value = value * static_cast<int64_t>(digits.size()) + static_cast<int64_t>(at) + 1;
    if (value > INT32_MAX) return -1;
  }
  return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  const auto value = input.ConsumeIntegral<int32_t>();
  auto width = input.ConsumeIntegral<int32_t>();
  // Widths are bounded by memory alone; past a few thousand nothing new can happen, and a
  // billion-byte text would only test the allocator.
  if (width > 5000) width = width % 5000;
  const auto alphabet = input.ConsumeIntegral<int32_t>();
  const std::string what = "value " + std::to_string(value) + ", width " + std::to_string(width) +
                           ", alphabet " + std::to_string(alphabet);

  const std::string text = kestrawl::SequenceValueToText(value, width, alphabet);
  const std::string bare = kestrawl::SequenceValueToText(value, 0, alphabet);
  const Expected expected = ExpectedFor(alphabet);

  // Padding: exactly up to the width, never cut, only the padding character in front.
  const size_t wanted = width > 0 ? static_cast<size_t>(width) : 0;
  FUZZ_CHECK(text.size() == std::max(bare.size(), wanted),
             what + ": " + Shown(text) + " against bare " + Shown(bare));
  FUZZ_CHECK(text.ends_with(bare), what + ": " + Shown(text) + " cuts " + Shown(bare));
  FUZZ_CHECK(text.find_first_not_of(expected.padding) >= text.size() - bare.size(),
             what + ": padding of " + Shown(text));

  if (expected.digits.empty()) {
    // Plain decimal: reads back as the value, with no sign but "-" and no leading zero.
    int64_t read = 0;
    const auto [end, error] = std::from_chars(bare.data(), bare.data() + bare.size(), read);
    FUZZ_CHECK(error == std::errc() && end == bare.data() + bare.size() && read == value,
               what + ": decimal " + Shown(bare));
    const size_t firstDigit = value < 0 ? 1 : 0;
    FUZZ_CHECK(bare.size() > firstDigit && (bare[firstDigit] != '0' || bare == "0"),
               what + ": leading zero in " + Shown(bare));
  } else if (value <= 0) {
    FUZZ_CHECK(bare.empty(), what + ": " + Shown(bare) + " for a value of 0 or below");
  } else {
    FUZZ_CHECK(!bare.empty() && DecodeBijective(bare, expected.digits) == value,
               what + ": " + Shown(bare) + " does not read back as the value");
  }
  return 0;
}
