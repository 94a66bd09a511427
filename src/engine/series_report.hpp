// The report of a series from its archive records, without downloading: the count of each
// outcome, and the missing and failed values as ranges, as text or as JSON:
//   series: http://example.org/img%s.jpg
//   items: 120; saved: 110, unchanged: 2, skipped: 0, missing: 6, placeholder: 1, failed: 1
//   missing: 17, 40-44; failed: 102 (HTTP/1.1 503 Service Unavailable)
// A value is value1, or "value1/value2" when the series has a second sequence; a range joins
// values that follow one another (value2 with value1 the same). Texts from servers are shown
// escaped: control characters as \xNN.
#pragma once

#include "archive/series_archive.hpp"

#include <string>
#include <vector>

namespace kestrawl {

// The records as the archive gives them (by value1, then value2).
std::string SeriesReportText(const std::string &series, const std::vector<ArchiveRecord> &records);
std::string SeriesReportJson(const std::string &series, const std::vector<ArchiveRecord> &records);

// A run of values that follow one another, with the error they share (failed ones only).
struct ValueRange {
  std::string text; // "17" or "40-44" or "3/1-3/5"
  std::string errorText;
};
// True when a record has a second sequence's value; the value of a record as the report writes it.
bool HasSecondSequence(const std::vector<ArchiveRecord> &records);
std::string ValueText(const ArchiveRecord &record, bool twoSequences);

std::vector<ValueRange> OutcomeRanges(const std::vector<ArchiveRecord> &records,
                                      ArchiveOutcome outcome);

} // namespace kestrawl
