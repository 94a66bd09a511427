#include "engine/placeholder_marking.hpp"

#include "support/sha256.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kestrawl {
namespace {

// The length of a file that is there, or -1.
int64_t FileLength(const std::string &fileName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return -1;
  const auto length = std::filesystem::file_size(fileName, error);
  return error ? -1 : static_cast<int64_t>(length);
}

bool LeftAFile(ArchiveOutcome outcome) {
  return outcome == ArchiveOutcome::Saved || outcome == ArchiveOutcome::Unchanged ||
         outcome == ArchiveOutcome::Skipped;
}

} // namespace

PlaceholderMarking MarkPlaceholder(SeriesArchive &archive, const std::string &series,
                                   const std::string &fileName) {
  PlaceholderMarking marking;
  marking.size = FileLength(fileName);
  marking.sha256 = marking.size < 0 ? std::string() : Sha256OfFile(fileName);
  if (marking.sha256.empty()) throw std::runtime_error("Cannot read " + fileName);
  archive.AddPlaceholder(series, marking.sha256);
  archive.Flush();

  marking.files.push_back(fileName);
  for (ArchiveRecord &record : archive.Items(series)) {
    if (!LeftAFile(record.outcome) || record.fileName.empty()) continue;
    std::error_code error;
    if (!std::filesystem::equivalent(record.fileName, fileName, error)) {
      // Only a file of the same length can hold the same bytes: the others are not read.
      if (FileLength(record.fileName) != marking.size ||
          Sha256OfFile(record.fileName) != marking.sha256) {
        continue;
      }
      if (std::find(marking.files.begin(), marking.files.end(), record.fileName) ==
          marking.files.end()) {
        marking.files.push_back(record.fileName);
      }
    }
    marking.records.push_back(std::move(record));
  }
  return marking;
}

std::vector<std::string> DeletePlaceholderFiles(SeriesArchive &archive,
                                                const PlaceholderMarking &marking, int64_t time) {
  std::vector<std::string> deleted;
  for (const std::string &file : marking.files) {
    if (std::remove(file.c_str()) == 0) deleted.push_back(file);
  }
  for (ArchiveRecord record : marking.records) {
    // An item whose file could not be deleted keeps its record.
    if (FileLength(record.fileName) >= 0) continue;
    record.outcome = ArchiveOutcome::Placeholder;
    record.fileName.clear();
    record.size = marking.size;
    record.sha256 = marking.sha256;
    record.errorText.clear();
    record.time = time;
    archive.Record(record);
  }
  archive.Flush();
  return deleted;
}

} // namespace kestrawl
