// How long to wait before asking a busy server again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrawl {

// The longest pause a busy server (429, 503) may ask for with Retry-After: a longer one fails
// the item rather than holding the run, and every other request to that host, up.
inline constexpr int64_t kMostBusyWaitSeconds = 600;
// The longest wait the Retry-After of any other answer asks for; a longer one is cut to it.
inline constexpr int64_t kMostRetryWaitSeconds = 120;

// The seconds a Retry-After value asks to wait: a whole number of seconds, or an HTTP date
// (IMF-fixdate, or the obsolete RFC 850 and asctime forms) counted from nowUnixSeconds, at
// least 0; any wait longer than kMostBusyWaitSeconds is kMostBusyWaitSeconds + 1 (too long).
// Nothing when the value is neither.
std::optional<int64_t> RetryAfterSeconds(const std::string &value, int64_t nowUnixSeconds);

// The wait before retry number attempt (1, 2, 3): Retry-After when it reads, else 1, 2, 4 s.
int64_t RetryWaitSeconds(const std::string &retryAfter, int attempt, int64_t nowUnixSeconds);

// An HTTP date (IMF-fixdate, or the obsolete RFC 850 and asctime forms) as seconds since 1970.
std::optional<int64_t> HttpDateSeconds(const std::string &text);

// The longest wait of the back-off between retries the user asks for (--retry).
inline constexpr int64_t kMostBackOffSeconds = 60;

// The wait before retry number attempt (1, 2, 3, ...) of those the user asks for: Retry-After
// when it reads, else 1, 2, 4, 8 ... seconds, at most kMostBackOffSeconds.
int64_t BackOffSeconds(const std::string &retryAfter, int attempt, int64_t nowUnixSeconds);

} // namespace kestrawl
