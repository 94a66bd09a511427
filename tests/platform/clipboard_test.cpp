/*
 * Tests the Windows-style clipboard and global-memory calls the platform layer offers on top of
 * the system clipboard. Bytes live in blocks reached by handle and locked to be read or written.
 * Content calls work only between OpenClipboard and CloseClipboard, SetClipboardData takes over a
 * block it accepts, and text shows on the system clipboard after the clipboard closes. Failures
 * set GetLastError to errno values. The fixture holds each test to leaving no clipboard open and
 * no block allocated or locked.
 */
#include "fixtures/qt/system_clipboard.hpp"
#include "platform/clipboard.hpp"

#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kestrawl {
namespace {

using test::HoldsImage;
using test::SmallImage;
using test::System;

// A null mimeData counts as no text.
bool HoldsText() {
  const QMimeData *content = System().mimeData();
  return content != nullptr && content->hasText();
}

// Returns None when allocation or locking fails; the block comes back unlocked.
GlobalHandle BlockOf(const std::string &bytes) {
  const GlobalHandle block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
  if (block == GlobalHandle::None) return block;
  void *memory = GlobalLock(block);
  if (memory == nullptr) return GlobalHandle::None;
  std::memcpy(memory, bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// Reads the block's whole size, so a trailing zero byte is kept; a block that cannot be locked
// gives an empty string.
std::string BytesOf(GlobalHandle block) {
  const std::size_t size = GlobalSize(block);
  const void *memory = GlobalLock(block);
  if (memory == nullptr) return {};
  std::string bytes(static_cast<const char *>(memory), size);
  GlobalUnlock(block);
  return bytes;
}

class ClipboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    System().clear();
    ASSERT_FALSE(IsClipboardOpen());
    ASSERT_EQ(GlobalBlockCount(), 0);
    // The lock count is recorded rather than required to be zero, and TearDown compares against
    // it.
    locksBefore_ = UnmatchedGlobalLocks();
  }
  void TearDown() override {
    // A failed test must not leave the next one with an open clipboard.
    if (IsClipboardOpen()) {
      CloseClipboard();
      ADD_FAILURE() << "the clipboard was left open";
    }
    EXPECT_EQ(GlobalBlockCount(), 0) << "a block was left behind";
    EXPECT_EQ(UnmatchedGlobalLocks(), locksBefore_) << "a block was left locked";
  }

private:
  int64_t locksBefore_ = 0;
};

// Opens are refused with EACCES while another holder has the clipboard, and a second open or
// holder fails while this code has it. The three counted calls are the refused open, the
// successful one and the second one; neither holder adds to the count.
TEST_F(ClipboardTest, OpensForOneHolderAtATime) {
  const int64_t callsBefore = OpenClipboardCalls();
  {
    ClipboardHolder otherProgram;
    SetLastError(0);
    EXPECT_FALSE(OpenClipboard());
    EXPECT_EQ(GetLastError(), EACCES);
    EXPECT_FALSE(IsClipboardOpen());
  }
  ASSERT_TRUE(OpenClipboard());
  EXPECT_TRUE(IsClipboardOpen());
  EXPECT_FALSE(OpenClipboard()) << "an unbalanced second open";
  EXPECT_THROW(ClipboardHolder{}, std::logic_error);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(IsClipboardOpen());
  EXPECT_EQ(OpenClipboardCalls() - callsBefore, 3);

  SetLastError(0);
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), EPERM);
}

TEST_F(ClipboardTest, CallsOnTheContentNeedTheClipboardOpen) {
  System().setText(QStringLiteral("kept"));
  // The length 4 takes in the literal's zero byte too, as a text block carries one.
  const GlobalHandle block = BlockOf(std::string("new", 4));
  ASSERT_NE(block, GlobalHandle::None);

  // Without an open clipboard, setting, getting and emptying all fail, and the text already there
  // stays.
  SetLastError(0);
  EXPECT_EQ(SetClipboardData(CF_TEXT, block), GlobalHandle::None);
  EXPECT_EQ(GetLastError(), EPERM);
  EXPECT_EQ(GetClipboardData(CF_TEXT), GlobalHandle::None);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(System().text(), QStringLiteral("kept"));
  EXPECT_TRUE(GlobalFree(block)) << "a block the clipboard refused stays the caller's";
}

TEST_F(ClipboardTest, TextBlockGoesOnAsUtf8AndComesBackWithItsZeroByte) {
  // The literal is split so that 'e' is not read as part of the \x9F escape.
  const std::string text = "gr\xC3\xBC\xC3\x9F"
                           "e %s";
  const GlobalHandle block = BlockOf(text + '\0');
  ASSERT_NE(block, GlobalHandle::None);
  ASSERT_TRUE(OpenClipboard());
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
  EXPECT_FALSE(GlobalFree(block)) << "the clipboard owns the block now";
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GlobalBlockCount(), 0) << "closing releases the clipboard's blocks";
  EXPECT_EQ(System().text(), QString::fromUtf8(text.c_str()));

  ASSERT_TRUE(OpenClipboard());
  // Reading back gives a block that holds the text plus its zero byte and belongs to the
  // clipboard.
  const GlobalHandle read = GetClipboardData(CF_TEXT);
  ASSERT_NE(read, GlobalHandle::None);
  EXPECT_EQ(GlobalSize(read), text.size() + 1);
  EXPECT_EQ(BytesOf(read), text + '\0');
  EXPECT_FALSE(GlobalFree(read));
  EXPECT_TRUE(CloseClipboard());
}

// The system text stops at the first zero byte, dropping "cd".
TEST_F(ClipboardTest, TextOfABlockEndsAtItsFirstZeroByte) {
  const GlobalHandle block = BlockOf(std::string("ab\0cd", 5));
  ASSERT_TRUE(OpenClipboard());
  EXPECT_NE(SetClipboardData(CF_TEXT, block), GlobalHandle::None);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(System().text(), QStringLiteral("ab"));
}

TEST_F(ClipboardTest, SettingTextKeepsAnImageAndEmptyingRemovesBoth) {
  System().setImage(SmallImage());
  ASSERT_TRUE(OpenClipboard());
  // Setting text adds to the system content without removing the image; emptying then clears both.
  EXPECT_NE(SetClipboardData(CF_TEXT, BlockOf(std::string("t", 2))), GlobalHandle::None);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(HoldsImage());
  EXPECT_EQ(System().text(), QStringLiteral("t"));

  ASSERT_TRUE(OpenClipboard());
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(HoldsImage());
  EXPECT_FALSE(HoldsText());
}

TEST_F(ClipboardTest, AnImageIsNoTextAndStaysUntouched) {
  System().setImage(SmallImage());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard());
  SetLastError(0);
  EXPECT_EQ(GetClipboardData(CF_TEXT), GlobalHandle::None);
  EXPECT_NE(GetLastError(), 0);

  const GlobalHandle block = BlockOf(std::string("x", 2));
  // Any format other than CF_TEXT is refused with EINVAL, leaving the block to the caller.
  EXPECT_EQ(SetClipboardData(2, block), GlobalHandle::None) << "only text is carried";
  EXPECT_EQ(GetLastError(), EINVAL);
  EXPECT_TRUE(GlobalFree(block));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(HoldsImage());
  EXPECT_FALSE(HoldsText());
}

// Empty text reads back as a block holding only its zero byte.
TEST_F(ClipboardTest, EmptyTextIsStillText) {
  System().setText(QString());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(2));
  ASSERT_TRUE(OpenClipboard());
  const GlobalHandle read = GetClipboardData(CF_TEXT);
  EXPECT_EQ(BytesOf(read), std::string(1, '\0'));
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, GlobalBlocksAreLockedSizedAndFreedByHandle) {
  const GlobalHandle block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 3);
  ASSERT_NE(block, GlobalHandle::None);
  EXPECT_EQ(GlobalSize(block), 3u);
  void *first = GlobalLock(block);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(static_cast<const char *>(first), 3), std::string(3, '\0'));
  // Locks nest: each returns the same address and needs its own unlock.
  EXPECT_EQ(GlobalLock(block), first);
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_FALSE(GlobalUnlock(block)) << "more unlocks than locks";
  EXPECT_EQ(GetLastError(), EPERM);

  const GlobalHandle empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, GlobalHandle::None);
  EXPECT_NE(empty, block);
  EXPECT_EQ(GlobalSize(empty), 0u);
  // A zero-size block has its own handle but no memory to lock.
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_EQ(GlobalBlockCount(), 2);

  EXPECT_TRUE(GlobalFree(block));
  EXPECT_TRUE(GlobalFree(empty));
  SetLastError(0);
  // Once freed, a handle is stale: a second free fails with EINVAL, and size and lock give 0 and
  // null.
  EXPECT_FALSE(GlobalFree(block)) << "a stale handle";
  EXPECT_EQ(GetLastError(), EINVAL);
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GlobalBlockCount(), 0);
}

TEST_F(ClipboardTest, GlobalAllocRefusesUnknownFlagsAndOversizedBlocks) {
  SetLastError(0);
  // 0x8000 is outside the accepted flags, and one byte over MaxGlobalBlockSize is too large.
  EXPECT_EQ(GlobalAlloc(0x8000, 4), GlobalHandle::None);
  EXPECT_EQ(GetLastError(), EINVAL);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, MaxGlobalBlockSize + 1), GlobalHandle::None);
  EXPECT_EQ(GetLastError(), ENOMEM);
}

TEST_F(ClipboardTest, InjectedFailuresLastAsLongAsTheirScope) {
  {
    // The named call fails with ENOMEM only while the GlobalMemoryFailure exists.
    GlobalMemoryFailure failure(GlobalMemoryFailure::Alloc);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 4), GlobalHandle::None);
    EXPECT_EQ(GetLastError(), ENOMEM);
  }
  const GlobalHandle block = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_NE(block, GlobalHandle::None);
  {
    GlobalMemoryFailure failure(GlobalMemoryFailure::Lock);
    SetLastError(0);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GetLastError(), ENOMEM);
  }
  EXPECT_NE(GlobalLock(block), nullptr);
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_TRUE(GlobalFree(block));
}

TEST_F(ClipboardTest, ErrorCodesHaveTheSystemsText) {
  // Checks only that a text exists and differs between codes, not its wording.
  EXPECT_FALSE(SysErrorMessage(EACCES).empty());
  EXPECT_NE(SysErrorMessage(EACCES), SysErrorMessage(ENOMEM));
}

} // namespace
} // namespace kestrawl
