/*
 * Checks MakeSeriesMap, which groups archive records into at most a given number of cells. Each
 * cell is one item or a run of items and carries the worst outcome among them. The map also holds
 * counts per outcome, a summary text, file names per cell and the texts CellToolTip builds.
 * Records makes the input from a string of letters. Worst and Values turn a map back into strings,
 * so each case needs only one comparison.
 */
#include "engine/series_map.hpp"

#include <gtest/gtest.h>

namespace kestrawl {
namespace {

// One record a letter, by value from 1: s saved, u unchanged, k skipped, p placeholder,
// m missing, f failed; with two sequences, value2 counts 1 to 3 under each value1.
std::vector<ArchiveRecord> Records(const std::string &outcomes, bool two = false) {
  std::vector<ArchiveRecord> records;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    ArchiveRecord r;
    // With two sequences, index 4 gives value1 2 and value2 2, so six letters cover 1/1 to 2/3.
    r.value1 = two ? static_cast<int64_t>(i / 3 + 1) : static_cast<int64_t>(i + 1);
    r.value2 = two ? static_cast<int64_t>(i % 3 + 1) : 0;
    r.address = "http://127.0.0.1/img" + std::to_string(i + 1) + ".jpg";
    r.fileName = "/d/File_" + std::to_string(i + 1) + ".jpg";
    // The letters in the order of ArchiveOutcome.
    r.outcome = static_cast<ArchiveOutcome>(std::string("sukmpf").find(outcomes[i]));
    // The escape byte lets the tests check that the map's text and tool tips show it escaped as
    // \x1b.
    if (r.outcome == ArchiveOutcome::Failed) r.errorText = "HTTP/1.1 503 Service\x1b Unavailable";
    records.push_back(r);
  }
  return records;
}

// The letters here are ordered by OutcomeSeverity, with placeholder before missing. The string in
// Records follows ArchiveOutcome order instead, so the two strings differ.
std::string Worst(const SeriesMap &map) {
  std::string letters;
  for (const SeriesMapCell &cell : map.cells) {
    letters += "sukpmf"[OutcomeSeverity(cell.worst)];
  }
  return letters;
}

// Joins the value text of each cell with spaces, such as "1-3 4-6".
std::string Values(const SeriesMap &map) {
  std::string values;
  for (const SeriesMapCell &cell : map.cells) values += (values.empty() ? "" : " ") + cell.values;
  return values;
}

TEST(SeriesMapTest, CellsAreItemsOrRunsOfItemsWithTheirWorstOutcome) {
  struct Case {
    const char *outcomes;
    bool two;
    size_t mostCells;
    const char *worst;
    const char *values;
  };
  // mostCells bounds the number of cells. For example, 11 items in at most 4 cells give runs of 3,
  // and the last run holds the 2 left over. 10 items in 3 cells give runs of 4: 1-4, 5-8, 9-10.
  const std::vector<Case> cases = {
      {"", false, 10, "", ""},
      {"sukpmf", false, 6, "sukpmf", "1 2 3 4 5 6"},
      {"sukpmf", false, 100, "sukpmf", "1 2 3 4 5 6"},
      // Runs of equal length, the last one shorter; the worst outcome of each.
      {"ssmsssfsspu", false, 4, "msfp", "1-3 4-6 7-9 10-11"},
      {"ukukukksss", false, 3, "kks", "1-4 5-8 9-10"},
      {"sssssss", false, 1, "s", "1-7"},
      {"smsspf", true, 2, "mf", "1/1-1/3 2/1-2/3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.outcomes);
    const std::vector<ArchiveRecord> records = Records(c.outcomes, c.two);
    const SeriesMap map = MakeSeriesMap("s%s", records, c.mostCells);
    EXPECT_EQ(Worst(map), c.worst);
    EXPECT_EQ(Values(map), c.values);
    EXPECT_EQ(map.items, static_cast<int64_t>(records.size()));
    // Every record lands in exactly one cell, so the item counts of all cells add up to the map's
    // total.
    int64_t inCells = 0;
    for (const SeriesMapCell &cell : map.cells) inCells += cell.items;
    EXPECT_EQ(inCells, map.items);
  }
}

TEST(SeriesMapTest, CountsTextToolTipsAndFilesGoWithTheCells) {
  const SeriesMap map = MakeSeriesMap("s%s", Records("ssukkpmmf"), 9);
  EXPECT_EQ(map.counts[static_cast<size_t>(ArchiveOutcome::Saved)], 2);
  EXPECT_EQ(map.counts[static_cast<size_t>(ArchiveOutcome::Unchanged)], 1);
  EXPECT_EQ(map.counts[static_cast<size_t>(ArchiveOutcome::Skipped)], 2);
  EXPECT_EQ(map.counts[static_cast<size_t>(ArchiveOutcome::Placeholder)], 1);
  EXPECT_EQ(map.counts[static_cast<size_t>(ArchiveOutcome::Missing)], 2);
  EXPECT_EQ(map.counts[static_cast<size_t>(ArchiveOutcome::Failed)], 1);
  // The summary lists missing and failed ranges, with the error text after the failed value.
  EXPECT_NE(map.text.find("missing: 7-8; failed: 9 (HTTP/1.1 503 Service\\x1b Unavailable)"),
            std::string::npos)
      << map.text;
  // A file to open for the cells of one item that left one; none for the others.
  const std::vector<std::string> files = {"/d/File_1.jpg",
                                          "/d/File_2.jpg",
                                          "/d/File_3.jpg",
                                          "/d/File_4.jpg",
                                          "/d/File_5.jpg",
                                          "",
                                          "",
                                          "",
                                          ""};
  // Only single-item cells whose outcome left a file carry its name. Those are the saved,
  // unchanged and skipped items, 1 to 5 here. The placeholder, missing and failed cells carry
  // none.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(map.cells[i].fileName, files[i]) << i;
  EXPECT_EQ(CellToolTip(map.cells[8]), "Value 9: failed\nhttp://127.0.0.1/img9.jpg\n"
                                       "HTTP/1.1 503 Service\\x1b Unavailable");

  // With 3 cells every cell is a run, so even cell 0, whose items are all saved or unchanged, gets
  // no file name. Each tool tip names one address: img6 for 4-6 and img9 for 7-9. The error line
  // appears only for the failed run.
  const SeriesMap ranges = MakeSeriesMap("s%s", Records("ssukkpmmf"), 3);
  EXPECT_EQ(ranges.cells[0].fileName, "");
  EXPECT_EQ(CellToolTip(ranges.cells[2]),
            "Values 7-9: failed (the worst of 3 items)\nhttp://127.0.0.1/img9.jpg\n"
            "HTTP/1.1 503 Service\\x1b Unavailable");
  EXPECT_EQ(CellToolTip(ranges.cells[1]),
            "Values 4-6: placeholder (the worst of 3 items)\nhttp://127.0.0.1/img6.jpg");
}

} // namespace
} // namespace kestrawl
