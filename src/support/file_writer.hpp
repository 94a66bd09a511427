// Writes a downloaded file so that it appears under its name only once it is complete: the
// data goes to a temporary file in the destination folder, which replaces the destination
// in one step at the end. A failure at any point leaves an existing file of that name as it
// was and no partial or temporary file behind. A symbolic link under the name is replaced by
// the file, never written through.
#pragma once

#include "support/sha256.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kestrawl {

// The room a download always leaves on the disk it writes to: the smaller of `bytes` and
// `percent` of the volume. A write that would leave less fails, so that an endless body can
// never fill the disk.
struct DiskReserve {
  int64_t bytes = int64_t{1} << 30;
  int32_t percent = 5;
};

// A body hashed while it is written is hashed on a thread of the writer's own once it is this
// long, which reads the bytes back from the file while the writer's caller goes on receiving:
// the digest of a large file then costs its transfer no time while a processor is free.
inline constexpr int64_t kHashOnThreadFrom = 4 * 1024 * 1024;

// Use: Open, Write as often as needed, optionally Finish, Commit. Destroying the writer (or
// Discard) before a successful Commit removes the temporary file. Every step answers true, or false
// with the failure's message in errorText; after a failure the writer is discarded and every
// further step fails. The messages name the destination file, never the temporary one:
//   'Cannot create file "<name>". <reason>'  (the file cannot be created or put in place)
//   'Cannot write file "<name>". <reason>'   (a write or the closing fails, e.g. disk full)
//   'Cannot write file "<name>". The disk would keep less than <size> free'  (the reserve)
class AtomicFileWriter {
public:
  explicit AtomicFileWriter(std::string fileName);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter &) = delete;
  AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

  // Fails when the folder is missing or not writable, when the destination is a folder, when
  // an existing destination file may not be written (it is read-only), or when the name holds
  // a NUL byte.
  bool Open(std::string &errorText);
  // The room every later Write leaves on the disk; none until this is called.
  void KeepRoom(const DiskReserve &reserve);
  bool Write(const char *data, size_t size, std::string &errorText);
  // Fails as a write would when the file system has less room than size bytes left for the
  // file: a body that cannot fit is refused before any of it is written.
  bool CheckRoom(int64_t size, std::string &errorText);
  // Closes the temporary file, which stays until Commit or Discard: a complete file that
  // waits to be put in place holds no open file.
  bool Finish(std::string &errorText);
  // Closes the temporary file (unless Finish did) and renames it over the destination.
  bool Commit(std::string &errorText);
  void Discard();
  // The destination becomes another file of the same folder, before Commit: what was written
  // so far stays and goes in place under the new name.
  void SetFileName(std::string fileName);

  // Before Open: the data goes to the named partial file (beside the destination) instead of
  // a hidden temporary one, continuing after its first keepBytes bytes, which are hashed first
  // (0: the partial file starts empty). Open then fails as it would for the destination, and
  // also when the partial file is shorter than keepBytes, is not a plain file (a symbolic link
  // is never followed), or is held by another writer (of this or another process). While
  // open, the partial file is locked (flock) against other writers. The bytes kept are hashed
  // by a thread of the writer's own (see kHashOnThreadFrom), so that opening a large partial
  // file does not hold up its caller.
  void UsePartialFile(std::string partialName, int64_t keepBytes);
  bool WritesPartialFile() const { return partial_; }
  // Before Open: the body is written without being hashed (ContentSha256 is then empty), for
  // a caller that has no use for its digest.
  void SkipHashing() { hashing_ = false; }
  // The partial file (or the temporary one) starts again empty, as after Open with keepBytes 0.
  bool StartAgain(std::string &errorText);
  // Closes the partial file and leaves it where it is, with what was written so far; the
  // writer then has nothing more to do. Without a partial file, the same as Discard.
  void Keep();

  const std::string &fileName() const { return fileName_; }
  // What has been written so far: its length and its SHA-256, hashed as it was written
  // (empty after SkipHashing).
  int64_t BytesWritten() const { return written_; }
  std::string ContentSha256() const {
    if (!hashing_) return {};
    WaitForHasher(false);
    return hash_.HexDigest();
  }
  // True once a write failed for the reserve of KeepRoom.
  bool RoomRefused() const { return roomRefused_; }

private:
  bool Fail(const char *what, int error, std::string &errorText);
  bool FailWith(const char *what, const std::string &reason, std::string &errorText);
  // False when writing size more bytes would leave less than the reserve.
  bool RoomFor(size_t size, std::string &errorText);

  bool OpenPartial(std::string &errorText);
  // The hashing thread: it hashes the file from byte `from` on, reading back what is written
  // as it comes, until WaitForHasher: then it hashes what is left and ends, or with stop ends
  // at once.
  void StartHasher(int64_t from);
  void HashBehind(int64_t from);
  void WaitForHasher(bool stop) const;

  std::string fileName_;
  std::string tempName_;
  bool partial_ = false;
  int64_t keepBytes_ = 0;
  int fd_ = -1;
  bool finished_ = false;
  bool failed_ = false;
  int64_t written_ = 0;
  bool hashing_ = true;
  Sha256 hash_;
  mutable std::mutex hashMutex_;
  mutable std::condition_variable moreToHash_;
  mutable std::thread hasher_;
  // Guarded by hashMutex_, as written_ while a hashing thread runs.
  bool hasherActive_ = false;
  bool hasherWaiting_ = false;
  int64_t hasherAt_ = 0; // what the waiting thread has hashed
  mutable bool hasherStop_ = false;
  mutable bool hasherClosing_ = false;
  bool hashFailed_ = false;
  bool keepRoom_ = false;
  bool roomRefused_ = false;
  DiskReserve reserve_;
  // What may still be written before the disk's room is looked at again.
  int64_t budget_ = 0;
};

// Writes the whole content as the file of that name in one go, as above.
bool WriteFileAtomically(const std::string &fileName, std::string_view content,
                         std::string &errorText);

} // namespace kestrawl
