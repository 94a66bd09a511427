/*
 * Emulates a handle-based clipboard and global-memory interface over Qt's clipboard, with all
 * bookkeeping in one function-local static state: blocks in a map keyed by rising handle numbers,
 * who holds the clipboard, lock counts and the last error code. A caller allocates a block, fills
 * it between GlobalLock and GlobalUnlock, and hands it to SetClipboardData. From then on the
 * clipboard owns the block until CloseClipboard or EmptyClipboard erases it. GetClipboardData
 * copies Qt's text into a fresh clipboard-owned block. Failed calls record an errno code through
 * Fail, and the test helpers flip flags in the same state.
 */
#include "platform/clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <map>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kestrawl {
namespace {

// locks counts the outstanding GlobalLock calls on this block; ownedByClipboard refuses GlobalFree
// and marks the block for erasure when the clipboard closes or is emptied.
struct Block {
  std::vector<unsigned char> bytes;
  int32_t locks = 0;
  bool ownedByClipboard = false;
};

// heldElsewhere is set only by ClipboardHolder, and failAlloc and failLock only by
// GlobalMemoryFailure; openCalls and unmatchedLocks are never reset.
struct ClipboardState {
  bool openByProgram = false;
  bool heldElsewhere = false;
  int64_t openCalls = 0;
  int64_t unmatchedLocks = 0;
  int32_t lastError = 0;
  bool failAlloc = false;
  bool failLock = false;
  uint32_t lastHandle = 0;
  std::map<uint32_t, Block> blocks;
};

ClipboardState &State() {
  static ClipboardState state;
  return state;
}

// Returns false, so that calls returning bool can end with return Fail(code).
bool Fail(int32_t code) {
  State().lastError = code;
  return false;
}

QClipboard *SystemClipboard() {
  // Without a QGuiApplication, whether a bare QCoreApplication or none at all, this gives nullptr
  // rather than asking for Qt's clipboard.
  if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr) return nullptr;
  return QGuiApplication::clipboard();
}

Block *Find(GlobalHandle handle) {
  auto found = State().blocks.find(static_cast<uint32_t>(handle));
  return found == State().blocks.end() ? nullptr : &found->second;
}

GlobalHandle NewBlock(std::size_t bytes) {
  ClipboardState &state = State();
  // The size is checked before any allocation; a size of 0 passes and gives an empty block, which
  // GlobalLock later refuses.
  if (state.failAlloc || bytes > MaxGlobalBlockSize) {
    Fail(ENOMEM);
    return GlobalHandle::None;
  }
  Block block;
  try {
    block.bytes.resize(bytes);
  } catch (const std::bad_alloc &) {
    Fail(ENOMEM);
    return GlobalHandle::None;
  }
  // Handles are not reused soon, so a stale handle reads as unknown rather than as
  // somebody else's block.
  do {
    // Skips 0, which is None, after wraparound, and skips any number still in use: from UINT32_MAX
    // the count wraps to 0, is skipped, and lands on 1 if that is free.
    ++state.lastHandle;
  } while (state.lastHandle == 0 || state.blocks.count(state.lastHandle) != 0);
  state.blocks.emplace(state.lastHandle, std::move(block));
  return static_cast<GlobalHandle>(state.lastHandle);
}

void ReleaseClipboardBlocks() {
  // Locked blocks are erased too; their locks stay counted in unmatchedLocks.
  std::erase_if(State().blocks, [](const auto &entry) { return entry.second.ownedByClipboard; });
}

// Puts the text on the system clipboard in place of its text, keeping whatever else it
// holds, as setting one format of the clipboard does.
void ReplaceText(QClipboard &clipboard, const QString &text) {
  // setMimeData below takes ownership of this object.
  auto *next = new QMimeData;
  if (const QMimeData *current = clipboard.mimeData()) {
    // Images and colours are kept as values; Qt cannot hand them back as bytes.
    if (current->hasImage()) next->setImageData(current->imageData());
    if (current->hasColor()) next->setColorData(current->colorData());
    const QStringList formats = current->formats();
    for (const QString &format : formats) {
      // Skips every text/plain variant (with a charset, say), since setText replaces them, and
      // skips the image and colour formats already carried as values above.
      if (format.startsWith(QLatin1String("text/plain")) ||
          format == QLatin1String("application/x-qt-image") ||
          format == QLatin1String("application/x-color"))
        continue;
      next->setData(format, current->data(format));
    }
  }
  next->setText(text);
  clipboard.setMimeData(next);
}

} // namespace

int32_t GetLastError() {
  return State().lastError;
}

void SetLastError(int32_t code) {
  State().lastError = code;
}

std::string SysErrorMessage(int32_t code) {
  return std::error_code(code, std::generic_category()).message();
}

bool OpenClipboard() {
  ClipboardState &state = State();
  // Counted before the checks, so failed attempts count too.
  ++state.openCalls;
  if (state.openByProgram || state.heldElsewhere) return Fail(EACCES);
  if (SystemClipboard() == nullptr) return Fail(ENODEV);
  state.openByProgram = true;
  return true;
}

bool CloseClipboard() {
  ClipboardState &state = State();
  if (!state.openByProgram) return Fail(EPERM);
  // Handles that GetClipboardData gave out or SetClipboardData took become unknown from here on.
  ReleaseClipboardBlocks();
  state.openByProgram = false;
  return true;
}

bool EmptyClipboard() {
  if (!State().openByProgram) return Fail(EPERM);
  ReleaseClipboardBlocks();
  if (QClipboard *clipboard = SystemClipboard()) clipboard->clear();
  return true;
}

GlobalHandle SetClipboardData(ClipboardFormat format, GlobalHandle block) {
  QClipboard *clipboard = SystemClipboard();
  Block *found = Find(block);
  if (!State().openByProgram || clipboard == nullptr) {
    Fail(EPERM);
  } else if (found == nullptr || found->ownedByClipboard || format != CF_TEXT) {
    Fail(EINVAL);
  } else {
    const auto &bytes = found->bytes;
    // The text ends at the first zero byte, or at the block's end when there is none: the bytes
    // "hi\0\0" give "hi".
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    const auto length = static_cast<qsizetype>(end - bytes.begin());
    ReplaceText(*clipboard,
                QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()), length));
    // The same handle comes back; the caller may no longer free the block.
    found->ownedByClipboard = true;
    return block;
  }
  return GlobalHandle::None;
}

GlobalHandle GetClipboardData(ClipboardFormat format) {
  QClipboard *clipboard = SystemClipboard();
  if (!State().openByProgram || clipboard == nullptr) {
    Fail(EPERM);
    return GlobalHandle::None;
  }
  const QMimeData *content = clipboard->mimeData();
  if (format != CF_TEXT || content == nullptr || !content->hasText()) {
    Fail(EINVAL);
    return GlobalHandle::None;
  }
  const QByteArray text = content->text().toUtf8();
  // One byte more for the ending zero; the block starts zero-filled, so that byte is already 0.
  // For example, "abc" gives a 4-byte block a, b, c, 0.
  const GlobalHandle handle = NewBlock(static_cast<std::size_t>(text.size()) + 1);
  if (handle == GlobalHandle::None) return handle;
  Block &block = *Find(handle);
  std::copy(text.begin(), text.end(), block.bytes.begin());
  block.ownedByClipboard = true;
  return handle;
}

bool IsClipboardFormatAvailable(ClipboardFormat format) {
  if (format != CF_TEXT) return false;
  QClipboard *clipboard = SystemClipboard();
  if (clipboard == nullptr) return false;
  const QMimeData *content = clipboard->mimeData();
  return content != nullptr && content->hasText();
}

GlobalHandle GlobalAlloc(uint32_t flags, std::size_t bytes) {
  // Any bit outside the three known flags fails; the known flags change nothing.
  if ((flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE)) != 0) {
    Fail(EINVAL);
    return GlobalHandle::None;
  }
  return NewBlock(bytes);
}

void *GlobalLock(GlobalHandle block) {
  Block *found = Find(block);
  if (found == nullptr) {
    Fail(EINVAL);
    return nullptr;
  }
  // An empty block has no memory behind it, as a discarded one has none.
  if (found->bytes.empty()) {
    Fail(ENODATA);
    return nullptr;
  }
  // Tested after the unknown and empty cases, so those still report their own codes while a
  // failure is forced.
  if (State().failLock) {
    Fail(ENOMEM);
    return nullptr;
  }
  ++found->locks;
  ++State().unmatchedLocks;
  return found->bytes.data();
}

bool GlobalUnlock(GlobalHandle block) {
  Block *found = Find(block);
  if (found == nullptr) return Fail(EINVAL);
  // An unlock with no lock fails, so neither count ever drops below its matched locks.
  if (found->locks == 0) return Fail(EPERM);
  --found->locks;
  --State().unmatchedLocks;
  return true;
}

std::size_t GlobalSize(GlobalHandle block) {
  const Block *found = Find(block);
  if (found == nullptr) {
    Fail(EINVAL);
    return 0;
  }
  return found->bytes.size();
}

bool GlobalFree(GlobalHandle block) {
  const Block *found = Find(block);
  if (found == nullptr) return Fail(EINVAL);
  // A block the clipboard owns goes only at close or empty.
  if (found->ownedByClipboard) return Fail(EPERM);
  State().blocks.erase(static_cast<uint32_t>(block));
  return true;
}

int32_t GlobalBlockCount() {
  return static_cast<int32_t>(State().blocks.size());
}

int64_t UnmatchedGlobalLocks() {
  return State().unmatchedLocks;
}

bool IsClipboardOpen() {
  return State().openByProgram;
}

int64_t OpenClipboardCalls() {
  return State().openCalls;
}

ClipboardHolder::ClipboardHolder() {
  ClipboardState &state = State();
  // Throws rather than stacking holders, since a single flag records the hold.
  if (state.openByProgram || state.heldElsewhere)
    throw std::logic_error("The clipboard is already held open.");
  state.heldElsewhere = true;
}

ClipboardHolder::~ClipboardHolder() {
  State().heldElsewhere = false;
}

// previous_ keeps the flag as it was, so nested instances restore the outer one's setting as each
// ends.
GlobalMemoryFailure::GlobalMemoryFailure(Call call)
    : call_(call), previous_(call == Alloc ? State().failAlloc : State().failLock) {
  (call_ == Alloc ? State().failAlloc : State().failLock) = true;
}

GlobalMemoryFailure::~GlobalMemoryFailure() {
  (call_ == Alloc ? State().failAlloc : State().failLock) = previous_;
}

} // namespace kestrawl
