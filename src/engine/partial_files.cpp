/*
 * Names a transfer's partial file, measures it, turns an archive record plus the bytes already
 * held into resume settings on a request, and sweeps a folder for stale hidden temporary files.
 * The sweep and its name filter work together: only names that IsTemporaryName accepts are ever
 * opened or removed.
 */
#include "engine/partial_files.hpp"

#include "engine/resume_answer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kestrawl {
namespace {

// Accepts only the exact shape ".kestrawl-" + 16 lowercase hex digits + ".part", so the length
// must be 10 + 16 + 5 = 31; uppercase hex is refused.
bool IsTemporaryName(const char *name) {
  constexpr std::string_view prefix = ".kestrawl-";
  constexpr std::string_view suffix = ".part";
  const std::string_view text(name);
  if (text.size() != prefix.size() + 16 + suffix.size()) return false;
  if (!text.starts_with(prefix) || !text.ends_with(suffix)) return false;
  for (const char c : text.substr(prefix.size(), 16)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

} // namespace

std::string PartialFileName(const std::string &fileName) {
  return fileName + ".part";
}

int64_t PartialFileSize(const std::string &partialFile) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link of that name gives -1, not its target's size.
  if (lstat(partialFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool SetResume(TransferRequest &request, const PartialRecord &record, int64_t heldBytes) {
  const std::string validator = IfRangeValidator(record.etag, record.lastModified);
  // Every check runs before any field is written, so a false return leaves the request untouched.
  // With a total of 1000, a held size of 1000 is accepted and 1001 is refused.
  if (record.total <= 0 || validator.empty() || heldBytes <= 0 || heldBytes > record.total) {
    return false;
  }
  request.resumeFrom = heldBytes;
  request.resumeTotal = record.total;
  request.ifRange = validator;
  return true;
}

int RemoveStaleTemporaryFiles(const std::string &folder, int64_t nowUnixSeconds) {
  const std::string path = folder.empty() ? "." : folder;
  // The folder stays open so that openat and unlinkat resolve each name against this same folder.
  const int dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR *dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return 0;
  }
  int removed = 0;
  while (const dirent *entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name)) continue;
    // O_NOFOLLOW makes a link fail to open, so it is skipped; O_NONBLOCK keeps a pipe of that name
    // from blocking the open.
    const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    // A writer under way holds its file locked; one that waits to be put in place is recent.
    const bool stale = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                       nowUnixSeconds - info.st_mtime >= kStaleTemporarySeconds &&
                       flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale && unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    close(fd);
  }
  closedir(dir);
  return removed;
}

} // namespace kestrawl
