/*
 * Writes a series report from archive records, as text or as JSON. Both forms count each outcome
 * in kOutcomes order and list the missing and failed values through OutcomeRanges, which merges
 * runs of consecutive records that share an outcome and, for failures, an error text. The text
 * form escapes server text as \xNN, while the JSON form escapes quotes, backslashes and control
 * bytes. HasSecondSequence is checked once per list, so every value in a report is written in the
 * same shape.
 */
#include "engine/series_report.hpp"

#include <array>
#include <cstdio>

namespace kestrawl {
namespace {

// The report's order, which puts missing before placeholder, unlike kOutcomesBestFirst.
constexpr std::array kOutcomes = {ArchiveOutcome::Saved,   ArchiveOutcome::Unchanged,
                                  ArchiveOutcome::Skipped, ArchiveOutcome::Missing,
                                  ArchiveOutcome::Placeholder, ArchiveOutcome::Failed};

// Control bytes (and DEL) as \xNN, so a server's text cannot move the cursor of a terminal.
std::string Escaped(const std::string &text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      // Room for a backslash, an x, two hex digits and the terminator, so a line feed becomes
      // \x0a.
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::string JsonString(const std::string &text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char code[7];
      std::snprintf(code, sizeof code, "\\u%04x", byte);
      out += code;
    } else {
      // Bytes 0x80 and above are copied as they are, so multi-byte UTF-8 sequences pass through
      // unchanged.
      out += c;
    }
  }
  return out + "\"";
}

int Count(const std::vector<ArchiveRecord> &records, ArchiveOutcome outcome) {
  int count = 0;
  for (const ArchiveRecord &r : records) count += r.outcome == outcome ? 1 : 0;
  return count;
}

std::string RangesText(const std::vector<ValueRange> &ranges, bool withErrors) {
  std::string text;
  for (const ValueRange &range : ranges) {
    if (!text.empty()) text += ", ";
    text += range.text;
    if (withErrors) text += " (" + Escaped(range.errorText) + ")";
  }
  // An empty list reads "none" rather than nothing.
  return text.empty() ? "none" : text;
}

} // namespace

bool HasSecondSequence(const std::vector<ArchiveRecord> &records) {
  for (const ArchiveRecord &r : records) {
    // A single nonzero value2 puts every value of the list in the "value1/value2" shape.
    if (r.value2 != 0) return true;
  }
  return false;
}

std::string ValueText(const ArchiveRecord &r, bool two) {
  return two ? std::to_string(r.value1) + "/" + std::to_string(r.value2) : std::to_string(r.value1);
}

std::vector<ValueRange> OutcomeRanges(const std::vector<ArchiveRecord> &records,
                                      ArchiveOutcome outcome) {
  const bool two = HasSecondSequence(records);
  std::vector<ValueRange> ranges;
  const ArchiveRecord *first = nullptr;
  const ArchiveRecord *last = nullptr;
  const auto close = [&] {
    if (first == nullptr) return;
    std::string text = ValueText(*first, two);
    if (last != first) text += "-" + ValueText(*last, two);
    // Only failed ranges carry an error, and every record in a range shares the first one's, since
    // follows requires equal error text.
    ranges.push_back({text, outcome == ArchiveOutcome::Failed ? first->errorText : ""});
    first = last = nullptr;
  };
  for (const ArchiveRecord &r : records) {
    if (r.outcome != outcome) {
      // A record of another outcome in between ends the run.
      close();
      continue;
    }
    // With one sequence, 40, 41, 42 then 44 give "40-42" and "44". With two, value1 must stay the
    // same and value2 grow by one, so 3/4 followed by 4/1 starts a new range.
    const bool follows = last != nullptr && r.value1 == last->value1 + (two ? 0 : 1) &&
                         (!two || r.value2 == last->value2 + 1) &&
                         r.errorText == last->errorText;
    if (!follows) close();
    if (first == nullptr) first = &r;
    last = &r;
  }
  // Closes the run still open after the last record.
  close();
  return ranges;
}

std::string SeriesReportText(const std::string &series, const std::vector<ArchiveRecord> &records) {
  std::string text = "series: " + Escaped(series) + "\n";
  text += "items: " + std::to_string(records.size()) + ";";
  for (size_t i = 0; i < kOutcomes.size(); ++i) {
    text += std::string(i == 0 ? " " : ", ") + OutcomeName(kOutcomes[i]) + ": " +
            std::to_string(Count(records, kOutcomes[i]));
  }
  text += "\n";
  text += "missing: " + RangesText(OutcomeRanges(records, ArchiveOutcome::Missing), false);
  // Missing ranges are written without errors, while failed ones add their escaped error in
  // parentheses.
  text += "; failed: " + RangesText(OutcomeRanges(records, ArchiveOutcome::Failed), true) + "\n";
  return text;
}

std::string SeriesReportJson(const std::string &series, const std::vector<ArchiveRecord> &records) {
  std::string json = "{\"series\": " + JsonString(series) +
                     ", \"items\": " + std::to_string(records.size()) + ", \"counts\": {";
  for (size_t i = 0; i < kOutcomes.size(); ++i) {
    json += std::string(i == 0 ? "" : ", ") + "\"" + OutcomeName(kOutcomes[i]) +
            "\": " + std::to_string(Count(records, kOutcomes[i]));
  }
  json += "}, \"missing\": [";
  bool firstRange = true;
  for (const ValueRange &range : OutcomeRanges(records, ArchiveOutcome::Missing)) {
    json += (firstRange ? "" : ", ") + JsonString(range.text);
    firstRange = false;
  }
  json += "], \"failed\": [";
  firstRange = true;
  // Failed ranges become objects that carry their error, whereas missing ones are plain strings.
  for (const ValueRange &range : OutcomeRanges(records, ArchiveOutcome::Failed)) {
    json += std::string(firstRange ? "" : ", ") + "{\"values\": " + JsonString(range.text) +
            ", \"error\": " + JsonString(range.errorText) + "}";
    firstRange = false;
  }
  return json + "]}\n";
}

} // namespace kestrawl
