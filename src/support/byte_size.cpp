#include "support/byte_size.hpp"

#include <charconv>
#include <limits>

namespace kestrawl {
namespace {

constexpr std::string_view kUnits = "KMG";

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::optional<int64_t> ParseByteSize(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;

  int64_t multiplier = 1;
  const char last = static_cast<char>(text.back() & ~0x20);
  if (const size_t unit = kUnits.find(last); unit != std::string_view::npos) {
    multiplier = int64_t{1} << (10 * (unit + 1));
    text.remove_suffix(1);
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value > std::numeric_limits<int64_t>::max() / multiplier) return std::nullopt;
  return value * multiplier;
}

std::string FormatByteSize(int64_t bytes) {
  for (size_t unit = kUnits.size(); unit > 0; --unit) {
    const int64_t multiplier = int64_t{1} << (10 * unit);
    if (bytes != 0 && bytes % multiplier == 0) {
      return std::to_string(bytes / multiplier) + kUnits[unit - 1];
    }
  }
  return std::to_string(bytes);
}

} // namespace kestrawl
