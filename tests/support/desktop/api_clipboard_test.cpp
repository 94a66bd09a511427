/*
 * Tests the clipboard routines against a simulated system clipboard from a Qt fixture. Text is
 * written as a zero-terminated global memory block handed to the clipboard, and read back by
 * locking the block the clipboard holds. Before each test the fixture clears the clipboard. After
 * each test it requires the clipboard closed, no global block left and the lock balance unchanged,
 * so every success and failure path is also checked for releasing what it took. Errors arrive as
 * EclipboardError, whose message is three CRLF-joined lines: the routine's reason, the system
 * error code and that code's message.
 */
#include "support/desktop/api_clipboard.hpp"

#include "fixtures/qt/system_clipboard.hpp"

#include <QClipboard>
#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

using test::HoldsImage;
using test::SmallImage;
using test::System;
using test::SystemText;

// The bytes of the clipboard's text block, read through the clipboard layer.
std::string TextBlock() {
  if (!OpenClipboard()) return "<not opened>";
  std::string bytes = "<no block>";
  const GlobalHandle block = GetClipboardData(CF_TEXT);
  if (const void *memory = GlobalLock(block)) {
    // Takes GlobalSize bytes rather than stopping at a zero, so the trailing zero byte of a
    // written block shows in the result.
    bytes.assign(static_cast<const char *>(memory), GlobalSize(block));
    GlobalUnlock(block);
  }
  // Closes even when no block could be locked, so TearDown's open-clipboard check is not tripped
  // by this helper.
  CloseClipboard();
  return bytes;
}

// Splits on CRLF only. For example, "a\r\nb" gives {"a", "b"}, a message without CRLF gives one
// line, and a trailing CRLF gives a final empty line.
std::vector<std::string> Lines(const std::string &message) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = message.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(message.substr(start, end - start));
  lines.push_back(message.substr(start));
  return lines;
}

// Runs the call, which must raise EclipboardError, and gives its message.
std::string ClipboardErrorOf(const std::function<void()> &call) {
  try {
    call();
  } catch (const EclipboardError &error) {
    return error.what();
  } catch (const std::exception &error) {
    // A wrong exception type becomes text and fails the line comparison instead of escaping the
    // test.
    return std::string("<other error> ") + error.what();
  }
  return "<no error>";
}

class APIClipboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    System().clear();
    ASSERT_FALSE(IsClipboardOpen());
    ASSERT_EQ(GlobalBlockCount(), 0);
    // The balance is recorded rather than required to be zero, and TearDown requires it unchanged,
    // so only locks left by this test count.
    locksBefore_ = UnmatchedGlobalLocks();
  }
  void TearDown() override {
    EXPECT_FALSE(IsClipboardOpen()) << "a routine left the clipboard open";
    // Closes a clipboard left open after reporting it, so the next test's SetUp assertion does not
    // fail as well.
    if (IsClipboardOpen()) CloseClipboard();
    EXPECT_EQ(GlobalBlockCount(), 0) << "a block was left behind";
    EXPECT_EQ(UnmatchedGlobalLocks(), locksBefore_) << "a block was left locked";
  }

private:
  int64_t locksBefore_ = 0;
};

TEST_F(APIClipboardTest, TextIsWrittenAsABlockWithItsZeroByteAndReadBack) {
  System().setImage(SmallImage());
  WriteClipboardText("abc");
  // The block holds the text plus its zero byte, so "abc" gives 4 bytes.
  EXPECT_EQ(TextBlock(), std::string("abc\0", 4));
  EXPECT_FALSE(HoldsImage()) << "writing text replaces the whole content";
  EXPECT_EQ(ReadClipboardText(), "abc");
  EXPECT_EQ(ReadClipboardText(), "abc") << "reading leaves the text in place";
}

TEST_F(APIClipboardTest, EmptyTextLeavesTheClipboardAloneAndUnopened) {
  System().setImage(SmallImage());
  // Counting opens shows that an empty write returns before touching the clipboard, not that it
  // opens it and writes nothing.
  const int64_t opensBefore = OpenClipboardCalls();
  WriteClipboardText("");
  EXPECT_EQ(OpenClipboardCalls(), opensBefore);
  EXPECT_TRUE(HoldsImage());
  EXPECT_EQ(SystemText(), std::nullopt);

  System().setText(QStringLiteral("earlier"));
  WriteClipboardText("");
  EXPECT_EQ(SystemText(), "earlier");
}

TEST_F(APIClipboardTest, NoTextReadsAsEmptyWithoutOpening) {
  for (const bool withImage : {false, true}) {
    SCOPED_TRACE(withImage ? "only an image" : "nothing");
    System().clear();
    if (withImage) System().setImage(SmallImage());
    const int64_t opensBefore = OpenClipboardCalls();
    EXPECT_EQ(ReadClipboardText(), "");
    EXPECT_EQ(OpenClipboardCalls(), opensBefore);
    EXPECT_EQ(HoldsImage(), withImage);
  }
}

TEST_F(APIClipboardTest, TextEndsAtAnInnerZeroByte) {
  // The zero byte at index 2 ends the text as read, and a null QString also reads as empty.
  System().setText(QString::fromUtf8("ab\0cd", 5));
  EXPECT_EQ(ReadClipboardText(), "ab");

  System().setText(QString());
  EXPECT_EQ(ReadClipboardText(), "");
}

TEST_F(APIClipboardTest, NonAsciiTextKeepsItsUtf8Bytes) {
  const std::string text = "http://example.org/\xC3\xA9t\xC3\xA9/%s.jpg";
  WriteClipboardText(text);
  EXPECT_EQ(ReadClipboardText(), text);
}

TEST_F(APIClipboardTest, ClipboardHeldByAnotherProgramRaisesOnOpening) {
  System().setText(QStringLiteral("theirs"));
  // Keeps the clipboard open as another owner for its lifetime, so opening fails with EACCES.
  ClipboardHolder otherProgram;
  const std::vector<std::pair<const char *, std::function<void()>>> calls = {
      {"WriteClipboardText", [] { WriteClipboardText("mine"); }},
      {"ReadClipboardText", [] { ReadClipboardText(); }},
  };
  for (const auto &[name, call] : calls) {
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = Lines(ClipboardErrorOf(call));
    ASSERT_EQ(lines.size(), 3u) << lines[0];
    EXPECT_EQ(lines[0], "APIClipboard: could not open the clipboard.");
    EXPECT_EQ(lines[1], "System error code: " + std::to_string(EACCES));
    EXPECT_EQ(lines[2], "System error message: " + SysErrorMessage(EACCES));
    EXPECT_EQ(SystemText(), "theirs");
  }
  // Only the holder may let go: the routines must not have closed it for them.
  EXPECT_THROW(ClipboardHolder{}, std::logic_error);
}

// Text is looked for before opening, so a clipboard holding only an image reads as empty even
// while another owner holds it.
TEST_F(APIClipboardTest, HeldClipboardWithoutTextStillReadsAsEmpty) {
  System().setImage(SmallImage());
  ClipboardHolder otherProgram;
  EXPECT_EQ(ReadClipboardText(), "");
  EXPECT_TRUE(HoldsImage());
}

TEST_F(APIClipboardTest, ErrorMessageJoinsTheThreeLinesWithCrLf) {
  // Sets the code the constructor reads, so the last two lines of the message describe ENOMEM.
  SetLastError(ENOMEM);
  const EclipboardError error("could not allocate memory for clipboard data.");
  EXPECT_EQ(std::string(error.what()),
            "APIClipboard: could not allocate memory for clipboard data.\r\n"
            "System error code: " +
                std::to_string(ENOMEM) + "\r\nSystem error message: " + SysErrorMessage(ENOMEM));
  // Read through the base class, as a generic catch would see it.
  const std::exception &asException = error;
  EXPECT_NE(std::string(asException.what()).find("APIClipboard"), std::string::npos);
}

TEST_F(APIClipboardTest, ZeroOrNegativeCountHandsOverAnEmptyBlock) {
  const char data[] = "abc";
  // Every count at or below zero, INT32_MIN included, hands over an empty block. The image is
  // still cleared, because the last argument empties the clipboard first.
  for (const int32_t count : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(count);
    System().setImage(SmallImage());
    WriteClipboard(CF_TEXT, data, count, true);
    EXPECT_FALSE(HoldsImage());
    EXPECT_EQ(SystemText(), "");
    EXPECT_EQ(ReadClipboardText(), "");
  }
  System().setText(QStringLiteral("before"));
  // A null data pointer is accepted because a non-positive count copies no bytes.
  WriteClipboard(CF_TEXT, nullptr, -3, true);
  EXPECT_EQ(SystemText(), "") << "no data is needed for an empty block";
}

TEST_F(APIClipboardTest, WritingWithoutEmptyingReplacesOnlyTheText) {
  System().setImage(SmallImage());
  // The count 3 includes the zero byte of "xy". With the last argument false, the image stays
  // beside the text.
  WriteClipboard(CF_TEXT, "xy", 3, false);
  EXPECT_TRUE(HoldsImage());
  EXPECT_EQ(SystemText(), "xy");
}

TEST_F(APIClipboardTest, ReadingWritesTheWholeBlockAtTheStreamsPosition) {
  System().setText(QStringLiteral("abc"));
  std::stringstream stream("XXXXXXXX");
  stream.seekp(2);
  ReadClipboard(CF_TEXT, &stream);
  // The 4 block bytes, zero included, overwrite positions 2 to 5 in place. The put position ends
  // at 6, and the last two X are kept.
  EXPECT_EQ(stream.str(), std::string("XXabc\0XX", 8));
  EXPECT_EQ(stream.tellp(), 6);

  System().setImage(SmallImage());
  std::ostringstream untouched("keep");
  // With no text on the clipboard nothing is written and the stream keeps its contents.
  ReadClipboard(CF_TEXT, &untouched);
  EXPECT_EQ(untouched.str(), "keep");
  EXPECT_TRUE(HoldsImage());
}

struct FailureCase {
  const char *name;
  std::function<void()> call;
  const char *firstLine;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
  *os << c.name;
}

class APIClipboardFailure : public APIClipboardTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// Every failing path closes what it opened and releases the block the clipboard did not
// take (the fixture checks both), and leaves no stray lock behind.
TEST_P(APIClipboardFailure, RaisesWithTheRoutinesMessage) {
  System().setText(QStringLiteral("before"));
  SetLastError(0);
  const std::vector<std::string> lines = Lines(ClipboardErrorOf(GetParam().call));
  ASSERT_EQ(lines.size(), 3u) << lines[0];
  EXPECT_EQ(lines[0], GetParam().firstLine);
  EXPECT_NE(lines[1], "System error code: 0");
}

// The first case writes a block with the clipboard unopened, and the second uses format 2, which
// the simulated clipboard does not carry. The rest arm a GlobalMemoryFailure for the lambda's
// scope, so the next allocation or lock fails.
INSTANTIATE_TEST_SUITE_P(
    Paths, APIClipboardFailure,
    ::testing::Values(FailureCase{"block written to a clipboard nobody opened",
                                  [] { WriteClipboardBlock(CF_TEXT, "abc", 4); },
                                  "APIClipboard: could not copy data block to clipboard."},
                      FailureCase{"block in a format the clipboard does not carry",
                                  [] { WriteClipboard(2, "abc", 4, false); },
                                  "APIClipboard: could not copy data block to clipboard."},
                      FailureCase{"no memory for the block",
                                  [] {
                                    GlobalMemoryFailure failure(GlobalMemoryFailure::Alloc);
                                    WriteClipboardText("abc");
                                  },
                                  "APIClipboard: could not allocate memory for clipboard data."},
                      FailureCase{"block to write cannot be locked",
                                  [] {
                                    GlobalMemoryFailure failure(GlobalMemoryFailure::Lock);
                                    WriteClipboardText("abc");
                                  },
                                  "APIClipboard: could not lock global memory handle."},
                      FailureCase{"block to read cannot be locked",
                                  [] {
                                    GlobalMemoryFailure failure(GlobalMemoryFailure::Lock);
                                    ReadClipboardText();
                                  },
                                  "APIClipboard: could not lock global memory handle."}),
    [](const auto &test) { return "Case" + std::to_string(test.index); });

// Without emptying, a failed lock must come before the text is replaced, so "before" survives. A
// failed read leaves the stream untouched.
TEST_F(APIClipboardTest, FailedWriteWithoutEmptyingKeepsTheContent) {
  System().setText(QStringLiteral("before"));
  {
    GlobalMemoryFailure failure(GlobalMemoryFailure::Lock);
    EXPECT_THROW(WriteClipboard(CF_TEXT, "abc", 4, false), EclipboardError);
  }
  EXPECT_EQ(SystemText(), "before");
  std::ostringstream stream("keep");
  {
    GlobalMemoryFailure failure(GlobalMemoryFailure::Lock);
    EXPECT_THROW(ReadClipboard(CF_TEXT, &stream), EclipboardError);
  }
  EXPECT_EQ(stream.str(), "keep");
}

// A null stream or null data is a std::logic_error naming the unit, raised before any open, which
// the unchanged open count and text confirm.
TEST_F(APIClipboardTest, MissingStreamOrDataIsAnAssertionOfThisUnit) {
  System().setText(QStringLiteral("abc"));
  const int64_t opensBefore = OpenClipboardCalls();
  const std::vector<std::pair<const char *, std::function<void()>>> calls = {
      {"ReadClipboard", [] { ReadClipboard(CF_TEXT, nullptr); }},
      {"ReadClipboardBlock", [] { ReadClipboardBlock(CF_TEXT, nullptr); }},
      {"WriteClipboardBlock", [] { WriteClipboardBlock(CF_TEXT, nullptr, 3); }},
  };
  for (const auto &[name, call] : calls) {
    SCOPED_TRACE(name);
    try {
      call();
      ADD_FAILURE() << "no assertion";
    } catch (const EclipboardError &error) {
      ADD_FAILURE() << "a clipboard error instead: " << error.what();
    } catch (const std::logic_error &error) {
      EXPECT_NE(std::string(error.what()).find("(APIClipboard)"), std::string::npos)
          << error.what();
    }
  }
  EXPECT_EQ(OpenClipboardCalls(), opensBefore);
  EXPECT_EQ(SystemText(), "abc");
}

} // namespace
} // namespace kestrawl
