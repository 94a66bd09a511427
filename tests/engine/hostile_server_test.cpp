// The transfers against a hostile server: a link planted under the file's name, a body
// without end, a trickle that never stops, a compressed answer that unpacks without bound,
// and a disk that would be filled. On both back-ends each fails with words that say why, and
// the file that was there before stays as it was.

#include "engine/curl_transfers.hpp"
#include "engine/system_download_codes.hpp"

#include "fixtures/raw_server.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using test::Chunk;
using test::FolderEntries;
using test::RawAnswer;
using test::RawServer;
using test::ReadWholeFile;
using test::TempDir;
using test::TestServer;

struct Ended {
  TransferOutcome outcome;
  bool committed = false;
  std::string error;
};

// Runs one transfer to its end and puts its file in place when it succeeded.
Ended RunTransfer(CurlTransferService &service, const TransferRequest &request) {
  const TransferId id = service.Start(request);
  while (service.Outcome(id) == nullptr) service.Wait(TransferService::kNoDeadline);
  Ended ended;
  ended.outcome = *service.Outcome(id);
  ended.committed = service.Commit(id, ended.error);
  return ended;
}

TransferRequest Request(const std::string &address, const std::string &fileName,
                        TransferBackEnd backEnd, int64_t maxFileSize = 0) {
  TransferRequest request;
  request.address = address;
  request.fileName = fileName;
  request.backEnd = backEnd;
  request.maxFileSize = maxFileSize;
  return request;
}

class HostileServer : public ::testing::TestWithParam<TransferBackEnd> {
protected:
  bool client() const { return GetParam() == TransferBackEnd::Client; }
  // The file of the item's name from before the run, which every attack must leave alone.
  std::string Existing() { return dir_.write("File_1", "the good file"); }
  void ExpectOnlyTheGoodFile() {
    EXPECT_EQ(ReadWholeFile(dir_.path() / "File_1"), "the good file");
    EXPECT_EQ(FolderEntries(dir_.path()), std::vector<std::string>{"File_1"});
  }

  TempDir dir_;
  QtEventLoop loop_;
};

// --- A link under the file's name --------------------------------------------------------------

TEST_P(HostileServer, ALinkUnderTheNameIsReplacedNotFollowed) {
  TestServer server;
  TempDir outside;
  const std::string victim = outside.write("victim.txt", "outside the folder");
  const std::string name = dir_.folder() + "File_1";
  fs::create_symlink(victim, name);
  CurlTransferService service(loop_);
  const Ended ended = RunTransfer(service, Request(server.url("/files/10"), name, GetParam()));
  ASSERT_TRUE(ended.committed) << ended.error;
  EXPECT_FALSE(fs::is_symlink(name));
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(10));
  EXPECT_EQ(ReadWholeFile(victim), "outside the folder");
}

// --- Bodies without end ----------------------------------------------------------------------

// An answer of 64 KiB chunks that would go on to 64 MiB: far beyond the limit of the tests.
void EndlessChunks(const std::string &, RawAnswer &answer) {
  if (!answer.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
  const std::string chunk = Chunk(std::string(64 * 1024, 'x'));
  for (int i = 0; i < 1024; ++i) {
    if (!answer.Send(chunk)) return;
  }
  answer.Send("0\r\n\r\n");
}

TEST_P(HostileServer, AnEndlessBodyStopsAtTheLargestFileAllowed) {
  RawServer server(&EndlessChunks);
  Existing();
  CurlTransferService service(loop_);
  const Ended ended = RunTransfer(
      service, Request(server.url("/endless"), dir_.folder() + "File_1", GetParam(), 1 << 20));
  EXPECT_FALSE(ended.committed);
  EXPECT_EQ(ended.outcome.errorText, "File too large: over the limit of 1M");
  if (!client()) {
    EXPECT_EQ(ended.outcome.systemCode, INET_E_DOWNLOAD_FAILURE);
  }
  ExpectOnlyTheGoodFile();
}

TEST_P(HostileServer, AKnownLengthOverTheLimitFailsBeforeTheBody) {
  RawServer server([](const std::string &, RawAnswer &answer) {
    // Announces 300 MiB and sends only a little: the transfer must not wait for the rest.
    answer.Send("HTTP/1.1 200 OK\r\nContent-Length: 314572800\r\n\r\n" + std::string(1000, 'x'));
    answer.Pause(60000);
  });
  Existing();
  CurlTransferService service(loop_);
  const Ended ended = RunTransfer(
      service, Request(server.url("/big"), dir_.folder() + "File_1", GetParam(), 300 << 10));
  EXPECT_FALSE(ended.committed);
  EXPECT_EQ(ended.outcome.errorText, "File too large: over the limit of 300K");
  ExpectOnlyTheGoodFile();
  // At the limit itself, a file is kept.
  TestServer good;
  const Ended exact = RunTransfer(
      service, Request(good.url("/files/3072"), dir_.folder() + "File_2", GetParam(), 3 << 10));
  EXPECT_TRUE(exact.committed) << exact.error;
}

TEST_P(HostileServer, AnEndlessBodyStopsBeforeTheDisksReserve) {
  RawServer server(&EndlessChunks);
  Existing();
  CurlTransferService service(loop_);
  // The whole volume as the reserve: no body may be written at all.
  service.SetDiskReserve({INT64_MAX, 100});
  struct statvfs volume {};
  ASSERT_EQ(statvfs(dir_.folder().c_str(), &volume), 0);
  const Ended ended =
      RunTransfer(service, Request(server.url("/endless"), dir_.folder() + "File_1", GetParam()));
  EXPECT_FALSE(ended.committed);
  if (client()) {
    EXPECT_EQ(ended.outcome.errorText.rfind("Cannot write file \"" + dir_.folder() +
                                                "File_1\". The disk would keep less than ",
                                            0),
              0u)
        << ended.outcome.errorText;
  } else {
    EXPECT_EQ(ended.outcome.systemCode, E_FAIL);
  }
  ExpectOnlyTheGoodFile();
}

// --- A trickle -------------------------------------------------------------------------------

TEST_P(HostileServer, ATrickleIsCutOffByTheLowSpeedLimit) {
  // One byte every 50 ms: far below 100 bytes a second, yet never silent for long.
  RawServer server([](const std::string &, RawAnswer &answer) {
    if (!answer.Send("HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n")) return;
    for (int i = 0; i < 400; ++i) {
      if (!answer.Send("x") || !answer.Pause(50)) return;
    }
  });
  Existing();
  TransferTimeouts timeouts;
  timeouts.connectMs = 5000;
  timeouts.stallMs = 5000;
  timeouts.lowSpeedBytes = 100;
  timeouts.lowSpeedSeconds = 1;
  CurlTransferService service(loop_, timeouts);
  const Ended ended =
      RunTransfer(service, Request(server.url("/trickle"), dir_.folder() + "File_1", GetParam()));
  EXPECT_FALSE(ended.committed);
  EXPECT_EQ(ended.outcome.errorText, "Too slow: fewer than 100 bytes a second for 1 second");
  if (!client()) {
    EXPECT_EQ(ended.outcome.systemCode, INET_E_CONNECTION_TIMEOUT);
  }
  ExpectOnlyTheGoodFile();
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, HostileServer,
                         ::testing::Values(TransferBackEnd::Client,
                                           TransferBackEnd::SystemDownload),
                         [](const auto &testCase) {
                           return testCase.param == TransferBackEnd::Client ? "Client"
                                                                            : "SystemDownload";
                         });

// --- Redirections on the system download ------------------------------------------------------

// The headers typed for a series are for the address's host: a redirection to another host
// must not carry them there (an API key, a token). The Referer goes along, as a browser's.
TEST(HostileRedirection, SeriesHeadersGoOnlyToTheAddresssHost) {
  TestServer server;
  TempDir dir;
  QtEventLoop loop;
  CurlTransferService service(loop);
  RequestHeaders headers;
  headers.userAgent = "agent/1";
  headers.referer = "http://pages.test/gallery";
  headers.extra = {{"X-Api-Key", "secret-key"}, {"Cookie", "typed=1"}};
  service.SetRequestHeaders(headers);
  const std::string port = std::to_string(server.port());
  const struct {
    const char *what;
    std::string address;
    bool extrasExpected;
  } cases[] = {
      {"no redirection", server.url("/headers"), true},
      {"to the same host", server.url("/redirect?to=/headers"), true},
      {"to another host", server.url("/redirect?to=http://localhost:" + port + "/headers"), false},
      {"away and back",
       server.url("/redirect?to=http://localhost:" + port +
                  "/redirect%3Fto%3Dhttp://127.0.0.1:" + port + "/headers"),
       true},
  };
  int index = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.folder() + "f" + std::to_string(index++);
    const Ended ended =
        RunTransfer(service, Request(c.address, name, TransferBackEnd::SystemDownload));
    ASSERT_TRUE(ended.committed) << ended.error << " " << ended.outcome.systemCode;
    const std::string echoed = ReadWholeFile(name);
    EXPECT_NE(echoed.find("Referer: http://pages.test/gallery"), std::string::npos) << echoed;
    EXPECT_NE(echoed.find("User-Agent: agent/1"), std::string::npos) << echoed;
    EXPECT_EQ(echoed.find("X-Api-Key: secret-key") != std::string::npos, c.extrasExpected)
        << echoed;
    EXPECT_EQ(echoed.find("typed=1") != std::string::npos, c.extrasExpected) << echoed;
  }
}

// --- Compressed answers on the system download ------------------------------------------------

std::string FromHex(const char *hex) {
  std::string bytes;
  for (const char *p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
    bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  }
  return bytes;
}

// 32 MiB of zero bytes, compressed with gzip twice: 213 bytes.
std::string StackedGzip() {
  return FromHex(
      "1f8b0800000000000203eddd216e02611006d065770541b4545421ca31309bb421d435411481221ca0120d495355"
      "d34ba0517870dc80e238004120508485dd63fcfb9e1afdc92f939997df7a548893c3ba56bb0fb3bfebe2586f4400"
      "000040e066bbefa42803a276be7def0f00000080d08d1f1fd2b214b88c5a6fe200000080e0fd649d66b921709a7e"
      "a5e200000080e03d9ff7af6517b0c9974f9ff200000080e0fd3b180000000095e2600000000054cb3cebb48b2ea0"
      "79ca27ddd867050000002a62f5d14b7bc3fb10df007384ea237b7f0000");
}

TEST(HostileCompression, AStackedCompressionBombIsRefused) {
  const std::string bomb = StackedGzip();
  ASSERT_EQ(bomb.size(), 213u);
  RawServer server([&bomb](const std::string &, RawAnswer &answer) {
    answer.Send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip, gzip\r\nContent-Length: " +
                std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
  });
  TempDir dir;
  const std::string name = dir.write("File_1", "the good file");
  QtEventLoop loop;
  CurlTransferService service(loop);
  const Ended ended =
      RunTransfer(service, Request(server.url("/bomb"), name, TransferBackEnd::SystemDownload));
  EXPECT_FALSE(ended.committed);
  EXPECT_EQ(ended.outcome.systemCode, INET_E_DOWNLOAD_FAILURE);
  EXPECT_EQ(ended.outcome.errorText,
            "Refused: the compressed answer unpacks to more than 1000 times its size");
  EXPECT_EQ(ReadWholeFile(name), "the good file");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"File_1"});
}

TEST(HostileCompression, TheLargestFileAllowedCountsUnpackedBytes) {
  // 64 KiB of text compressed once to 179 bytes: an ordinary answer, within the unpacking
  // bound, whose length on the wire is far below the limit and whose file is above it.
  std::string text;
  for (int i = 0; i < 4096; ++i) text += "0123456789abcdef";
  const std::string gzip = FromHex(
      "1f8b0800000000000203edc7c901c0100000b09594bac641d97f840e22f9253c31bdb9d4d6c75cdf3ec1dddd"
      "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
      "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
      "ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddaffc0f3ce2b89c00"
      "000100");
  ASSERT_EQ(gzip.size(), 179u);
  RawServer server([&gzip](const std::string &, RawAnswer &answer) {
    answer.Send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                std::to_string(gzip.size()) + "\r\n\r\n" + gzip);
  });
  TempDir dir;
  QtEventLoop loop;
  CurlTransferService service(loop);
  // Unpacked, it is kept whole without a limit, and refused under a limit below its size.
  const Ended whole = RunTransfer(
      service, Request(server.url("/text"), dir.folder() + "a", TransferBackEnd::SystemDownload));
  ASSERT_TRUE(whole.committed) << whole.error;
  EXPECT_EQ(ReadWholeFile(dir.path() / "a"), text);
  const Ended limited = RunTransfer(service, Request(server.url("/text"), dir.folder() + "b",
                                                     TransferBackEnd::SystemDownload, 16 << 10));
  EXPECT_FALSE(limited.committed);
  EXPECT_EQ(limited.outcome.errorText, "File too large: over the limit of 16K");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"a"});
}

} // namespace
} // namespace kestrawl
