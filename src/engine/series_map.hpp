// The series map: the archive's records of a series as cells for the window to draw, in the
// order of the series. Each cell is one item while the series has no more items than cells;
// a longer series is cut into runs of neighbouring items of equal length (the last one
// shorter), and a cell shows its run's worst outcome. Counts of every outcome, and the report
// text (engine/series_report.hpp) that says the counts and the missing and failed values as
// ranges, go with the cells, so that a screen reader has all the map shows.
#pragma once

#include "archive/series_archive.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrawl {

// The outcomes from the best to the worst: saved, unchanged, skipped, placeholder, missing,
// failed. The map's legend follows this order.
inline constexpr std::array<ArchiveOutcome, 6> kOutcomesBestFirst = {
    ArchiveOutcome::Saved,       ArchiveOutcome::Unchanged, ArchiveOutcome::Skipped,
    ArchiveOutcome::Placeholder, ArchiveOutcome::Missing,   ArchiveOutcome::Failed};

// The outcome's place in kOutcomesBestFirst: higher is worse.
int OutcomeSeverity(ArchiveOutcome outcome);

struct SeriesMapCell {
  int64_t items = 0;
  ArchiveOutcome worst = ArchiveOutcome::Saved;
  // "17", or "40-44" for a cell of several items ("3/4" with two sequences).
  std::string values;
  // The address and error text of the cell's first item with its worst outcome.
  std::string address;
  std::string errorText;
  // The file a one-item cell saved (saved, unchanged or skipped), else empty.
  std::string fileName;
};

struct SeriesMap {
  std::string series;
  std::vector<SeriesMapCell> cells;
  // By ArchiveOutcome.
  std::array<int64_t, 6> counts{};
  int64_t items = 0;
  // SeriesReportText of the records.
  std::string text;
};

// The records as the archive gives them (by value1, then value2); mostCells at least 1.
SeriesMap MakeSeriesMap(const std::string &series, const std::vector<ArchiveRecord> &records,
                        size_t mostCells);

// The tool tip of a cell: its values, its address and its error, each on a line of its own,
// texts from servers with control characters escaped.
std::string CellToolTip(const SeriesMapCell &cell);

} // namespace kestrawl
