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

// How a file was when its bytes were read: one put in place or written since differs.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const FileStamp &) const = default;
};

struct PlaceholderMarking {
  std::string sha256;
  int64_t size = 0;
  // The files with those bytes, the marked one among them, each once.
  std::vector<std::string> files;
  // How each of the files was as its bytes were read, in the same order.
  std::vector<FileStamp> stamps;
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
// does its record. So does a file changed since MarkPlaceholder read it (a run that saved its
// item again while the user was asked): its bytes may be another file's now.
std::vector<std::string> DeletePlaceholderFiles(SeriesArchive &archive,
                                                const PlaceholderMarking &marking, int64_t time);

} // namespace kestrawl
