/*
 * Turns a Retry-After value, either a count of seconds or an HTTP date, into a wait clamped
 * between 0 and kMostBusyWaitSeconds + 1. When the value cannot be read, it falls back to doubling
 * waits. HttpDate splits the text into words and picks the date form by the word count. It then
 * builds Unix seconds from the calendar date and the time of day.
 */
#include "engine/retry_after.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

namespace kestrawl {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

std::optional<int64_t> Number(std::string_view text) {
  // Twelve digits at most keep the value far below the int64_t limit, so from_chars cannot
  // overflow and its result needs no check.
  if (!AllDigits(text) || text.size() > 12) return std::nullopt;
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Counting years from March puts the leap day at a year's end, and a 400-year era has 146097
  // days. Traced for 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra
  // 135080; then 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

std::optional<int64_t> Month(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (size_t i = 0; i < kMonths.size(); ++i) {
    // Names must match in case, so "nov" gives nothing.
    if (name == kMonths[i]) return static_cast<int64_t>(i + 1);
  }
  return std::nullopt;
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
    const size_t end = text.find_first_of(" ,", at);
    if (at < text.size()) words.push_back(text.substr(at, end - at));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return words;
}

// "08:49:37" as seconds of the day.
std::optional<int64_t> TimeOfDay(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  const auto h = Number(text.substr(0, 2));
  const auto m = Number(text.substr(3, 2));
  const auto s = Number(text.substr(6, 2));
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
  return *h * 3600 + *m * 60 + *s;
}

std::optional<int64_t> UnixTime(int64_t year, std::optional<int64_t> month, int64_t day,
                                std::optional<int64_t> time) {
  // A month name or time that failed to read arrives here as nothing and ends the parse.
  if (!month || !time || day < 1 || day > 31) return std::nullopt;
  return DaysFromCivil(year, *month, day) * 86400 + *time;
}

// The three date forms HTTP allows, all in GMT:
//   Sun, 06 Nov 1994 08:49:37 GMT     Sunday, 06-Nov-94 08:49:37 GMT     Sun Nov  6 08:49:37 1994
std::optional<int64_t> HttpDate(std::string_view text) {
  // The first word, the weekday, is never read in any of the forms.
  const std::vector<std::string_view> words = Words(text);
  if (words.size() == 6 && words[5] == "GMT") {
    const auto day = Number(words[1]);
    const auto year = Number(words[3]);
    if (!day || !year || words[3].size() != 4) return std::nullopt;
    return UnixTime(*year, Month(words[2]), *day, TimeOfDay(words[4]));
  }
  if (words.size() == 4 && words[3] == "GMT") {
    const std::string_view date = words[1];
    if (date.size() != 9 || date[2] != '-' || date[6] != '-') return std::nullopt;
    const auto day = Number(date.substr(0, 2));
    auto year = Number(date.substr(7, 2));
    if (!day || !year) return std::nullopt;
    // Two-digit years: the century that puts the date nearest to now, as recipients must.
    *year += *year < 70 ? 2000 : 1900;
    return UnixTime(*year, Month(date.substr(3, 3)), *day, TimeOfDay(words[2]));
  }
  if (words.size() == 5) {
    const auto day = Number(words[2]);
    const auto year = Number(words[4]);
    if (!day || !year || words[4].size() != 4) return std::nullopt;
    return UnixTime(*year, Month(words[1]), *day, TimeOfDay(words[3]));
  }
  return std::nullopt;
}

} // namespace

std::optional<int64_t> HttpDateSeconds(const std::string &text) {
  return HttpDate(text);
}

std::optional<int64_t> RetryAfterSeconds(const std::string &value, int64_t nowUnixSeconds) {
  std::string_view text(value);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::optional<int64_t> seconds;
  if (AllDigits(text)) {
    // However many digits: anything that long is more than the longest wait.
    seconds = text.size() > 12 ? kMostBusyWaitSeconds + 1 : *Number(text);
  } else if (const auto when = HttpDate(text)) {
    // A date already past gives a negative count, which the clamp below turns into 0.
    seconds = *when - nowUnixSeconds;
  }
  if (!seconds) return std::nullopt;
  // Traced: "90" gives 90, and "900" gives 601, the mark of a wait that is too long.
  return std::clamp<int64_t>(*seconds, 0, kMostBusyWaitSeconds + 1);
}

int64_t RetryWaitSeconds(const std::string &retryAfter, int attempt, int64_t nowUnixSeconds) {
  if (const auto asked = RetryAfterSeconds(retryAfter, nowUnixSeconds)) return *asked;
  // Attempts 1, 2 and 3 give 1, 2 and 4 seconds; an attempt of 0 or less gives 1, and any attempt
  // past 3 stays at 4.
  return int64_t{1} << std::clamp(attempt - 1, 0, 2);
}

int64_t BackOffSeconds(const std::string &retryAfter, int attempt, int64_t nowUnixSeconds) {
  if (const auto asked = RetryAfterSeconds(retryAfter, nowUnixSeconds)) return *asked;
  // The shift reaches 64 at attempt 7, so the waits run 1, 2, 4 ... 32 and then stay at 60.
  return std::min(int64_t{1} << std::clamp(attempt - 1, 0, 6), kMostBackOffSeconds);
}

} // namespace kestrawl
