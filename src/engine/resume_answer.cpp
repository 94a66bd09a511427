/*
 * Reads a Content-Range value into its numbers and judges an answer to a resumed request from its
 * status, that range and its Content-Encoding, deciding what becomes of the bytes already held.
 * IfRangeValidator picks the If-Range value for such a request. A range that cannot be read comes
 * back empty, and the judgement then treats it as a misfit.
 */
#include "engine/resume_answer.hpp"

#include <charconv>

namespace kestrawl {
namespace {

// A decimal number that makes up the whole text.
std::optional<int64_t> Number(std::string_view text) {
  int64_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars skips no blanks and reads a leading minus, so empty text, " 5", "5x" and "-5" all
  // give nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsIdentity(std::string_view encoding) {
  encoding = Trimmed(encoding);
  // An empty or blank encoding means the body is sent as is; any other length cannot spell
  // identity.
  if (encoding.size() != 8) return encoding.empty();
  for (size_t i = 0; i < 8; ++i) {
    const char c = encoding[i];
    // Letters are lowered one by one, so "Identity" and "IDENTITY" also pass.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != "identity"[i]) {
      return false;
    }
  }
  return true;
}

} // namespace

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  value = Trimmed(value);
  if (!value.starts_with("bytes ")) return std::nullopt;
  value = Trimmed(value.substr(6));
  const size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = value.substr(0, slash);
  const std::string_view total = value.substr(slash + 1);
  ContentRange parsed;
  if (total != "*") {
    const auto number = Number(total);
    if (!number) return std::nullopt;
    parsed.total = *number;
  }
  if (range == "*") return parsed.total >= 0 ? std::optional(parsed) : std::nullopt;
  const size_t dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = Number(range.substr(0, dash));
  const auto last = Number(range.substr(dash + 1));
  if (!first || !last || *last < *first) return std::nullopt;
  // A last byte at or past the total is refused, as in "bytes 0-1000/1000".
  if (parsed.total >= 0 && *last >= parsed.total) return std::nullopt;
  parsed.first = *first;
  parsed.last = *last;
  return parsed;
}

bool IsStrongETag(std::string_view etag) {
  return etag.size() >= 2 && etag.front() == '"' && etag.back() == '"';
}

std::string IfRangeValidator(const std::string &etag, const std::string &lastModified) {
  if (IsStrongETag(etag)) return etag;
  return lastModified;
}

ResumeAnswer JudgeResumeAnswer(long status, const std::string &contentRange,
                               const std::string &contentEncoding, int64_t offset,
                               int64_t recordedTotal) {
  const std::optional<ContentRange> range = ParseContentRange(contentRange);
  if (status == 206) {
    // Bytes of a compressed body would not continue the bytes held.
    if (!IsIdentity(contentEncoding)) return ResumeAnswer::StartAgain;
    // The answer must run from offset to the recorded end: with offset 400 and total 1000, only
    // "bytes 400-999/1000" appends, and "bytes 400-499/1000" starts again.
    const bool fits = range && range->first == offset && range->total == recordedTotal &&
                      range->last == recordedTotal - 1;
    return fits ? ResumeAnswer::Append : ResumeAnswer::StartAgain;
  }
  if (status == 416) {
    return range && range->first < 0 && range->total == offset && offset == recordedTotal
               ? ResumeAnswer::Complete
               : ResumeAnswer::StartAgain;
  }
  if (status >= 200 && status < 300) return ResumeAnswer::FromZero;
  return ResumeAnswer::Other;
}

} // namespace kestrawl
