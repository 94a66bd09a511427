/*
 * Checks the series report. SeriesReportText gives a series line, a count for each outcome and a
 * line of missing and failed value ranges. SeriesReportJson gives the same data as one JSON
 * object. OutcomeRanges joins values that share an outcome into ranges. At and OneSequence build
 * the records, so each case states its outcomes as one string of letters.
 */
#include "engine/series_report.hpp"

#include <gtest/gtest.h>

namespace kestrawl {
namespace {

ArchiveRecord At(int64_t value1, int64_t value2, ArchiveOutcome outcome,
                 const std::string &error = {}) {
  ArchiveRecord r;
  r.value1 = value1;
  r.value2 = value2;
  r.outcome = outcome;
  r.errorText = error;
  return r;
}

std::vector<ArchiveRecord> OneSequence(const std::string &outcomes) {
  // s saved, m missing, f failed (503), g failed (500), p placeholder, by value from 1.
  std::vector<ArchiveRecord> records;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const auto value = static_cast<int64_t>(i + 1);
    // Any letter not listed, such as s, makes a saved record.
    switch (outcomes[i]) {
    case 'm':
      records.push_back(At(value, 0, ArchiveOutcome::Missing));
      break;
    case 'f':
      records.push_back(At(value, 0, ArchiveOutcome::Failed, "HTTP/1.1 503 Service Unavailable"));
      break;
    case 'g':
      records.push_back(At(value, 0, ArchiveOutcome::Failed, "HTTP/1.1 500 Internal Server Error"));
      break;
    case 'p':
      records.push_back(At(value, 0, ArchiveOutcome::Placeholder));
      break;
    case '.':
      break; // never recorded: a hole in the records
    default:
      records.push_back(At(value, 0, ArchiveOutcome::Saved));
    }
  }
  return records;
}

TEST(SeriesReportTest, MissingAndFailedValuesAsRanges) {
  struct Case {
    const char *outcomes;
    const char *line;
  };
  // Neighbouring failed values join into one range only when their error texts match. Failures 2
  // and 3, both 503, join; 4, with 500, stands alone; and 5 starts a new range. A hole left by '.'
  // also breaks a run, and placeholders appear in neither list.
  const std::vector<Case> cases = {
      {"ssss", "missing: none; failed: none"},
      {"smsmmms", "missing: 2, 4-6; failed: none"},
      {"mm.mm", "missing: 1-2, 4-5; failed: none"},
      {"sffgfm", "missing: 6; failed: 2-3 (HTTP/1.1 503 Service Unavailable), 4 (HTTP/1.1 500 "
                 "Internal Server Error), 5 (HTTP/1.1 503 Service Unavailable)"},
      {"mpm", "missing: 1, 3; failed: none"},
  };
  for (const Case &c : cases) {
    const std::string text = SeriesReportText("s%s", OneSequence(c.outcomes));
    // The line is searched for between newlines, so it must be a whole line of the report.
    EXPECT_NE(text.find("\n" + std::string(c.line) + "\n"), std::string::npos)
        << c.outcomes << "\n"
        << text;
  }
}

TEST(SeriesReportTest, CountsEveryOutcome) {
  // Values 9 and 10 follow 5 with a gap, yet the counts still cover all seven records.
  std::vector<ArchiveRecord> records = OneSequence("ssmfp");
  records.push_back(At(9, 0, ArchiveOutcome::Unchanged));
  records.push_back(At(10, 0, ArchiveOutcome::Skipped));
  EXPECT_EQ(SeriesReportText("http://h/i%s.jpg", records),
            "series: http://h/i%s.jpg\n"
            "items: 7; saved: 2, unchanged: 1, skipped: 1, missing: 1, placeholder: 1, failed: 1\n"
            "missing: 3; failed: 4 (HTTP/1.1 503 Service Unavailable)\n");
}

TEST(SeriesReportTest, TwoSequencesJoinOnlyTheInnerValues) {
  const std::vector<ArchiveRecord> records = {
      At(1, 1, ArchiveOutcome::Missing), At(1, 2, ArchiveOutcome::Missing),
      At(1, 3, ArchiveOutcome::Saved),   At(2, 1, ArchiveOutcome::Missing),
      At(2, 2, ArchiveOutcome::Missing)};
  // Runs join only across value2 under the same value1. So 1/2 and 2/1 stay apart even though they
  // are neighbours in the list.
  const std::vector<ValueRange> ranges = OutcomeRanges(records, ArchiveOutcome::Missing);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].text, "1/1-1/2");
  EXPECT_EQ(ranges[1].text, "2/1-2/2");
}

// What a server sent reaches the terminal and the JSON escaped.
TEST(SeriesReportTest, JsonAndEscapedTexts) {
  const std::vector<ArchiveRecord> records = {
      At(1, 0, ArchiveOutcome::Saved), At(2, 0, ArchiveOutcome::Missing),
      At(3, 0, ArchiveOutcome::Failed, "bad \"x\"\x1b[2J\\")};
  EXPECT_EQ(SeriesReportJson("a\"%s", records),
            "{\"series\": \"a\\\"%s\", \"items\": 3, \"counts\": {\"saved\": 1, \"unchanged\": 0, "
            "\"skipped\": 0, \"missing\": 1, \"placeholder\": 0, \"failed\": 1}, \"missing\": "
            "[\"2\"], \"failed\": [{\"values\": \"3\", \"error\": \"bad \\\"x\\\"\\u001b[2J\\\\\"}]}\n");
  // The text report shows the escape byte as \x1b and leaves quotes and the backslash as they are.
  EXPECT_NE(SeriesReportText("s", records).find("3 (bad \"x\"\\x1b[2J\\)"), std::string::npos);
}

} // namespace
} // namespace kestrawl
