/*
 * Wraps the series archive for one run so that an archive failure never stops the run. Each call
 * that reaches the database catches exceptions. Fail then drops the archive and logs one warning,
 * and after that every method returns its empty answer. Briefs, placeholder digests and
 * partial-file names are each read in one query at first need, then updated by the run's own
 * successful writes. The sample placeholder's digest is kept apart from the archive and works
 * without it.
 */
#include "engine/run_archive.hpp"

#include "support/paths.hpp"
#include "support/sha256.hpp"
#include "support/text_routines.hpp"

#include <sys/stat.h>

namespace kestrawl {

std::string ArchiveWarningText(const std::string &fileName, const std::string &reason) {
  return "Warning: the archive " + fileName + " is not used: " + reason;
}

std::string NumericSeries(const std::string &webSite) {
  return TrimText(webSite);
}

std::string ListSeries(const std::string &destFolder, const std::string &filePrefix) {
  return "list:" + AddTrailingSlash(destFolder) + filePrefix;
}

bool FileIsThereWithSize(const std::string &fileName, int64_t size) {
  // One stat: a run with Only new asks this for every item it leaves out.
  struct stat info {};
  // A folder, a file of another length or a name that stat cannot reach gives false.
  return stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         static_cast<int64_t>(info.st_size) == size;
}

RunArchive::RunArchive(RunWindow &window, const MoreOptions &options, std::string series,
                       bool testMode, Clock clock)
    : window_(window), options_(options), series_(std::move(series)), clock_(std::move(clock)) {
  // Run Test opens nothing, not even the placeholder sample, so UsesDigests is false.
  if (testMode) return;
  if (!options_.placeholderFile.empty()) {
    // An unreadable sample gives an empty digest, which IsPlaceholder never matches.
    sample_ = Sha256OfFile(options_.placeholderFile);
    if (sample_.empty()) {
      window_.AppendLog("Warning: the placeholder " + options_.placeholderFile +
                        " cannot be read");
    }
  }
  if (!options_.archive) return;
  fileName_ = options_.archiveFile.empty() ? DefaultArchiveFile() : options_.archiveFile;
  try {
    archive_ = std::make_unique<SeriesArchive>(fileName_);
    if (!sample_.empty()) archive_->AddPlaceholder(series_, sample_);
  } catch (const std::exception &error) {
    // An archive that cannot be opened leaves archive_ empty, so active() is false and the run
    // goes on without it.
    Fail(error);
  }
}

RunArchive::~RunArchive() {
  try {
    Finish();
  } catch (...) {
    // The window is going away; the warning has nowhere to go.
  }
}

void RunArchive::Fail(const std::exception &error) {
  // After the reset every method returns before touching the database, so no later call adds a
  // second warning.
  archive_.reset();
  window_.AppendLog(ArchiveWarningText(fileName_, error.what()));
}

std::optional<ArchiveRecord> RunArchive::Find(const std::string &address) {
  if (!archive_) return std::nullopt;
  try {
    return archive_->Find(series_, address);
  } catch (const std::exception &error) {
    Fail(error);
  }
  return std::nullopt;
}

const ArchiveBrief *RunArchive::Brief(const std::string &address) {
  if (!archive_) return nullptr;
  if (!briefs_) {
    try {
      // A failed read leaves briefs_ unset and the archive gone.
      briefs_ = archive_->Briefs(series_);
    } catch (const std::exception &error) {
      Fail(error);
      return nullptr;
    }
  }
  const auto found = briefs_->find(address);
  return found == briefs_->end() ? nullptr : &found->second;
}

void RunArchive::Record(ArchiveRecord record) {
  if (!archive_) return;
  record.series = series_;
  record.time = clock_();
  try {
    archive_->Record(record);
  } catch (const std::exception &error) {
    Fail(error);
    return;
  }
  // The cache changes only after a successful write, and only once it has been loaded; an unloaded
  // cache picks up the new record at its first query.
  if (briefs_) (*briefs_)[record.address] = {record.outcome, record.size, record.fileName};
}

std::string RunArchive::PlaceholderReason(int64_t size, const std::string &sha256) {
  // The size test comes first and needs no digest: with a smallest size of 1024, a 300-byte body
  // gives "Placeholder: 300 bytes, below the smallest file of 1024".
  if (options_.minFileSize > 0 && size < options_.minFileSize) {
    return "Placeholder: " + std::to_string(size) + " bytes, below the smallest file of " +
           std::to_string(options_.minFileSize);
  }
  if (IsPlaceholder(sha256)) return "Placeholder: the bytes of a placeholder of the series";
  return {};
}

bool RunArchive::IsPlaceholder(const std::string &sha256) {
  if (sha256.empty()) return false;
  // The sample is checked before the archive, so it also works without one.
  if (sha256 == sample_) return true;
  if (!archive_) return false;
  try {
    if (!placeholders_) placeholders_ = archive_->Placeholders(series_);
  } catch (const std::exception &error) {
    Fail(error);
    return false;
  }
  return placeholders_->contains(sha256);
}

std::optional<PartialRecord> RunArchive::FindPartial(const std::string &partialFile) {
  if (!archive_) return std::nullopt;
  try {
    if (!partialFiles_) partialFiles_ = archive_->PartialFiles();
    // A name missing from the cached set costs no query for its record.
    if (!partialFiles_->contains(partialFile)) return std::nullopt;
    return archive_->FindPartial(partialFile);
  } catch (const std::exception &error) {
    Fail(error);
  }
  return std::nullopt;
}

void RunArchive::RecordPartial(PartialRecord record) {
  if (!archive_) return;
  record.series = series_;
  record.time = clock_();
  try {
    archive_->RecordPartial(record);
  } catch (const std::exception &error) {
    Fail(error);
    return;
  }
  if (partialFiles_) partialFiles_->insert(record.partialFile);
}

void RunArchive::ForgetPartial(const std::string &partialFile) {
  if (!archive_) return;
  try {
    archive_->ForgetPartial(partialFile);
  } catch (const std::exception &error) {
    Fail(error);
    return;
  }
  if (partialFiles_) partialFiles_->erase(partialFile);
}

void RunArchive::Finish() {
  if (!archive_) return;
  try {
    archive_->Flush();
  } catch (const std::exception &error) {
    Fail(error);
  }
}

} // namespace kestrawl
