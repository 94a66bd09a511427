/*
 * Builds the series map from a series' archive records: it counts each outcome, attaches the
 * report text, and groups the records, in their given order, into cells of neighbouring items.
 * Each cell takes its outcome, address and error from its worst record, as ranked by
 * OutcomeSeverity, and names its values with ValueText, so cells and report write values alike.
 * CellToolTip turns one cell into hover text.
 */
#include "engine/series_map.hpp"

#include "engine/series_report.hpp"
#include "support/shown_text.hpp"

#include <algorithm>

namespace kestrawl {

int OutcomeSeverity(ArchiveOutcome outcome) {
  const auto at = std::find(kOutcomesBestFirst.begin(), kOutcomesBestFirst.end(), outcome);
  // An outcome missing from the list gives 6, past every listed one, so it ranks as the worst.
  return static_cast<int>(at - kOutcomesBestFirst.begin());
}

SeriesMap MakeSeriesMap(const std::string &series, const std::vector<ArchiveRecord> &records,
                        size_t mostCells) {
  SeriesMap map;
  map.series = series;
  map.items = static_cast<int64_t>(records.size());
  map.text = SeriesReportText(series, records);
  // Counting happens before the empty check, so an empty series still returns zero counts and its
  // report text, with no cells.
  for (const ArchiveRecord &r : records) ++map.counts[static_cast<size_t>(r.outcome)];
  if (records.empty()) return map;

  const bool two = HasSecondSequence(records);
  const size_t cells = std::max<size_t>(1, mostCells);
  // Every cell but the last holds the same number of items.
  const size_t perCell = (records.size() + cells - 1) / cells;
  for (size_t first = 0; first < records.size(); first += perCell) {
    const size_t end = std::min(records.size(), first + perCell);
    SeriesMapCell cell;
    cell.items = static_cast<int64_t>(end - first);
    const ArchiveRecord *worst = &records[first];
    for (size_t i = first + 1; i < end; ++i) {
      // Strictly greater, so among equally bad records the first one stays.
      if (OutcomeSeverity(records[i].outcome) > OutcomeSeverity(worst->outcome)) {
        worst = &records[i];
      }
    }
    cell.worst = worst->outcome;
    cell.values = ValueText(records[first], two);
    if (end - first > 1) cell.values += "-" + ValueText(records[end - 1], two);
    cell.address = worst->address;
    cell.errorText = worst->errorText;
    // Only severities up to Skipped qualify, that is saved, unchanged or skipped, and only for a
    // cell of one item.
    if (end - first == 1 &&
        OutcomeSeverity(worst->outcome) <= OutcomeSeverity(ArchiveOutcome::Skipped)) {
      cell.fileName = worst->fileName;
    }
    map.cells.push_back(std::move(cell));
  }
  return map;
}

std::string CellToolTip(const SeriesMapCell &cell) {
  std::string tip =
      (cell.items > 1 ? "Values " : "Value ") + cell.values + ": " + OutcomeName(cell.worst);
  if (cell.items > 1) tip += " (the worst of " + std::to_string(cell.items) + " items)";
  tip += "\n" + ShownAddress(cell.address);
  if (!cell.errorText.empty()) tip += "\n" + ShownText(cell.errorText);
  return tip;
}

} // namespace kestrawl
