// The system clipboard as open/close/empty/set/get calls on numbered formats, with global
// memory blocks as handles and a last error code, over Qt's clipboard.
//
// Only the text format is carried: a CF_TEXT block holds UTF-8 bytes ended by a zero byte,
// and stands for the clipboard's plain text. Content in other formats (an image, say) is
// "no text" here and is only ever removed by EmptyClipboard.
//
// The clipboard can be open to one holder at a time: this program between OpenClipboard and
// CloseClipboard, or another program (in tests, a ClipboardHolder). While it is held,
// OpenClipboard fails at once. Everything here runs on the user-interface thread and needs
// a QGuiApplication; without one there is no clipboard and OpenClipboard fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrawl {

using ClipboardFormat = uint32_t;
inline constexpr ClipboardFormat CF_TEXT = 1;

// A global memory block: a byte buffer known by its handle. None is no block.
enum class GlobalHandle : uint32_t { None = 0 };

// Flags of GlobalAlloc. Blocks always start zero-filled and never move while locked, so the
// flags only have to be known ones.
inline constexpr uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr uint32_t GMEM_ZEROINIT = 0x0040;
inline constexpr uint32_t GMEM_DDESHARE = 0x2000;

// The largest block: sizes in this program are signed 32-bit counts.
inline constexpr std::size_t MaxGlobalBlockSize = INT32_MAX;

// The error code of the last call that failed (an errno value; 0 when none has failed), and
// the system's text for a code. A call that succeeds leaves the code alone.
int32_t GetLastError();
void SetLastError(int32_t code);
std::string SysErrorMessage(int32_t code);

// Opens the clipboard for this program; false (EACCES) while it is held open, by this
// program or another.
bool OpenClipboard();
// Closes the clipboard this program opened and releases the blocks the clipboard owns;
// false (EPERM) when this program does not have it open.
bool CloseClipboard();
// Removes all content, in every format; false (EPERM) when not open.
bool EmptyClipboard();

// Hands a block to the open clipboard as its content in that format, replacing only that
// format. On success the clipboard owns the block (until it is closed or emptied) and the
// block's handle comes back; on failure None comes back and the block stays the caller's.
// A CF_TEXT block gives the text of its bytes up to the first zero byte.
GlobalHandle SetClipboardData(ClipboardFormat format, GlobalHandle block);
// A block, owned by the clipboard, holding the open clipboard's content in that format
// (CF_TEXT: the text's UTF-8 bytes and a zero byte); None when there is none or the
// clipboard is not open.
GlobalHandle GetClipboardData(ClipboardFormat format);
// Whether the clipboard has content in that format; it need not be open.
bool IsClipboardFormatAvailable(ClipboardFormat format);

// A zero-filled block of the given size; None when no memory can be had (ENOMEM) or the
// flags are unknown (EINVAL). A size of 0 gives an empty block.
GlobalHandle GlobalAlloc(uint32_t flags, std::size_t bytes);
// The block's bytes, valid until the matching GlobalUnlock; nullptr for an empty or unknown
// block.
void *GlobalLock(GlobalHandle block);
// False when the block is unknown or not locked.
bool GlobalUnlock(GlobalHandle block);
// The block's size; 0 for an unknown block.
std::size_t GlobalSize(GlobalHandle block);
// Releases a block of the caller's; false for an unknown block or one the clipboard owns.
bool GlobalFree(GlobalHandle block);

// How many blocks exist, the clipboard's included: 0 whenever the clipboard is closed and
// every caller has released its blocks.
int32_t GlobalBlockCount();
// How many GlobalLock calls have had no matching GlobalUnlock, since the start; a block
// released while locked still counts, so a forgotten unlock shows even after the release.
int64_t UnmatchedGlobalLocks();

// Whether this program has the clipboard open.
bool IsClipboardOpen();
// How many times OpenClipboard has been called, successfully or not, since the start.
int64_t OpenClipboardCalls();

// Holds the clipboard open as another program of the desktop would, for as long as it
// lives. Throws std::logic_error when the clipboard is already held.
class ClipboardHolder {
public:
  ClipboardHolder();
  ~ClipboardHolder();
  ClipboardHolder(const ClipboardHolder &) = delete;
  ClipboardHolder &operator=(const ClipboardHolder &) = delete;
};

// While one lives, the chosen global-memory call fails as it does when memory runs out
// (ENOMEM), so that the error paths of its callers can be exercised. Instances nest.
class GlobalMemoryFailure {
public:
  enum Call { Alloc, Lock };
  explicit GlobalMemoryFailure(Call call);
  ~GlobalMemoryFailure();
  GlobalMemoryFailure(const GlobalMemoryFailure &) = delete;
  GlobalMemoryFailure &operator=(const GlobalMemoryFailure &) = delete;

private:
  Call call_;
  bool previous_;
};

} // namespace kestrawl
