/*
 * Reads a file through a QIODevice that refuses every read once both the clock time and this
 * thread's processor time since OpenToRead have reached the allowance, and marks that refusal in
 * timeRanOut_. When a portion size is set, reads are served from a read-ahead buffer of up to 64
 * KiB, at most one portion at a time. A seek empties that buffer, so the next read starts at the
 * new position.
 */
#include "lumaren/timed_file.hpp"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace kestrawl {
namespace {

constexpr qsizetype kAheadBytes = 64 * 1024;

// The processor time of the calling thread, where the system keeps it; else the clock's time.
std::chrono::nanoseconds ThreadProcessorTime() {
#ifdef CLOCK_THREAD_CPUTIME_ID
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0) {
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  }
#endif
  return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace

TimedFile::TimedFile(const QString &fileName, std::chrono::milliseconds allowed)
    : file_(fileName), allowed_(allowed) {}

bool TimedFile::OpenToRead() {
  clock_.start();
  processorAtOpen_ = ThreadProcessorTime();
  // The inner file is opened unbuffered, and reads go through this device's own buffer; the result
  // is true only when both opens succeed.
  return file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && open(QIODevice::ReadOnly);
}

bool TimedFile::seek(qint64 pos) {
  // The read-ahead bytes belong to the old position, so they are dropped along with QIODevice's
  // own buffer before the inner file moves.
  if (!QIODevice::seek(pos)) return false;
  ahead_.clear();
  aheadAt_ = 0;
  return file_.seek(pos);
}

bool TimedFile::TimeIsUp() const {
  return clock_.elapsed() >= allowed_.count() &&
         ThreadProcessorTime() - processorAtOpen_ >= allowed_;
}

qint64 TimedFile::readData(char *data, qint64 maxSize) {
  if (TimeIsUp()) {
    timeRanOut_ = true;
    return -1;
  }
  // Without portions, an emptied buffer sends reads straight to the file. With portions, it is
  // refilled, and a short or failed read shrinks it to what came (0 for -1) before end or error is
  // passed on.
  if (aheadAt_ == ahead_.size()) {
    if (portion_ <= 0) return file_.read(data, maxSize);
    ahead_.resize(kAheadBytes);
    const qint64 got = file_.read(ahead_.data(), kAheadBytes);
    ahead_.resize(std::max<qint64>(got, 0));
    aheadAt_ = 0;
    if (got <= 0) return got;
  }
  // For example, with a portion of 16, maxSize 4096 and 100 buffered bytes left, the read gives 16
  // bytes.
  qint64 count = std::min<qint64>(maxSize, ahead_.size() - aheadAt_);
  if (portion_ > 0) count = std::min(count, portion_);
  std::memcpy(data, ahead_.constData() + aheadAt_, static_cast<size_t>(count));
  aheadAt_ += count;
  return count;
}

qint64 TimedFile::writeData(const char *, qint64) {
  return -1;
}

} // namespace kestrawl
