#include "support/desktop/api_clipboard.hpp"

#include <cerrno>
#include <cstring>
#include <sstream>

namespace kestrawl {
namespace {

constexpr const char *SCouldNotOpenClipboard = "could not open the clipboard.";
constexpr const char *SCouldNotAllocateMemory = "could not allocate memory for clipboard data.";
constexpr const char *SCouldNotLockMemory = "could not lock global memory handle.";
constexpr const char *SCouldNotSetData = "could not copy data block to clipboard.";

// A missing stream or missing data is a fault in the calling code, not a condition of the
// clipboard: it is reported as a failed assertion of this unit in every build, as an
// exception, so that the window's error report shows it and the program goes on.
void Assert(bool condition, const char *what) {
  if (!condition)
    throw std::logic_error(std::string("Assertion failed: ") + what + " (APIClipboard)");
}

std::string ClipboardErrorText(const std::string &routineMessage) {
  const int32_t code = GetLastError();
  return "APIClipboard: " + routineMessage + "\r\nSystem error code: " + std::to_string(code) +
         "\r\nSystem error message: " + SysErrorMessage(code);
}

// Closes the clipboard this routine opened, however the routine ends.
class OpenedClipboard {
public:
  OpenedClipboard() {
    if (!OpenClipboard()) throw EclipboardError(SCouldNotOpenClipboard);
  }
  ~OpenedClipboard() { CloseClipboard(); }
  OpenedClipboard(const OpenedClipboard &) = delete;
  OpenedClipboard &operator=(const OpenedClipboard &) = delete;
};

class LockedBlock {
public:
  explicit LockedBlock(GlobalHandle block) : block_(block), bytes_(GlobalLock(block)) {
    if (bytes_ == nullptr) throw EclipboardError(SCouldNotLockMemory);
  }
  ~LockedBlock() { GlobalUnlock(block_); }
  LockedBlock(const LockedBlock &) = delete;
  LockedBlock &operator=(const LockedBlock &) = delete;

  void *Bytes() const { return bytes_; }

private:
  GlobalHandle block_;
  void *bytes_;
};

// Releases a block unless it has been handed over.
class OwnedBlock {
public:
  explicit OwnedBlock(GlobalHandle block) : block_(block) {}
  ~OwnedBlock() {
    if (block_ != GlobalHandle::None) GlobalFree(block_);
  }
  OwnedBlock(const OwnedBlock &) = delete;
  OwnedBlock &operator=(const OwnedBlock &) = delete;

  GlobalHandle Get() const { return block_; }
  void HandedOver() { block_ = GlobalHandle::None; }

private:
  GlobalHandle block_;
};

} // namespace

EclipboardError::EclipboardError(const std::string &routineMessage)
    : std::runtime_error(ClipboardErrorText(routineMessage)) {}

void WriteClipboardBlock(ClipboardFormat format, const void *data, int32_t count) {
  if (count < 0) count = 0;
  Assert(count == 0 || data != nullptr, "data for a block of bytes is missing");
  const GlobalHandle handle =
      GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<std::size_t>(count));
  if (handle == GlobalHandle::None) throw EclipboardError(SCouldNotAllocateMemory);
  OwnedBlock block(handle);
  if (count > 0) {
    LockedBlock locked(handle);
    std::memcpy(locked.Bytes(), data, static_cast<std::size_t>(count));
  }
  if (SetClipboardData(format, handle) == GlobalHandle::None)
    throw EclipboardError(SCouldNotSetData);
  block.HandedOver();
}

void WriteClipboard(ClipboardFormat format, const void *data, int32_t count, bool emptyFirst) {
  OpenedClipboard opened;
  if (emptyFirst) EmptyClipboard();
  WriteClipboardBlock(format, data, count);
}

void WriteClipboardText(const std::string &text) {
  if (text.empty()) return;
  // The block holds the text and its zero byte, and a block's size is a signed 32-bit count.
  if (text.size() >= static_cast<std::size_t>(INT32_MAX)) {
    SetLastError(ENOMEM);
    throw EclipboardError(SCouldNotAllocateMemory);
  }
  // data()[size()] is the string's own terminating zero.
  WriteClipboard(CF_TEXT, text.data(), static_cast<int32_t>(text.size()) + 1, true);
}

void ReadClipboardBlock(ClipboardFormat format, std::ostream *stream) {
  Assert(stream != nullptr, "a stream is required");
  const GlobalHandle handle = GetClipboardData(format);
  if (handle == GlobalHandle::None) return;
  const std::size_t size = GlobalSize(handle);
  if (size == 0) return;
  LockedBlock locked(handle);
  stream->write(static_cast<const char *>(locked.Bytes()), static_cast<std::streamsize>(size));
}

void ReadClipboard(ClipboardFormat format, std::ostream *stream) {
  Assert(stream != nullptr, "a stream is required");
  OpenedClipboard opened;
  ReadClipboardBlock(format, stream);
}

std::string ReadClipboardText() {
  if (!IsClipboardFormatAvailable(CF_TEXT)) return {};
  std::ostringstream stream;
  // A failed write must not pass for a shorter text.
  stream.exceptions(std::ios::badbit | std::ios::failbit);
  ReadClipboard(CF_TEXT, &stream);
  stream.seekp(0, std::ios::end);
  stream.put('\0');
  std::string bytes = std::move(stream).str();
  bytes.resize(bytes.find('\0'));
  return bytes;
}

} // namespace kestrawl
