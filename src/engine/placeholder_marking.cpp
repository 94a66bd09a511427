#include "engine/placeholder_marking.hpp"

#include "support/sha256.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

namespace kestrawl {
namespace {

// The length of a file that is there, or -1.
int64_t FileLength(const std::string &fileName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return -1;
  const auto length = std::filesystem::file_size(fileName, error);
  return error ? -1 : static_cast<int64_t>(length);
}

// The file's stamp as it is now; a file that is not there has none.
std::optional<FileStamp> StampOf(const std::string &fileName) {
  struct stat info {};
  if (stat(fileName.c_str(), &info) != 0) return std::nullopt;
  const auto ns = [](const timespec &at) {
    return static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
  };
  return FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                   static_cast<int64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

bool LeftAFile(ArchiveOutcome outcome) {
  return outcome == ArchiveOutcome::Saved || outcome == ArchiveOutcome::Unchanged ||
         outcome == ArchiveOutcome::Skipped;
}

} // namespace

PlaceholderMarking MarkPlaceholder(SeriesArchive &archive, const std::string &series,
                                   const std::string &fileName) {
  PlaceholderMarking marking;
  // Each file is stamped before its bytes are read: a change while they are read shows too.
  const std::optional<FileStamp> markedStamp = StampOf(fileName);
  marking.size = FileLength(fileName);
  marking.sha256 = marking.size < 0 || !markedStamp ? std::string() : Sha256OfFile(fileName);
  if (marking.sha256.empty()) throw std::runtime_error("Cannot read " + fileName);
  archive.AddPlaceholder(series, marking.sha256);
  archive.Flush();

  marking.files.push_back(fileName);
  marking.stamps.push_back(*markedStamp);
  for (ArchiveRecord &record : archive.Items(series)) {
    if (!LeftAFile(record.outcome) || record.fileName.empty()) continue;
    std::error_code error;
    if (!std::filesystem::equivalent(record.fileName, fileName, error)) {
      // Only a file of the same length can hold the same bytes: the others are not read.
      const std::optional<FileStamp> stamp = StampOf(record.fileName);
      if (!stamp || FileLength(record.fileName) != marking.size ||
          Sha256OfFile(record.fileName) != marking.sha256) {
        continue;
      }
      if (std::find(marking.files.begin(), marking.files.end(), record.fileName) ==
          marking.files.end()) {
        marking.files.push_back(record.fileName);
        marking.stamps.push_back(*stamp);
      }
    }
    marking.records.push_back(std::move(record));
  }
  return marking;
}

std::vector<std::string> DeletePlaceholderFiles(SeriesArchive &archive,
                                                const PlaceholderMarking &marking, int64_t time) {
  std::vector<std::string> deleted;
  for (size_t i = 0; i < marking.files.size(); ++i) {
    const std::string &file = marking.files[i];
    if (i >= marking.stamps.size() || StampOf(file) != marking.stamps[i]) continue;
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
