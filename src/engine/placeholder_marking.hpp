// Marking a file as a placeholder of its series ("Mark as Placeholder" in the preview): the
// file's SHA-256 becomes a placeholder of the series in the archive, so that later runs count
// a body with those bytes as missing; then, once the user agrees, every file of the series
// with those bytes is deleted and its item recorded as a placeholder.
//
// The files of the series are those its archive records name (saved, unchanged or skipped),
// and the file marked; a file counts only when its bytes, read now, are those of the file
// marked, whatever the archive recorded about it.
#pragma once

#include "archive/series_archive.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrawl {

struct PlaceholderMarking {
  std::string sha256;
  int64_t size = 0;
  // The files with those bytes, the marked one among them, each once.
  std::vector<std::string> files;
  // The records of the series whose files those are.
  std::vector<ArchiveRecord> records;
};

// Adds the file's digest to the series' placeholders and finds the files of the series with
// its bytes. Throws std::runtime_error ("Cannot read FILE") when the file cannot be read, and
// the archive's errors.
PlaceholderMarking MarkPlaceholder(SeriesArchive &archive, const std::string &series,
                                   const std::string &fileName);

// Deletes the marking's files and records their items as placeholders at the given time
// (seconds since 1970). Gives the files deleted; a file that cannot be deleted stays, and so
// does its record.
std::vector<std::string> DeletePlaceholderFiles(SeriesArchive &archive,
                                                const PlaceholderMarking &marking, int64_t time);

} // namespace kestrawl
