/*
 * Tests DownloadViaHTTP against a local TestServer through a CurlTransferService. Each test checks
 * the file on disk, the request the server recorded, the error text, and the progress events a
 * RecordingListener collects. The HttpDownload fixture builds a fresh server, temporary folder,
 * event loop and client for each test, and attaches its listener in the constructor so every
 * Download call reports into it. Failure cases run through a parameterised subclass that tries an
 * existing and a fresh file name, then requires the existing file untouched and nothing else in
 * the folder. Tests that change process-wide settings (proxy variables, the file size limit,
 * SIGXFSZ) restore them before their expectations run.
 */
#include "engine/back_ends.hpp"

#include "engine/curl_transfers.hpp"

#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sys/resource.h>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadWholeFile;
using test::TempDir;
using test::TestServer;

// Whole milliseconds on the steady clock, which wall-clock changes do not move; duration_cast
// truncates, so 149.9 ms counts as 149.
int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Records the client's progress events as text: "begin 1000", "work 5", "end".
class RecordingListener : public TransferListener {
public:
  // The total is the announced body length; the chunked test expects "begin 0" when the server
  // gives none.
  void OnWorkBegin(TransferId, int64_t total) override {
    events.push_back("begin " + std::to_string(total));
  }
  // The count is the bytes received so far, not the increment: three gated bytes give "work 1",
  // "work 2", "work 3".
  void OnWork(TransferId, int64_t count) override {
    events.push_back("work " + std::to_string(count));
  }
  void OnWorkEnd(TransferId) override { events.push_back("end"); }

  // Public so tests can compare the whole sequence or only its ends; ReportsProgressOfTheBody
  // copies another listener's events into it.
  std::vector<std::string> events;
};

// Members are built in declaration order, and the client takes the loop in its constructor, so
// loop must stay declared before client.
class HttpDownload : public ::testing::Test {
protected:
  // Set before any test body runs, so every Download reports here unless a test swaps in its own
  // listener.
  HttpDownload() { client.SetListener(&listener); }

  // Downloads the server path (or, when it does not start with "/", the address itself).
  bool Download(const std::string &pathOrAddress, const std::string &fileName) {
    const std::string address =
        pathOrAddress.starts_with("/") ? server.url(pathOrAddress) : pathOrAddress;
    // Success comes back as the bool; the message lands in the fixture's error, which the tests
    // read afterwards.
    return DownloadViaHTTP(client, address, fileName, error);
  }

  TestServer server;
  TempDir dir;
  QtEventLoop loop;
  // The first value is the connect limit and the second the silence allowed before a stall, both
  // 5000 ms here.
  CurlTransferService client{loop, TransferTimeouts{5000, 5000}};
  RecordingListener listener;
  std::string error;
};

TEST_F(HttpDownload, FetchesTheFileWithTheProgramsHeaders) {
  const std::string name = dir.folder() + "file.bin";
  ASSERT_TRUE(Download("/files/1000", name)) << error;
  // Even a success leaves the error text as "Unknown Error", so callers must judge by the return
  // value, not by an empty error.
  EXPECT_EQ(error, "Unknown Error");
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(1000));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});

  ASSERT_EQ(server.RequestCount(), 1u);
  const test::RecordedRequest request = server.LastRequest();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/files/1000");
  EXPECT_EQ(request.version, "HTTP/1.1");
  EXPECT_EQ(request.Header("Accept"), "text/html, */*");
  EXPECT_EQ(request.Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  // None of these may be sent by default: no credentials, no resume Range, no Accept-Encoding and
  // no body length on a GET.
  for (const char *absent : {"Authorization", "Range", "Cookie", "Accept-Encoding",
                             "Proxy-Authorization", "Content-Length"}) {
    EXPECT_FALSE(request.HasHeader(absent)) << absent;
  }
}

TEST_F(HttpDownload, FetchesBodiesOfEverySize) {
  // Covers an empty body, one and two bytes, exactly 64 KiB, and a body of several megabytes.
  for (const size_t size : {0u, 1u, 2u, 65536u, 3000000u}) {
    SCOPED_TRACE(size);
    const std::string name = dir.folder() + "file" + std::to_string(size);
    ASSERT_TRUE(Download("/files/" + std::to_string(size), name)) << error;
    EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(size));
  }
}

TEST_F(HttpDownload, FetchesABodyWithoutLength) {
  const std::string name = dir.folder() + "file.bin";
  ASSERT_TRUE(Download("/chunked/25000", name)) << error;
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(25000));
  ASSERT_FALSE(listener.events.empty());
  // Without a length, begin reports 0; the last work event before end still carries the full 25000
  // bytes.
  EXPECT_EQ(listener.events.front(), "begin 0");
  EXPECT_EQ(listener.events[listener.events.size() - 2], "work 25000");
  EXPECT_EQ(listener.events.back(), "end");
}

TEST_F(HttpDownload, ReplacesAnExistingFile) {
  // The old content is longer than the ten new bytes, so an old tail would show if the new body
  // were written over the old file's start.
  const std::string name = dir.write("file.bin", "an older content that is longer than the new");
  ASSERT_TRUE(Download("/files/10", name)) << error;
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(10));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
}

TEST_F(HttpDownload, SendsBlanksInTheAddressEncoded) {
  ASSERT_TRUE(Download("/files/3?name=a b", dir.folder() + "file.bin")) << error;
  // The space in the query reaches the server as %20.
  EXPECT_EQ(server.LastRequest().target, "/files/3?name=a%20b");
}

TEST_F(HttpDownload, ReportsProgressOfTheBody) {
  // Each byte is sent only once the client has reported the one before.
  class Gating : public RecordingListener {
  public:
    explicit Gating(TestServer &server) : server_(server) {}
    void OnWork(TransferId id, int64_t count) override {
      RecordingListener::OnWork(id, count);
      // Each report opens the gate for the next byte, so each byte gets its own work event and the
      // sequence is fixed.
      server_.OpenGate();
    }

  private:
    TestServer &server_;
  } gating(server);
  client.SetListener(&gating);
  ASSERT_TRUE(Download("/slow/3?gated=1", dir.folder() + "file.bin")) << error;
  // Copied into the fixture's listener only so the expectation reads the same as in the other
  // tests.
  listener.events = gating.events;
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"begin 3", "work 1", "work 2", "work 3", "end"}));
}

TEST_F(HttpDownload, KeepsOneConnectionForManyFiles) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Download("/files/100", dir.folder() + "file" + std::to_string(i))) << error;
  }
  // Failure answers leave the connection usable too.
  EXPECT_FALSE(Download("/status/404", dir.folder() + "missing"));
  EXPECT_FALSE(Download("/redirect", dir.folder() + "moved"));
  EXPECT_TRUE(Download("/files/100", dir.folder() + "last")) << error;
  // Eight requests in all (five files, the 404, the 302 and the last file), all over a single
  // connection.
  EXPECT_EQ(server.RequestCount(), 8u);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(HttpDownload, SendsCookiesBackToTheServerThatSetThem) {
  EXPECT_FALSE(Download("/cookie/required", dir.folder() + "a"));
  EXPECT_EQ(error, "HTTP/1.1 403 Forbidden");
  ASSERT_TRUE(Download("/cookie/set", dir.folder() + "b")) << error;
  ASSERT_TRUE(Download("/cookie/required", dir.folder() + "c")) << error;
  EXPECT_EQ(ReadWholeFile(dir.folder() + "c"), "cookie ok");
  EXPECT_EQ(server.LastRequest().Header("Cookie"),
            std::string(TestServer::CookieName) + "=" + TestServer::CookieValue);

  // The cookies belong to this client alone and are kept nowhere else.
  CurlTransferService other{loop};
  std::string otherError;
  // A second service starts without the first one's cookies, so the same request is refused again.
  EXPECT_FALSE(
      DownloadViaHTTP(other, server.url("/cookie/required"), dir.folder() + "d", otherError));
  EXPECT_EQ(otherError, "HTTP/1.1 403 Forbidden");
}

TEST_F(HttpDownload, IgnoresTheProxyEnvironment) {
  // A proxy that refuses every connection: a client that used it would fail.
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(test::ClosedPort());
  const char *names[] = {"http_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
  // Each variable's previous value is saved, or nullopt when it was unset, so it can be restored
  // or unset afterwards.
  std::vector<std::pair<const char *, std::optional<std::string>>> saved;
  for (const char *name : names) {
    const char *old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, deadProxy.c_str(), 1);
  }
  // The service is built after the variables are set, so a proxy read from the environment at
  // construction would be picked up.
  CurlTransferService fresh{loop};
  std::string freshError;
  const bool ok =
      DownloadViaHTTP(fresh, server.url("/files/10"), dir.folder() + "file.bin", freshError);
  // Restored before any expectation, since the environment is shared by the whole test process.
  for (const auto &[name, value] : saved) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  EXPECT_TRUE(ok) << freshError;
  EXPECT_EQ(server.LastRequest().target, "/files/10");
}

TEST_F(HttpDownload, DoesNotFollowARedirection) {
  EXPECT_FALSE(Download("/redirect", dir.folder() + "file.bin"));
  EXPECT_EQ(error, "HTTP/1.1 302 Found");
  // Only one request is made: the Location target is never fetched.
  EXPECT_EQ(server.RequestCount(), 1u);
}

// A transfer failure and the error text it must give.
struct FailureCase {
  const char *what;
  std::string address; // "/..." is a path on the test server
  std::string error;
  // When true, the error only has to start with this text, as for a refused connection whose
  // message goes on past the port.
  bool errorIsPrefix = false;
};

// Google Test calls this to show a case, so failures name it by its what text.
void PrintTo(const FailureCase &c, std::ostream *os) {
  *os << c.what;
}

class HttpDownloadFailure : public HttpDownload,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpDownloadFailure, KeepsTheFileAndGivesTheMessage) {
  const FailureCase &c = GetParam();
  const std::string existing = dir.write("existing.bin", "keep me");
  const std::string fresh = dir.folder() + "fresh.bin";

  for (const std::string &name : {existing, fresh}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Download(c.address, name));
    if (c.errorIsPrefix) {
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  EXPECT_EQ(ReadWholeFile(existing), "keep me");
  // Only existing.bin remains: the fresh name was never created and no other entry was left
  // behind.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"existing.bin"});
  // Whatever was begun was ended.
  EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "end"),
            std::count_if(listener.events.begin(), listener.events.end(),
                          [](const std::string &e) { return e.starts_with("begin"); }));
}

const std::string kClosed = "http://127.0.0.1:" + std::to_string(test::ClosedPort());

// HTTP failures give the status line and transport failures libcurl's own text; the short body
// stops after 100 of 5000 bytes, hence 4900 remaining.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpDownloadFailure,
    ::testing::Values(
        FailureCase{"not found", "/status/404", "HTTP/1.1 404 Not Found"},
        FailureCase{"server error", "/status/500", "HTTP/1.1 500 Internal Server Error"},
        FailureCase{"gone", "/status/410", "HTTP/1.1 410 Gone"},
        FailureCase{"not modified", "/status/304", "HTTP/1.1 304 Not Modified"},
        FailureCase{"redirect", "/redirect", "HTTP/1.1 302 Found"},
        FailureCase{"connection reset mid-body", "/cut/5000?after=100",
                    "Recv failure: Connection reset by peer"},
        FailureCase{"body shorter than its length", "/short/5000?after=100",
                    "transfer closed with 4900 bytes remaining to read"},
        FailureCase{"connection refused", kClosed + "/file.jpg",
                    "Failed to connect to 127.0.0.1 port", true},
        FailureCase{"unsupported scheme", "ftp://127.0.0.1/file.jpg",
                    "Protocol \"ftp\" not supported or disabled in libcurl"},
        FailureCase{"local file", "file:///etc/hostname",
                    "Protocol \"file\" not supported or disabled in libcurl"},
        FailureCase{"empty address", "", "URL using bad/illegal format or missing URL"}));

TEST_F(HttpDownload, ABodyTheDiskCannotHoldIsRefusedBeforeItComes) {
  const std::string name = dir.write("file.bin", "keep me");
  EXPECT_FALSE(Download("/huge", name));
  EXPECT_EQ(error, "Cannot write file \"" + name + "\". No space left on device");
  EXPECT_EQ(ReadWholeFile(name), "keep me");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
}

TEST_F(HttpDownload, AMissingFolderFailsWithTheCreationMessage) {
  const std::string name = dir.folder() + "missing/file.bin";
  EXPECT_FALSE(Download("/files/100", name));
  EXPECT_EQ(error, "Cannot create file \"" + name + "\". No such file or directory");
  // The request is still made, so the missing folder shows only when the file is created for the
  // answer.
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST_F(HttpDownload, ADestinationThatIsAFolderStaysAFolder) {
  fs::create_directory(dir.path() / "file.bin");
  const std::string name = dir.folder() + "file.bin";
  EXPECT_FALSE(Download("/files/100", name));
  EXPECT_EQ(error, "Cannot create file \"" + name + "\". Is a directory");
  EXPECT_TRUE(fs::is_directory(name));
}

TEST_F(HttpDownload, AWriteFailingPartWayKeepsTheOldFile) {
  const std::string name = dir.write("file.bin", "keep me");
  // Ignored, SIGXFSZ no longer ends the process when a write passes the limit; the write fails
  // with EFBIG instead, reported as "File too large".
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  // Only the soft limit drops, to 4096 bytes, so the 100000-byte body fails part-way; the hard
  // limit is kept so the old limit can be set back.
  limited.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limited);
  const bool ok = Download("/files/100000", name);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "Cannot write file \"" + name + "\". File too large");
  EXPECT_EQ(ReadWholeFile(name), "keep me");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
}

TEST_F(HttpDownload, AStalledServerEndsInTheStallTimeOut) {
  // 150 ms of silence ends each transfer; the paths stall after 10 body bytes, before any body
  // byte, and before any answer at all.
  client.SetTimeouts(TransferTimeouts{5000, 150});
  const std::string name = dir.folder() + "file.bin";
  for (const char *path : {"/stall/1000?after=10", "/stall/1000", "/hang"}) {
    SCOPED_TRACE(path);
    listener.events.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Download(path, name));
    const int64_t elapsed = MillisecondsSince(start);
    EXPECT_EQ(error, "Read timed out: nothing received for 0.15 seconds");
    // The run's clock counts whole milliseconds, so the stall may end a fraction of one
    // before this test's own clock has 150.
    EXPECT_GE(elapsed, 145);
    // Far below the 5000 ms connect limit, so the stall limit is what ended it.
    EXPECT_LT(elapsed, 1500);
    EXPECT_FALSE(fs::exists(name));
    // A transfer that hangs before its answer may report no events, so end is checked only when
    // some exist.
    if (!listener.events.empty()) {
      EXPECT_EQ(listener.events.back(), "end");
    }
  }
  // Held server responses must also finish, so they do not spill into a later test.
  EXPECT_TRUE(server.WaitForHeldResponsesToEnd(2000));
}

TEST_F(HttpDownload, ASlowButSteadyServerIsNotAStall) {
  client.SetTimeouts(TransferTimeouts{5000, 400});
  // 6 pieces 80 ms apart: more than the stall limit in all, but never a gap as long.
  ASSERT_TRUE(Download("/slow/6?delay_ms=80", dir.folder() + "file.bin")) << error;
  EXPECT_EQ(ReadWholeFile(dir.folder() + "file.bin"), TestServer::FileContent(6));
}

TEST_F(HttpDownload, ADeadServerEndsInTheConnectTimeOut) {
  test::UnansweredPort dead;
  client.SetTimeouts(TransferTimeouts{200, 5000});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Download(dead.baseUrl() + "/file.jpg", dir.folder() + "file.jpg"));
  const int64_t elapsed = MillisecondsSince(start);
  EXPECT_EQ(error, "Connect timed out: no connection within 0.2 seconds");
  // 190 rather than 200 leaves room for the run counting whole milliseconds.
  EXPECT_GE(elapsed, 190);
  EXPECT_LT(elapsed, 1500);
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST_F(HttpDownload, AListenerErrorEndsTheTransfer) {
  class Failing : public RecordingListener {
  public:
    void OnWork(TransferId, int64_t) override { throw std::runtime_error("the window is gone"); }
  } failing;
  client.SetListener(&failing);
  const std::string name = dir.folder() + "file.bin";
  EXPECT_FALSE(Download("/files/100", name));
  EXPECT_EQ(error, "the window is gone");
  // Failing's OnWork throws without recording, so only begin is logged, and end still follows the
  // exception.
  EXPECT_EQ(failing.events, (std::vector<std::string>{"begin 100", "end"}));
  EXPECT_FALSE(fs::exists(name));
}

TEST(HttpsDownload, RefusesAServerWhoseCertificateIsNotTrusted) {
  TestServer server({}, true);
  TempDir dir;
  QtEventLoop loop;
  CurlTransferService client{loop};
  std::string error;
  EXPECT_FALSE(DownloadViaHTTP(client, server.url("/files/10"), dir.folder() + "f", error));
  EXPECT_EQ(error, "SSL certificate problem: self-signed certificate");
  // No request reaches the server, because the certificate is refused before any HTTP is sent.
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

} // namespace
} // namespace kestrawl
