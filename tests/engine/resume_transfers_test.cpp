// Transfers that keep a partial file and continue it, on the real transfers of both back-ends
// against a local server that cuts connections, ignores ranges, answers 416 and changes the
// file between requests.

#include "engine/curl_transfers.hpp"
#include "engine/partial_files.hpp"
#include "engine/resume_answer.hpp"
#include "fixtures/resume_server.hpp"
#include "fixtures/temp_dir.hpp"
#include "platform/core/qt_event_loop.hpp"
#include "support/sha256.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadWholeFile;
using test::RequestHeader;
using test::ResumeServer;
using test::TempDir;

constexpr const char *kStrong = "\"v1\"";
constexpr const char *kDate = "Tue, 01 Dec 2026 10:00:00 GMT";

// Bytes that tell every position apart, so a shifted or repeated piece never matches.
std::string Content(size_t size, unsigned seed = 1) {
  std::string content(size, '\0');
  std::minstd_rand random(seed);
  for (char &c : content) c = static_cast<char>(random() & 0xff);
  return content;
}

class ResumeTransfers : public ::testing::TestWithParam<TransferBackEnd> {
protected:
  TransferRequest Request(const std::string &name = "file.bin") {
    TransferRequest request;
    request.address = server.url();
    request.fileName = dir.folder() + name;
    request.backEnd = GetParam();
    request.keepPartial = true;
    return request;
  }
  // Continues the partial file as a later run would, with what it holds now.
  TransferRequest Resume(const std::string &etag, const std::string &lastModified, int64_t total) {
    TransferRequest request = Request();
    PartialRecord record;
    record.etag = etag;
    record.lastModified = lastModified;
    record.total = total;
    EXPECT_TRUE(SetResume(request, record, PartialFileSize(Partial())));
    return request;
  }
  std::string Final() const { return dir.folder() + "file.bin"; }
  std::string Partial() const { return PartialFileName(Final()); }
  const TransferOutcome &Run(const TransferRequest &request) {
    id = service.Start(request);
    const int64_t until = loop.NowMs() + 20000;
    while (service.Outcome(id) == nullptr && loop.NowMs() < until) service.Wait(until);
    static const TransferOutcome none;
    const TransferOutcome *outcome = service.Outcome(id);
    EXPECT_NE(outcome, nullptr);
    return outcome != nullptr ? *outcome : none;
  }
  bool Commit() {
    std::string error;
    const bool committed = service.Commit(id, error);
    EXPECT_TRUE(committed) << error;
    return committed;
  }

  ResumeServer server;
  TempDir dir;
  QtEventLoop loop;
  CurlTransferService service{loop, TransferTimeouts{5000, 5000}};
  TransferId id = 0;
};

// A transfer cut at three random places, and continued each time from what it holds, gives
// the file byte for byte, and its SHA-256 covers the bytes held before as well.
TEST_P(ResumeTransfers, ThreeCutsGiveTheFileByteForByte) {
  const std::string content = Content(3 * 1024 * 1024 + 17);
  server.SetFile(content, kStrong, kDate);
  std::minstd_rand random(std::random_device{}());
  std::vector<int64_t> cuts;
  for (int i = 0; i < 3; ++i)
    cuts.push_back(1 + static_cast<int64_t>(random() % (content.size() - 1)));
  std::sort(cuts.begin(), cuts.end());
  SCOPED_TRACE("cut at " + std::to_string(cuts[0]) + ", " + std::to_string(cuts[1]) + ", " +
               std::to_string(cuts[2]));

  for (size_t i = 0; i < cuts.size(); ++i) {
    server.CutAt(cuts[i]);
    const TransferOutcome &outcome =
        i == 0 ? Run(Request()) : Run(Resume(kStrong, kDate, static_cast<int64_t>(content.size())));
    ASSERT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.broken) << outcome.errorText;
    EXPECT_EQ(outcome.partialBytes, cuts[i]);
    EXPECT_EQ(outcome.total, static_cast<int64_t>(content.size()));
    EXPECT_EQ(outcome.etag, kStrong);
    EXPECT_EQ(PartialFileSize(Partial()), cuts[i]);
    EXPECT_FALSE(fs::exists(Final())) << "a partial file is never the finished one";
    service.Cancel(id); // the ended transfer is forgotten; its partial file stays
    EXPECT_EQ(PartialFileSize(Partial()), cuts[i]);
  }
  const int64_t sentBefore = server.BytesSent();
  const TransferOutcome &outcome =
      Run(Resume(kStrong, kDate, static_cast<int64_t>(content.size())));
  ASSERT_TRUE(outcome.ok) << outcome.errorText;
  EXPECT_EQ(outcome.resumedAt, cuts.back());
  EXPECT_EQ(server.BytesSent() - sentBefore, static_cast<int64_t>(content.size()) - cuts.back());
  EXPECT_EQ(RequestHeader(server.LastRequest(), "Range"),
            "bytes=" + std::to_string(cuts.back()) + "-");
  EXPECT_EQ(RequestHeader(server.LastRequest(), "If-Range"), kStrong);
  EXPECT_EQ(RequestHeader(server.LastRequest(), "Accept-Encoding"), "identity");
  EXPECT_EQ(outcome.size, static_cast<int64_t>(content.size()));
  EXPECT_EQ(outcome.sha256, Sha256Hex(content));
  ASSERT_TRUE(Commit());
  EXPECT_EQ(ReadWholeFile(Final()), content);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
}

// What the server answers to the range decides what becomes of the bytes held.
struct AnswerCase {
  const char *name;
  std::function<void(ResumeServer &)> between; // what changes on the server after the cut
  const char *ifRangeEtag;                     // the ETag the record holds
  int64_t recordedTotal;                       // -1: the file's own length
  std::string expected;                        // "" : the first content
  bool fromZero;                               // the whole file was sent again
};

TEST_P(ResumeTransfers, TheAnswerToTheRangeDecides) {
  const std::string first = Content(400000, 1);
  const std::string changed = Content(400000, 2);
  const std::vector<AnswerCase> cases = {
      {"the server ignores ranges", [](ResumeServer &s) { s.SetRanges(false); }, kStrong, -1, "",
       true},
      {"the file changed: another ETag",
       [&changed](ResumeServer &s) { s.SetFile(changed, "\"v2\"", kDate); }, kStrong, -1, changed,
       true},
      {"the file changed: another date, no ETag",
       [&changed](ResumeServer &s) { s.SetFile(changed, "", "Wed, 02 Dec 2026 10:00:00 GMT"); }, "",
       -1, changed, true},
      {"a weak ETag: the date is asked by",
       [&first](ResumeServer &s) { s.SetFile(first, "W/\"v1\"", kDate); }, "W/\"v1\"", -1, "",
       false},
      {"another length than recorded: asked again from the start", [](ResumeServer &) {}, kStrong,
       123456789, "", true},
  };
  for (const AnswerCase &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Final());
    server.SetFile(first, kStrong, kDate);
    server.SetRanges(true);
    server.CutAt(150000);
    ASSERT_FALSE(Run(Request()).ok);
    service.Cancel(id);
    ASSERT_EQ(PartialFileSize(Partial()), 150000);
    c.between(server);
    const int64_t sentBefore = server.BytesSent();
    const int64_t total = c.recordedTotal < 0 ? 400000 : c.recordedTotal;
    const TransferOutcome &outcome = Run(Resume(c.ifRangeEtag, kDate, total));
    const std::string &expected = c.expected.empty() ? first : c.expected;
    if (c.recordedTotal >= 0) {
      // The range that came does not fit the record: nothing is kept, the run asks again.
      EXPECT_FALSE(outcome.ok);
      EXPECT_TRUE(outcome.startAgain);
      EXPECT_EQ(PartialFileSize(Partial()), -1);
      service.Cancel(id);
      ASSERT_TRUE(Run(Request()).ok);
    } else {
      ASSERT_TRUE(outcome.ok) << outcome.errorText;
      EXPECT_EQ(outcome.resumedAt, c.fromZero ? 0 : 150000);
      EXPECT_EQ(outcome.sha256, Sha256Hex(expected));
    }
    EXPECT_EQ(server.BytesSent() - sentBefore,
              c.fromZero ? 400000 + (c.recordedTotal >= 0 ? 250000 : 0) : 250000);
    ASSERT_TRUE(Commit());
    EXPECT_EQ(ReadWholeFile(Final()), expected);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
  }
}

// A partial file that holds the whole file already is completed by a 416 whose total is its
// length, without a byte of body.
TEST_P(ResumeTransfers, A416WithTheLengthHeldCompletesTheFile) {
  const std::string content = Content(200000);
  server.SetFile(content, kStrong, kDate);
  dir.write("file.bin.part", content);
  const int64_t sentBefore = server.BytesSent();
  const TransferOutcome &outcome = Run(Resume(kStrong, kDate, 200000));
  ASSERT_TRUE(outcome.ok) << outcome.errorText;
  EXPECT_EQ(server.BytesSent(), sentBefore);
  EXPECT_EQ(outcome.sha256, Sha256Hex(content));
  ASSERT_TRUE(Commit());
  EXPECT_EQ(ReadWholeFile(Final()), content);
}

// A partial file is kept only when the transfer broke: an answer that says the file is not
// there, or one that breaks a bound, leaves nothing; a busy server leaves the bytes held.
TEST_P(ResumeTransfers, OnlyABreakOrAPassingFaultKeepsThePartialFile) {
  const std::string content = Content(300000);
  struct Case {
    const char *name;
    const char *statusLine; // the answer to the second request
    int64_t maxFileSize;
    bool kept;
  };
  const Case cases[] = {
      {"404", "HTTP/1.1 404 Not Found", 0, false},
      {"503", "HTTP/1.1 503 Service Unavailable", 0, true},
      {"over the largest file", nullptr, 200000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    server.SetFile(content, kStrong, kDate);
    server.CutAt(100000);
    ASSERT_FALSE(Run(Request()).ok);
    service.Cancel(id);
    if (c.statusLine != nullptr) server.AnswerOnce(c.statusLine);
    TransferRequest request = Resume(kStrong, kDate, 300000);
    request.maxFileSize = c.maxFileSize;
    const TransferOutcome &outcome = Run(request);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.partialBytes, c.kept ? 100000 : 0);
    EXPECT_EQ(PartialFileSize(Partial()), c.kept ? 100000 : -1);
    service.Cancel(id);
    fs::remove(Partial());
  }
}

// Keep stops a transfer under way and leaves what it received; without the option, a cut
// transfer leaves nothing, as it always did.
TEST_P(ResumeTransfers, KeepLeavesThePartialFileAndWithoutTheOptionNothingIsLeft) {
  const std::string content = Content(4 * 1024 * 1024);
  server.SetFile(content, kStrong, kDate);
  dir.write("file.bin", "keep me");
  id = service.Start(Request());
  const int64_t until = loop.NowMs() + 20000;
  while (PartialFileSize(Partial()) <= 0 && loop.NowMs() < until) service.Wait(loop.NowMs() + 5);
  service.Keep(id);
  EXPECT_GT(PartialFileSize(Partial()), 0);
  EXPECT_EQ(ReadWholeFile(Final()), "keep me");
  fs::remove(Partial());

  TransferRequest plain = Request();
  plain.keepPartial = false;
  server.CutAt(100000);
  const TransferOutcome &outcome = Run(plain);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.partialBytes, 0);
  service.Cancel(id);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
  EXPECT_EQ(ReadWholeFile(Final()), "keep me");
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ResumeTransfers,
                         ::testing::Values(TransferBackEnd::Client,
                                           TransferBackEnd::SystemDownload),
                         [](const ::testing::TestParamInfo<TransferBackEnd> &param) {
                           return param.param == TransferBackEnd::Client ? "Client"
                                                                         : "SystemDownload";
                         });

} // namespace
} // namespace kestrawl
