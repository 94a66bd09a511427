/*
 * Reads a wait field's text into a WaitRange, a LOW-HIGH span or one number, clamped to 0..most.
 * WaitDraw holds one uniform fraction in [0, 1), drawn at construction and on each Next, and
 * WaitFor maps it onto whatever range it is given.
 */
#include "engine/wait_range.hpp"

#include "support/integer_text.hpp"

#include <algorithm>
#include <charconv>

namespace kestrawl {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Digits only after trimming, so a sign is refused; from_chars also fails beyond int32_t
// ("9999999999"), giving nothing rather than a wrapped number.
std::optional<int32_t> Decimal(std::string_view text) {
  text = Trimmed(text);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

} // namespace

// Splits at the first dash: "5-6-7" fails because "6-7" is not all digits.
std::optional<WaitRange> ParseWaitSpan(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<int32_t> low = Decimal(text.substr(0, dash));
  const std::optional<int32_t> high = Decimal(text.substr(dash + 1));
  if (!low || !high || *low > *high) return std::nullopt;
  return WaitRange{*low, *high};
}

std::string WaitRangeText(const WaitRange &range) {
  std::string text = std::to_string(range.lowMs);
  if (range.IsRange()) text += "-" + std::to_string(range.highMs);
  return text;
}

WaitRange ClampWaitRange(const WaitRange &range, int32_t most) {
  return {std::clamp(range.lowMs, 0, most), std::clamp(range.highMs, 0, most)};
}

WaitRange ReadWaitText(const std::string &text, int32_t most) {
  if (const std::optional<WaitRange> span = ParseWaitSpan(text)) {
    return ClampWaitRange(*span, most);
  }
  return ClampWaitRange(WaitRange::Exactly(StrToIntDef(text, 0)), most);
}

WaitDraw::WaitDraw() : random_(std::random_device{}()) {
  Next();
}

void WaitDraw::Next() {
  fraction_ = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
}

int32_t WaitDraw::WaitFor(const WaitRange &range) const {
  if (!range.IsRange()) return range.lowMs;
  // Width counts both ends in 64 bits: for 500-1500 it is 1001, and a fraction of 0.9995 gives
  // offset 1000, so 1500.
  const int64_t width = int64_t{range.highMs} - range.lowMs + 1;
  const auto offset = static_cast<int64_t>(fraction_ * static_cast<double>(width));
  return static_cast<int32_t>(std::min<int64_t>(range.lowMs + offset, range.highMs));
}

} // namespace kestrawl
