// The bandwidth cap: the bucket's arithmetic, and transfers against a local server that
// measures the rate at which it sends.

#include "engine/rate_limit.hpp"

#include "engine/curl_transfers.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kestrawl {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::TestServer;

TEST(TokenBucket, DebtIsWaitedOffAtTheRateAndQuietTimeSavesOnlyATenthOfASecond) {
  TokenBucket bucket;
  bucket.Take(1 << 20, 0);
  EXPECT_EQ(bucket.WaitMs(0), 0) << "without a rate nothing waits";
  bucket.SetRate(1000, 0);
  EXPECT_EQ(bucket.WaitMs(0), 0);
  bucket.Take(500, 0);
  EXPECT_EQ(bucket.WaitMs(0), 500);
  EXPECT_EQ(bucket.WaitMs(200), 300);
  EXPECT_EQ(bucket.WaitMs(500), 0);
  // Ten quiet seconds save a tenth of a second's worth: 100 bytes, no more.
  bucket.Take(100, 10500);
  EXPECT_EQ(bucket.WaitMs(10500), 0);
  bucket.Take(1, 10500);
  EXPECT_EQ(bucket.WaitMs(10500), 1);
  // Lifted, the cap holds nothing back.
  bucket.SetRate(0, 10500);
  EXPECT_EQ(bucket.WaitMs(10500), 0);
}

// A server that sends /measured/<size> in pieces and notes when each piece left, with small
// send buffers so that what it has sent is close to what the client has taken.
class MeasuringServer {
public:
  MeasuringServer()
      : server_([this](httplib::Server &server) {
          server.set_socket_options([](socket_t socket) {
            const int yes = 1;
            const int buffer = 32 * 1024;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
          });
          server.Get(R"(/measured/(\d+))", [this](const httplib::Request &request,
                                                  httplib::Response &response) {
            const size_t size = std::stoul(request.matches[1]);
            auto body = std::make_shared<const std::string>(TestServer::FileContent(size));
            response.set_content_provider(
                size, "application/octet-stream",
                [this, body](size_t offset, size_t, httplib::DataSink &sink) {
                  const size_t piece = std::min<size_t>(16 * 1024, body->size() - offset);
                  if (!sink.write(body->data() + offset, piece)) return false;
                  Note(piece);
                  return true;
                });
          });
        }) {}

  std::string url(const std::string &path) const { return server_.url(path); }

  // Bytes a second sent from the first piece to the last.
  double WholeRate() const {
    std::lock_guard lock(mutex_);
    if (sent_.size() < 2) return 0;
    const double seconds =
        std::chrono::duration<double>(sent_.back().first - sent_.front().first).count();
    const int64_t bytes = sent_.back().second - sent_.front().second;
    return seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  }

private:
  void Note(size_t bytes) {
    std::lock_guard lock(mutex_);
    const int64_t before = sent_.empty() ? 0 : sent_.back().second;
    sent_.emplace_back(std::chrono::steady_clock::now(), before + static_cast<int64_t>(bytes));
  }

  mutable std::mutex mutex_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, int64_t>> sent_;
  TestServer server_;
};

TEST(BandwidthCap, TransfersStartingAndEndingShareTheCapOfTheWholeRun) {
  MeasuringServer server;
  TempDir dir;
  QtEventLoop loop;
  CurlTransferService service{loop, TransferTimeouts{10000, 10000}};
  constexpr int64_t kCap = 2 << 20;
  // Four transfers of different lengths: as each ends, the others take its share.
  const std::vector<size_t> sizes = {512 << 10, 1 << 20, 1536 << 10, 3 << 20};
  std::vector<TransferId> ids;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < sizes.size(); ++i) {
    TransferRequest request;
    request.address = server.url("/measured/" + std::to_string(sizes[i]));
    request.fileName = dir.folder() + std::to_string(i);
    request.limitRate = kCap;
    ids.push_back(service.Start(request));
  }
  const int64_t until = loop.NowMs() + 60000;
  const auto allEnded = [&] {
    return std::all_of(ids.begin(), ids.end(),
                       [&](TransferId id) { return service.Outcome(id) != nullptr; });
  };
  while (!allEnded() && loop.NowMs() < until) service.Wait(until);
  ASSERT_TRUE(allEnded());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (size_t i = 0; i < ids.size(); ++i) {
    std::string error;
    ASSERT_TRUE(service.Commit(ids[i], error)) << error;
    EXPECT_EQ(ReadWholeFile(dir.path() / std::to_string(i)), TestServer::FileContent(sizes[i]));
  }
  // What the client took in over the whole run is never over the cap but by the bucket's
  // tenth of a second (a cap per transfer, not shared, would give twice the cap here, the four
  // transfers running side by side until the longest ends), and under it only as far as a
  // loaded machine may fall behind (shares not handed on as transfers end would give half the
  // cap, the longest transfer going on alone at its quarter; a transfer left held, less).
  int64_t total = 0;
  for (const size_t size : sizes) total += static_cast<int64_t>(size);
  const double rate = static_cast<double>(total) / seconds;
  EXPECT_LT(rate, kCap * 1.25);
  EXPECT_GT(rate, kCap * 0.7);
  // The server's own view holds it to no upper bound: the buffers between it and the client,
  // and a moment in which its thread was starved on a loaded machine, let it see bursts (1.7
  // times the cap was seen while the client took in exactly the cap). scripts/bench measures
  // the rate closely (rate_cap_error).
  EXPECT_GT(server.WholeRate(), kCap * 0.5);
}

} // namespace
} // namespace kestrawl
