#include "support/file_writer.hpp"

#include "support/byte_size.hpp"

#include <algorithm>
#include <vector>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace kestrawl {
namespace {

// What the hashing thread reads back from the file at a time.
constexpr int64_t kHashBatchBytes = 1 << 20;

std::string SystemMessage(int error) {
  return std::generic_category().message(error);
}

// A name no other writer (of this or another process) is using right now.
std::string TempNameCandidate(const std::string &folder) {
  static std::atomic<unsigned> counter{0};
  static const auto process = static_cast<unsigned long long>(getpid());
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const unsigned long long mix =
      static_cast<unsigned long long>(now) * 0x9E3779B97F4A7C15ull ^ (process << 20) ^ counter++;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", mix);
  return folder + ".kestrawl-" + suffix + ".part";
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string fileName) : fileName_(std::move(fileName)) {}

AtomicFileWriter::~AtomicFileWriter() {
  Discard();
}

bool AtomicFileWriter::Fail(const char *what, int error, std::string &errorText) {
  return FailWith(what, SystemMessage(error), errorText);
}

bool AtomicFileWriter::FailWith(const char *what, const std::string &reason,
                                std::string &errorText) {
  Discard();
  failed_ = true;
  errorText = std::string("Cannot ") + what + " file \"" + fileName_ + "\". " + reason;
  return false;
}

void AtomicFileWriter::KeepRoom(const DiskReserve &reserve) {
  keepRoom_ = true;
  reserve_ = reserve;
  budget_ = 0;
}

// The room is looked at when what was left of it at the last look is used up, and at least
// every kRoomLookBytes, since other programs write to the disk too: once for most files.
bool AtomicFileWriter::RoomFor(size_t size, std::string &errorText) {
  constexpr int64_t kRoomLookBytes = 16 * 1024 * 1024;
  const auto wanted = static_cast<int64_t>(size);
  if (!keepRoom_ || wanted <= budget_) {
    budget_ -= wanted;
    return true;
  }
  struct statvfs room {};
  if (fstatvfs(fd_, &room) != 0) return true; // nothing known: the writes will tell
  const long double volume = static_cast<long double>(room.f_blocks) * room.f_frsize;
  const long double available = static_cast<long double>(room.f_bavail) * room.f_frsize;
  const long double keep =
      std::min<long double>(static_cast<long double>(reserve_.bytes),
                            volume * std::clamp(reserve_.percent, 0, 100) / 100);
  if (available - wanted < keep) {
    roomRefused_ = true;
    return FailWith("write",
                    "The disk would keep less than " + FormatByteSize(static_cast<int64_t>(keep)) +
                        " free",
                    errorText);
  }
  budget_ = static_cast<int64_t>(std::min<long double>(available - keep, kRoomLookBytes)) - wanted;
  return true;
}

bool AtomicFileWriter::Open(std::string &errorText) {
  if (failed_ || fd_ >= 0 || finished_) return Fail("create", EBADF, errorText);
  if (fileName_.empty()) return Fail("create", ENOENT, errorText);
  // The system reads a name only up to a NUL byte, and would write another file than this one.
  if (fileName_.find('\0') != std::string::npos) return Fail("create", EINVAL, errorText);
  // The name itself is replaced, never what it may point to: a symbolic link planted under a
  // file's name (in a shared or synced folder) would carry the download anywhere.
  struct stat existing {};
  const bool exists = lstat(fileName_.c_str(), &existing) == 0;
  const bool regular = exists && S_ISREG(existing.st_mode);
  if (exists && S_ISDIR(existing.st_mode)) return Fail("create", EISDIR, errorText);
  // Replacing goes round the file's own permissions; a file that could not be opened for
  // writing must not be replaced either.
  if (regular && access(fileName_.c_str(), W_OK) != 0) return Fail("create", errno, errorText);

  if (partial_) {
    if (!OpenPartial(errorText)) return false;
    if (regular) fchmod(fd_, existing.st_mode & 0777);
    return true;
  }

  const size_t slash = fileName_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : fileName_.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName_ = TempNameCandidate(folder);
    // Read as well as written: a hashing thread may read the body back (kHashOnThreadFrom).
    fd_ = open(tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    tempName_.clear();
    return Fail("create", error, errorText);
  }
  // Held while it is written: a run's clean-up of stale temporary files leaves it alone.
  flock(fd_, LOCK_EX | LOCK_NB);
  // A replaced file keeps its permission bits, but never set-user-ID, set-group-ID or sticky,
  // which a downloaded file must not get; a new one has 0666 less the umask.
  if (regular) fchmod(fd_, existing.st_mode & 0777);
  return true;
}

void AtomicFileWriter::UsePartialFile(std::string partialName, int64_t keepBytes) {
  partial_ = true;
  tempName_ = std::move(partialName);
  keepBytes_ = std::max<int64_t>(keepBytes, 0);
}

// Opens the partial file without following a link, takes its lock, and hashes what it keeps
// of it; what lies beyond is cut off.
bool AtomicFileWriter::OpenPartial(std::string &errorText) {
  const std::string name = tempName_;
  // Until it is open and locked, the partial file is not this writer's to remove.
  tempName_.clear();
  fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) return Fail("create", errno, errorText);
  struct stat info {};
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return Fail("create", EINVAL, errorText);
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return Fail("create", EBUSY, errorText);
  if (info.st_size < keepBytes_) return Fail("create", ENODATA, errorText);
  tempName_ = name;
  // Cut only when there is something to cut: some file systems (ext4) write a file that was
  // truncated to nothing out to the disk as it is closed, which for a new file would cost
  // every small download a write to the disk.
  if (info.st_size > keepBytes_ && ftruncate(fd_, keepBytes_) != 0) {
    return Fail("write", errno, errorText);
  }
  if (keepBytes_ > 0 && lseek(fd_, keepBytes_, SEEK_SET) < 0) return Fail("write", errno, errorText);
  written_ = keepBytes_;
  if (hashing_ && keepBytes_ > 0) StartHasher(0);
  return true;
}

void AtomicFileWriter::StartHasher(int64_t from) {
  hasherActive_ = true;
  hasher_ = std::thread([this, from] { HashBehind(from); });
}

// The thread waits for a whole batch of new bytes, so that a body written in small pieces does
// not wake it for every piece.
void AtomicFileWriter::HashBehind(int64_t from) {
  std::vector<char> buffer(kHashBatchBytes);
  int64_t hashed = from;
  while (true) {
    int64_t target = 0;
    {
      std::unique_lock lock(hashMutex_);
      hasherAt_ = hashed;
      hasherWaiting_ = true;
      moreToHash_.wait(lock, [&] {
        return hasherStop_ || hasherClosing_ || written_ - hashed >= kHashBatchBytes;
      });
      hasherWaiting_ = false;
      if (hasherStop_ || hashed >= written_) {
        hasherActive_ = false;
        return;
      }
      target = written_;
    }
    while (hashed < target) {
      // A stop is looked at before every batch, not only between targets: the kept part of a
      // large partial file is one target, and its caller (the window's thread) waits.
      {
        std::lock_guard lock(hashMutex_);
        if (hasherStop_) {
          hasherActive_ = false;
          return;
        }
      }
      const size_t want = static_cast<size_t>(
          std::min<int64_t>(static_cast<int64_t>(buffer.size()), target - hashed));
      const ssize_t got = pread(fd_, buffer.data(), want, hashed);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        std::lock_guard lock(hashMutex_);
        hashFailed_ = true;
        hasherActive_ = false;
        return;
      }
      hash_.Update(buffer.data(), static_cast<size_t>(got));
      hashed += got;
    }
  }
}

void AtomicFileWriter::WaitForHasher(bool stop) const {
  if (!hasher_.joinable()) return;
  {
    std::lock_guard lock(hashMutex_);
    hasherStop_ = stop;
    hasherClosing_ = true;
  }
  moreToHash_.notify_one();
  hasher_.join();
  std::lock_guard lock(hashMutex_);
  hasherStop_ = false;
  hasherClosing_ = false;
}

bool AtomicFileWriter::StartAgain(std::string &errorText) {
  if (failed_ || fd_ < 0) return Fail("write", EBADF, errorText);
  WaitForHasher(true);
  if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) < 0) return Fail("write", errno, errorText);
  hash_.Reset();
  written_ = 0;
  return true;
}

void AtomicFileWriter::Keep() {
  if (!partial_ || failed_) {
    Discard();
    return;
  }
  WaitForHasher(true);
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  finished_ = false;
  tempName_.clear();
}

bool AtomicFileWriter::Write(const char *data, size_t size, std::string &errorText) {
  if (failed_ || fd_ < 0) return Fail("write", EBADF, errorText);
  if (!RoomFor(size, errorText)) return false;
  for (size_t done = 0; done < size;) {
    const ssize_t written = write(fd_, data + done, size - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Fail("write", errno, errorText);
    }
    if (written == 0) return Fail("write", ENOSPC, errorText);
    done += static_cast<size_t>(written);
  }
  // While a hashing thread follows the file, it reads these bytes back from the file;
  // otherwise they are hashed here, until the body is long enough to be worth a thread.
  if (!hashing_) {
    written_ += static_cast<int64_t>(size);
    return true;
  }
  std::lock_guard lock(hashMutex_);
  written_ += static_cast<int64_t>(size);
  if (hasherActive_) {
    if (hasherWaiting_ && written_ - hasherAt_ >= kHashBatchBytes) moreToHash_.notify_one();
    return true;
  }
  if (!hasher_.joinable() && written_ >= kHashOnThreadFrom) {
    StartHasher(written_ - static_cast<int64_t>(size));
    return true;
  }
  hash_.Update(data, size);
  return true;
}

bool AtomicFileWriter::CheckRoom(int64_t size, std::string &errorText) {
  if (failed_ || fd_ < 0) return Fail("write", EBADF, errorText);
  struct statvfs room {};
  if (fstatvfs(fd_, &room) != 0) return true; // nothing known: the writes will tell
  const auto available = static_cast<unsigned long long>(room.f_bavail) * room.f_frsize;
  if (size > 0 && static_cast<unsigned long long>(size) > available) {
    return Fail("write", ENOSPC, errorText);
  }
  return true;
}

bool AtomicFileWriter::Finish(std::string &errorText) {
  if (failed_ || fd_ < 0) return Fail("write", EBADF, errorText);
  WaitForHasher(false);
  if (hashFailed_) return Fail("write", EIO, errorText);
  // The close reports a delayed write failure (a full disk on some file systems).
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return Fail("write", errno, errorText);
  finished_ = true;
  return true;
}

bool AtomicFileWriter::Commit(std::string &errorText) {
  if (!finished_ && !Finish(errorText)) return false;
  finished_ = false;
  if (rename(tempName_.c_str(), fileName_.c_str()) != 0) return Fail("create", errno, errorText);
  tempName_.clear();
  return true;
}

void AtomicFileWriter::SetFileName(std::string fileName) {
  fileName_ = std::move(fileName);
}

void AtomicFileWriter::Discard() {
  WaitForHasher(true);
  finished_ = false;
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!tempName_.empty()) {
    unlink(tempName_.c_str());
    tempName_.clear();
  }
}

bool WriteFileAtomically(const std::string &fileName, std::string_view content,
                         std::string &errorText) {
  AtomicFileWriter writer(fileName);
  return writer.Open(errorText) && writer.Write(content.data(), content.size(), errorText) &&
         writer.Commit(errorText);
}

} // namespace kestrawl
