/*
 * Tests the resume decisions: reading a Content-Range header, choosing the If-Range validator,
 * judging a server's answer to a range request, and the progress label's captions when a transfer
 * resumes or retries.
 */
#include "engine/resume_answer.hpp"
#include "engine/transfer_progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrawl {
namespace {

// A satisfied range gives first, last and total; the unsatisfied form gives first -1 with the
// total.
TEST(ContentRange, ReadsBothFormsAndNothingElse) {
  const auto range = ParseContentRange("bytes 100-399/400");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, 100);
  EXPECT_EQ(range->last, 399);
  EXPECT_EQ(range->total, 400);
  const auto unsatisfied = ParseContentRange("bytes */400");
  ASSERT_TRUE(unsatisfied);
  EXPECT_EQ(unsatisfied->first, -1);
  EXPECT_EQ(unsatisfied->total, 400);
  // Rejected inputs include a missing total or range, a unit other than bytes, a reversed range, a
  // last byte at or past the total, and a non-numeric total.
  for (const char *bad : {"", "bytes", "bytes 1-2", "items 0-1/2", "bytes 5-4/9", "bytes 0-9/9",
                          "bytes */*", "bytes -1-2/3", "bytes 1-2/x"}) {
    EXPECT_FALSE(ParseContentRange(bad)) << bad;
  }
}

// Only a strong ETag is used; a weak or empty one falls back to the date, and with no date the
// result is empty.
TEST(IfRange, NamesTheStrongETagElseTheDate) {
  const std::string date = "Tue, 01 Dec 2026 10:00:00 GMT";
  EXPECT_EQ(IfRangeValidator("\"a\"", date), "\"a\"");
  EXPECT_EQ(IfRangeValidator("W/\"a\"", date), date);
  EXPECT_EQ(IfRangeValidator("", date), date);
  EXPECT_EQ(IfRangeValidator("W/\"a\"", ""), "");
}

TEST(ResumeAnswers, AppendOnlyWhatContinuesTheBytesHeld) {
  struct Case {
    long status;
    const char *contentRange;
    const char *encoding;
    ResumeAnswer expected;
  };
  // Bytes 100 on of a file of 400.
  const std::vector<Case> cases = {
      {206, "bytes 100-399/400", "", ResumeAnswer::Append},
      {206, "bytes 100-399/400", "identity", ResumeAnswer::Append},
      {206, "bytes 100-399/400", "gzip", ResumeAnswer::StartAgain},
      {206, "bytes 0-399/400", "", ResumeAnswer::StartAgain},
      {206, "bytes 100-499/500", "", ResumeAnswer::StartAgain},
      {206, "bytes 100-199/400", "", ResumeAnswer::StartAgain},
      {206, "", "", ResumeAnswer::StartAgain},
      {200, "", "", ResumeAnswer::FromZero},
      {416, "bytes */100", "", ResumeAnswer::StartAgain}, // the whole file is not what is held
      {416, "bytes */400", "", ResumeAnswer::StartAgain},
      {404, "", "", ResumeAnswer::Other},
      {503, "", "", ResumeAnswer::Other},
  };
  // Each case resumes with 100 bytes held of a recorded total of 400.
  for (const Case &c : cases) {
    EXPECT_EQ(JudgeResumeAnswer(c.status, c.contentRange, c.encoding, 100, 400), c.expected)
        << c.status << " " << c.contentRange << " " << c.encoding;
  }
  // 416 for a partial file that is the whole file already.
  EXPECT_EQ(JudgeResumeAnswer(416, "bytes */400", "", 400, 400), ResumeAnswer::Complete);
}

// Records every caption in order, so the test can compare the whole sequence.
struct Label : ProgressLabel {
  bool visible = false;
  std::vector<std::string> captions;
  void SetVisible(bool v) override { visible = v; }
  void SetCaption(const std::string &caption) override { captions.push_back(caption); }
};

TEST(ResumeProgress, TheLabelSaysWhenATransferResumesOrRetries) {
  Label label;
  TransferProgressDisplay display(label);
  display.OnWorkBegin(2'000'000'000);
  display.OnResumed(1'200'000'000, 2'000'000'000);
  display.OnRetry(1, 3, 0);
  display.OnWork(1'220'000'000);
  display.OnWorkEnd();
  display.OnWorkBegin(1000);
  display.OnWork(500);
  // 1,220,000,000 of 2,000,000,000 shows as 61% with the resume and retry notes; the next transfer
  // at 500 of 1000 shows 50% with neither.
  EXPECT_EQ(label.captions, (std::vector<std::string>{
                                "Current File: 61% (resumed at 1.2 GB of 2.0 GB, retry 1 of 3)",
                                "Current File: 50%"}));
  // A total of -1 leaves out the "of" part.
  EXPECT_EQ(ResumedText(999, -1), "resumed at 999 B");
  // 1,500,000 bytes reads as 1.5 MB, so sizes use powers of 1000.
  EXPECT_EQ(ShortSizeText(1'500'000), "1.5 MB");
}

} // namespace
} // namespace kestrawl
