/*
 * Checks how a Retry-After value becomes a wait in seconds against a fixed clock. It then checks
 * the two wait helpers built on that reading: RetryWaitSeconds doubles from one second, and
 * BackOffSeconds does the same up to kMostBackOffSeconds, whenever the value gives nothing
 * readable.
 */
#include "engine/retry_after.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

// 1700000000 is Tue, 14 Nov 2023 22:13:20 GMT.
constexpr int64_t kNow = 1700000000;

TEST(RetryAfterSeconds, ReadsSecondsAndTheThreeDateForms) {
  struct Case {
    const char *value;
    std::optional<int64_t> seconds;
  };
  // A wait over 600 seconds, whether from digits or a date, comes back as 601, so anything too
  // long reads the same. A date already past gives 0, and anything unreadable gives no value.
  const Case cases[] = {
      {"0", 0},
      {"7", 7},
      {" 30\t", 30},
      {"600", 600},
      {"601", 601},
      {"86400", 601},
      {"99999999999999999999", 601}, // more digits than any number holds
      {"Tue, 14 Nov 2023 22:13:27 GMT", 7},
      {"Tue, 14 Nov 2023 22:15:20 GMT", 120},
      {"Tue, 14 Nov 2023 22:23:20 GMT", 600},
      {"Tue, 14 Nov 2023 22:13:00 GMT", 0}, // a moment past
      {"Wed, 15 Nov 2023 00:00:00 GMT", 601},
      {"Tuesday, 14-Nov-23 22:13:30 GMT", 10},
      {"Tue Nov 14 22:13:25 2023", 5},
      {"Tue Nov  4 22:13:25 2023", 0},
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
      {"Tue, 14 Nov 2023 25:13:27 GMT", std::nullopt},
      {"Tue, 14 Foo 2023 22:13:27 GMT", std::nullopt},
      {"Tue, 14 Nov 2023 22:13:27 CET", std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RetryAfterSeconds(c.value, kNow), c.seconds);
  }
}

TEST(RetryWaitSeconds, DoublesFromOneSecondWithoutAnAnswerToGoBy) {
  EXPECT_EQ(RetryWaitSeconds("", 1, kNow), 1);
  EXPECT_EQ(RetryWaitSeconds("", 2, kNow), 2);
  // Attempt n with no readable value waits 2^(n-1) seconds: attempt 3 gives 4. A readable value,
  // as with "9" below, is used as it stands.
  EXPECT_EQ(RetryWaitSeconds("", 3, kNow), 4);
  EXPECT_EQ(RetryWaitSeconds("garbage", 2, kNow), 2);
  EXPECT_EQ(RetryWaitSeconds("9", 3, kNow), 9);
}

} // namespace
} // namespace kestrawl

namespace kestrawl {
namespace {

TEST(BackOffSeconds, DoublesFromOneSecondUpToAMinuteUnlessTheServerSays) {
  const std::vector<int64_t> waits = {1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (size_t attempt = 1; attempt <= waits.size(); ++attempt) {
    // Each wait is min(2^(attempt-1), 60): attempt 7 would be 64 and is cut to 60.
    EXPECT_EQ(BackOffSeconds("", static_cast<int>(attempt), 0), waits[attempt - 1]) << attempt;
  }
  EXPECT_EQ(BackOffSeconds("", 1000, 0), kMostBackOffSeconds);
  EXPECT_EQ(BackOffSeconds("7", 5, 0), 7);
  EXPECT_EQ(BackOffSeconds("0", 5, 0), 0);
  EXPECT_EQ(BackOffSeconds("later", 2, 0), 2);
}

} // namespace
} // namespace kestrawl
