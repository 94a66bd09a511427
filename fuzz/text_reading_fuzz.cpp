// The text readings of the spin edit and the settings store: StrToIntDef against a reference
// parse written here on std::from_chars, and TextToBool against the six words it knows. Half
// the inputs are raw bytes; the other half are numbers of the whole 64-bit range written in
// every form the reading accepts (signs, leading spaces, "$", "x", "0x", leading zeros), so
// that the valid texts and the range limits are reached as often as the invalid ones.

#include "fuzz_support.hpp"
#include "support/integer_text.hpp"
#include "support/settings_text.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using kestrawl::fuzz::Shown;

// Leading spaces (only spaces), an optional sign, then decimal digits or hexadecimal ones
// after "$", "x", "X", "0x" or "0X", up to the end of the text; the value must fit in 32 bits.
std::optional<int32_t> ReferenceInteger(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  bool negative = false;
  if (text.starts_with('-') || text.starts_with('+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (text.starts_with(prefix)) {
      base = 16;
      text.remove_prefix(prefix.size());
      break;
    }
  }
  // std::from_chars takes no sign and no prefix of its own for an unsigned number.
  uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if (negative && magnitude <= uint64_t{1} << 31) {
    return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  }
  if (!negative && magnitude <= INT32_MAX) return static_cast<int32_t>(magnitude);
  return {};
}

std::string LowerAscii(std::string text) {
  for (char &c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::optional<bool> ReferenceBool(const std::string &text) {
  const std::string lower = LowerAscii(text);
  if (lower == "true" || lower == "yes" || lower == "-1") return true;
  if (lower == "false" || lower == "no" || lower == "0") return false;
  return {};
}

// A number written in one of the accepted forms, chosen by the input.
std::string WrittenNumber(FuzzedDataProvider &input, int64_t number) {
  std::string text(input.ConsumeIntegralInRange<size_t>(0, 3), ' ');
  const uint64_t magnitude =
      number < 0 ? uint64_t{0} - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  if (number < 0) {
    text += '-';
  } else if (input.ConsumeBool()) {
    text += '+';
  }
  const int form = input.ConsumeIntegralInRange(0, 5);
  static constexpr const char *prefixes[] = {"", "$", "x", "X", "0x", "0X"};
  text += prefixes[form];
  text.append(input.ConsumeIntegralInRange<size_t>(0, 2), '0');
  char digits[32];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, magnitude, form ? 16 : 10);
  (void)error;
  std::string written(digits, end);
  if (form && input.ConsumeBool()) {
    for (char &c : written) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text + written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::string text;
  if (input.ConsumeBool()) {
    // Mostly numbers near the 32-bit limits, where the range checks live.
    int64_t number = input.ConsumeIntegral<int64_t>();
    if (input.ConsumeBool()) number = (number % 64) + (input.ConsumeBool() ? INT32_MAX : INT32_MIN);
    text = WrittenNumber(input, number);
    if (input.ConsumeBool()) text += input.ConsumeRandomLengthString(4);
  } else {
    text = input.ConsumeRemainingBytesAsString();
  }

  const std::optional<int32_t> expected = ReferenceInteger(text);
  for (const int32_t fallback : {int32_t{0}, int32_t{1}, INT32_MIN}) {
    const int32_t read = kestrawl::StrToIntDef(text, fallback);
    FUZZ_CHECK(
        read == expected.value_or(fallback),
        Shown(text) + " reads as " + std::to_string(read) + ", expected " +
            (expected ? std::to_string(*expected) : "the default " + std::to_string(fallback)));
  }

  const std::optional<bool> flag = ReferenceBool(text);
  for (const bool fallback : {false, true}) {
    FUZZ_CHECK(kestrawl::TextToBool(text, fallback) == flag.value_or(fallback),
               Shown(text) + " with default " + std::to_string(fallback));
  }
  for (const bool value : {false, true}) {
    FUZZ_CHECK(kestrawl::TextToBool(kestrawl::BoolToText(value), !value) == value,
               "BoolToText does not read back");
  }
  return 0;
}
