// Runs that keep and continue partial files, on the real transfers against a local server that
// cuts connections, with a real archive in a temporary folder: across runs, within a run by
// retrying, under a new address in a URL list, with the option off, the clean-up of stale
// temporary files, and the server's file dates.

#include "archive/series_archive.hpp"
#include "engine/curl_transfers.hpp"
#include "engine/partial_files.hpp"
#include "engine/run_archive.hpp"
#include "engine/run_control.hpp"
#include "support/sha256.hpp"

#include "fake_run_window.hpp"
#include "fixtures/resume_server.hpp"
#include "fixtures/temp_dir.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using test::FakeRunWindow;
using test::FolderEntries;
using test::ReadWholeFile;
using test::ResumeServer;
using Strings = std::vector<std::string>;

constexpr const char *kStrong = "\"r1\"";
constexpr const char *kDate = "Tue, 01 Dec 2026 10:00:00 GMT";
constexpr int64_t kDateSeconds = 1796119200; // the same moment
constexpr int64_t kSize = 2 * 1024 * 1024 + 5;
constexpr int64_t kCut = 1000003;

std::string Content(size_t size) {
  std::string content(size, '\0');
  std::minstd_rand random(7);
  for (char &c : content) c = static_cast<char>(random() & 0xff);
  return content;
}

class ResumeRun : public ::testing::TestWithParam<bool> {
protected:
  ResumeRun() {
    server.SetFile(content, kStrong, kDate);
    window.templateSettings = {server.url("f%s.bin"), true, false, atNumbers, 1, 1};
    window.nameSettings = {dest.folder(), "File_", atNumbers, 1, 1, true, false};
    window.spins[RunSpin::Seq1Start] = 1;
    window.spins[RunSpin::Seq1Finish] = 1;
    window.useIE = GetParam();
    window.moreOptions.archiveFile = archiveFile;
  }
  void Run() {
    window.log.clear();
    window.progress.clear();
    RunNumericDownload(window, client, false);
  }
  void RunList(const std::string &address) {
    window.log.clear();
    window.urlList = {address};
    window.nameSettings = {dest.folder(), "", atNumbers, 1, 1, true, false};
    RunURLListDownload(window, client, false);
  }
  std::string Final() const { return dest.folder() + "File_1.bin"; }
  std::optional<PartialRecord> Recorded(const std::string &fileName) {
    SeriesArchive archive(archiveFile);
    return archive.FindPartial(PartialFileName(fileName));
  }
  bool Logged(const std::string &start) const {
    return std::any_of(window.log.begin(), window.log.end(),
                       [&start](const std::string &line) { return line.starts_with(start); });
  }

  const std::string content = Content(kSize);
  ResumeServer server;
  test::TempDir dest;
  test::TempDir data;
  std::string archiveFile = data.folder() + "archive.sqlite";
  FakeRunWindow window;
  QtEventLoop loop;
  CurlTransferService client{loop, TransferTimeouts{5000, 5000}};
};

// A run cut halfway keeps the bytes and their record; the next run asks only for the rest,
// says it resumed, and saves the file byte for byte with the digest of the whole file. Skip
// existing does not take the partial file for the file.
TEST_P(ResumeRun, ASecondRunContinuesWhereTheFirstBroke) {
  server.CutAt(kCut);
  Run();
  EXPECT_EQ(window.Fields().FConsecutiveErrors, 1);
  EXPECT_FALSE(fs::exists(Final()));
  EXPECT_EQ(PartialFileSize(PartialFileName(Final())), kCut);
  const std::optional<PartialRecord> record = Recorded(Final());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->address, server.url("f1.bin"));
  EXPECT_EQ(record->size, kCut);
  EXPECT_EQ(record->total, kSize);
  EXPECT_EQ(record->etag, kStrong);
  EXPECT_EQ(record->lastModified, kDate);

  window.skipExisting = true;
  const int64_t sentBefore = server.BytesSent();
  Run();
  EXPECT_EQ(server.BytesSent() - sentBefore, kSize - kCut);
  EXPECT_TRUE(ReadWholeFile(Final()) == content);
  EXPECT_EQ(FolderEntries(dest.path()), Strings{"File_1.bin"});
  EXPECT_FALSE(Recorded(Final()));
  SeriesArchive archive(archiveFile);
  const auto saved = archive.Find(server.url("f%s.bin"), server.url("f1.bin"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->outcome, ArchiveOutcome::Saved);
  EXPECT_EQ(saved->sha256, Sha256Hex(content));
  if (!GetParam()) {
    // The client's progress counts the bytes held, and says it resumed.
    EXPECT_EQ(window.progress.at(0), "begin " + std::to_string(kSize));
    EXPECT_EQ(window.progress.at(1),
              "resumed " + std::to_string(kCut) + " of " + std::to_string(kSize));
  }
}

// "Retry broken transfers": the transfer that broke goes on from its bytes in the same run.
TEST_P(ResumeRun, ARetryContinuesFromTheBytesItHas) {
  window.moreOptions.retryBroken = 2;
  server.CutAt(kCut);
  Run();
  EXPECT_TRUE(Logged("Retry in 1 s: ")) << window.log.size();
  EXPECT_EQ(server.BytesSent(), kSize);
  EXPECT_TRUE(ReadWholeFile(Final()) == content);
  EXPECT_EQ(FolderEntries(dest.path()), Strings{"File_1.bin"});
}

// Off, a transfer that breaks leaves nothing, as it always did, and records nothing.
TEST_P(ResumeRun, OffABrokenTransferLeavesNothing) {
  window.moreOptions.keepPartial = false;
  server.CutAt(kCut);
  Run();
  EXPECT_TRUE(FolderEntries(dest.path()).empty());
  EXPECT_FALSE(Recorded(Final()));
}

// In a URL list, another address whose file takes the same name continues the partial file
// when the server confirms it is the same file.
TEST_P(ResumeRun, ANewAddressForTheSameFileContinuesIt) {
  server.CutAt(kCut);
  RunList(server.url("expired/token1/movie.bin"));
  ASSERT_EQ(PartialFileSize(dest.folder() + "movie.bin.part"), kCut);
  const int64_t sentBefore = server.BytesSent();
  RunList(server.url("fresh/token2/movie.bin"));
  EXPECT_EQ(server.BytesSent() - sentBefore, kSize - kCut);
  EXPECT_TRUE(ReadWholeFile(dest.folder() + "movie.bin") == content);
}

// A partial file nobody recorded is someone else's: it stays as it is, and the file is fetched
// as without the option. Hidden temporary files of transfers are removed once stale, unless a
// writer still holds them.
TEST_P(ResumeRun, StaleTemporaryFilesGoAndOtherFilesStay) {
  const std::string stale = dest.write(".kestrawl-00112233445566aa.part", "old");
  const std::string fresh = dest.write(".kestrawl-00112233445566bb.part", "new");
  const std::string foreign = dest.write("File_1.bin.part", "someone else's");
  const std::string lookalike = dest.write(".kestrawl-notours.part", "x");
  const utimbuf old{0, static_cast<time_t>(::time(nullptr) - 2 * kStaleTemporarySeconds)};
  ASSERT_EQ(::utime(stale.c_str(), &old), 0);
  ASSERT_EQ(::utime(lookalike.c_str(), &old), 0);
  Run();
  EXPECT_TRUE(ReadWholeFile(Final()) == content);
  EXPECT_EQ(ReadWholeFile(foreign), "someone else's");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(lookalike));
}

// "Keep the server's file dates": the saved file's modification time is its Last-Modified.
TEST_P(ResumeRun, TheServersFileDateIsKeptWhenAsked) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    window.moreOptions.serverDates = keep;
    Run();
    struct stat info {};
    ASSERT_EQ(::stat(Final().c_str(), &info), 0);
    if (keep) {
      EXPECT_EQ(info.st_mtime, kDateSeconds);
    } else {
      EXPECT_GT(info.st_mtime, kDateSeconds);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ResumeRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &param) {
                           return param.param ? "SystemDownload" : "Client";
                         });

} // namespace
} // namespace kestrawl
