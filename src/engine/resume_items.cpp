/*
 * Tracks the partial files of a run. Prepare decides for each request whether a partial file is
 * kept and continued. Begun, Ended and Kept keep known_ and the archive's records current, and
 * Done forgets both. recorded_ mirrors which names the archive holds, so only those are ever
 * forgotten there.
 */
#include "engine/resume_items.hpp"

#include "engine/partial_files.hpp"

namespace kestrawl {
namespace {

std::string FolderOf(const std::string &fileName) {
  const size_t slash = fileName.rfind('/');
  // The folder keeps its trailing slash: "a/b/c.jpg" gives "a/b/", and a bare name gives an empty
  // folder.
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

} // namespace

RunPartials::RunPartials(RunArchive *archive, bool enabled)
    : archive_(archive != nullptr && archive->active() ? archive : nullptr), enabled_(enabled) {}

void RunPartials::Prepare(TransferRequest &request, int64_t nowUnixSeconds) {
  if (!enabled_) return;
  const std::string folder = FolderOf(request.fileName);
  // insert reports a folder as new only at its first item, so each folder is cleaned once.
  if (cleanedFolders_.insert(folder).second) RemoveStaleTemporaryFiles(folder, nowUnixSeconds);
  const std::string partial = PartialFileName(request.fileName);
  const int64_t held = PartialFileSize(partial);
  std::optional<PartialRecord> claim;
  if (const auto found = known_.find(partial); found != known_.end()) {
    claim = found->second;
  } else if (archive_ != nullptr && (claim = archive_->FindPartial(partial))) {
    recorded_.insert(partial);
  }
  // A partial file of 0 or more bytes with no claim belongs to someone else, and the request is
  // left as it was.
  if (held >= 0 && !claim) return;
  request.keepPartial = true;
  if (claim) SetResume(request, *claim, held);
}

void RunPartials::Begun(const std::string &address, const std::string &fileName,
                        const PartialBegun &begun) {
  PartialRecord record;
  record.partialFile = PartialFileName(fileName);
  record.fileName = fileName;
  record.address = address;
  record.size = begun.resumedAt;
  record.total = begun.total;
  record.etag = begun.etag;
  record.lastModified = begun.lastModified;
  known_[record.partialFile] = record;
  // Unknown or large totals are recorded as they begin; a file of up to kRecordPartialFromBytes is
  // written only when a record of it already exists, which keeps that record current.
  if (begun.total < 0 || begun.total > kRecordPartialFromBytes ||
      recorded_.contains(record.partialFile)) {
    Record(record);
  }
}

void RunPartials::Ended(const std::string &fileName, const TransferOutcome &outcome) {
  const std::string partial = PartialFileName(fileName);
  const auto found = known_.find(partial);
  if (outcome.partialBytes <= 0) {
    Done(fileName);
  } else if (found != known_.end()) {
    // Unlike Begun, this records the bytes whatever the total.
    found->second.size = outcome.partialBytes;
    Record(found->second);
  }
}

void RunPartials::Kept(const std::string &fileName) {
  const std::string partial = PartialFileName(fileName);
  const auto found = known_.find(partial);
  if (found == known_.end()) return;
  const int64_t held = PartialFileSize(partial);
  if (held <= 0) {
    Done(fileName);
    return;
  }
  found->second.size = held;
  Record(found->second);
}

void RunPartials::Done(const std::string &fileName) {
  const std::string partial = PartialFileName(fileName);
  known_.erase(partial);
  // Only names the archive holds are forgotten there, so a partial file known only to this run
  // costs no database call.
  if (recorded_.erase(partial) > 0 && archive_ != nullptr) archive_->ForgetPartial(partial);
}

void RunPartials::Record(const PartialRecord &record) {
  if (archive_ == nullptr) return;
  archive_->RecordPartial(record);
  recorded_.insert(record.partialFile);
}

} // namespace kestrawl
