// The transfer service against the local test server, on the program's event loop: several
// transfers at once, cancelling one under way, the answers a run looks at (busy servers,
// connections reset, web pages), and files put in place only when committed.

#include "engine/curl_transfers.hpp"

#include "engine/request_headers.hpp"
#include "engine/system_download_codes.hpp"
#include "fixtures/temp_dir.hpp"
#include "support/sha256.hpp"
#include "fixtures/test_server.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadWholeFile;
using test::TempDir;
using test::TestServer;

class CurlTransfers : public ::testing::Test {
protected:
  TransferRequest Request(const std::string &path, const std::string &name,
                          TransferBackEnd backEnd = TransferBackEnd::Client) {
    return {server.url(path), dir.folder() + name, backEnd, false, {}, {}, false};
  }
  // Handles events until the condition holds; false when it did not within the time.
  bool WaitFor(const std::function<bool()> &condition, int64_t milliseconds = 5000) {
    const int64_t until = loop.NowMs() + milliseconds;
    while (!condition()) {
      if (loop.NowMs() >= until) return false;
      service.Wait(std::min(until, loop.NowMs() + 20));
    }
    return true;
  }
  const TransferOutcome &Finish(TransferId id) {
    EXPECT_TRUE(WaitFor([&] { return service.Outcome(id) != nullptr; }));
    static const TransferOutcome none;
    const TransferOutcome *outcome = service.Outcome(id);
    return outcome != nullptr ? *outcome : none;
  }

  TestServer server;
  TempDir dir;
  QtEventLoop loop;
  CurlTransferService service{loop, TransferTimeouts{5000, 5000}};
};

TEST_F(CurlTransfers, SeveralRunAtOnceAndEachIsPutInPlaceOnlyWhenCommitted) {
  std::vector<TransferId> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(service.Start(Request("/slow/100?gated=1&steps=50", std::to_string(i))));
  }
  // Every request reaches the server while none of the answers is complete.
  ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 4; }));
  EXPECT_EQ(service.InFlight(), 4u);
  EXPECT_EQ(server.ConnectionCount(), 4u);
  for (int i = 0; i < 4; ++i) server.OpenGate();
  for (const TransferId id : ids) EXPECT_TRUE(Finish(id).ok);

  // Ended, the files wait under temporary names.
  EXPECT_EQ(FolderEntries(dir.path()).size(), 4u);
  for (const std::string &entry : FolderEntries(dir.path())) EXPECT_TRUE(entry.ends_with(".part"));
  std::string error;
  for (const TransferId id : ids) EXPECT_TRUE(service.Commit(id, error)) << error;
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(ReadWholeFile(dir.path() / "3"), TestServer::FileContent(100));
}

TEST_F(CurlTransfers, TheClientsTransfersShareItsCookies) {
  ASSERT_TRUE(Finish(service.Start(Request("/cookie/set", "set"))).ok);
  std::vector<TransferId> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(service.Start(Request("/cookie/required", "r" + std::to_string(i))));
  }
  for (const TransferId id : ids) {
    const TransferOutcome &outcome = Finish(id);
    EXPECT_TRUE(outcome.ok) << outcome.errorText;
  }
}

TEST_F(CurlTransfers, CancellingATransferUnderWayLeavesTheFolderAsItWas) {
  for (const TransferBackEnd backEnd : {TransferBackEnd::Client, TransferBackEnd::SystemDownload}) {
    SCOPED_TRACE(backEnd == TransferBackEnd::Client ? "client" : "system download");
    const std::string name = dir.write("file.bin", "keep me");
    server.ClearRequests();
    const TransferId id = service.Start(Request("/stall/100000?after=30000", "file.bin", backEnd));
    // Part of the body has reached the temporary file.
    ASSERT_TRUE(WaitFor([&] {
      const auto entries = FolderEntries(dir.path());
      return entries.size() == 2 &&
             fs::file_size(dir.path() / (entries[0] == "file.bin" ? entries[1] : entries[0])) > 0;
    }));
    service.Cancel(id);
    EXPECT_EQ(service.Outcome(id), nullptr);
    EXPECT_EQ(service.InFlight(), 0u);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
    EXPECT_EQ(ReadWholeFile(name), "keep me");
    EXPECT_TRUE(server.WaitForHeldResponsesToEnd(2000)) << "the connection was given up";
  }
}

TEST_F(CurlTransfers, CancellingAnEndedTransferRemovesItsFile) {
  const TransferId id = service.Start(Request("/files/100", "file.bin"));
  ASSERT_TRUE(Finish(id).ok);
  service.Cancel(id);
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// The body's digest is that of the file put in place; a request that asks for no hashing gets
// the same file and no digest.
TEST_F(CurlTransfers, TheDigestIsOfTheFileAndOnlyWhereAskedFor) {
  for (const TransferBackEnd backEnd : {TransferBackEnd::Client, TransferBackEnd::SystemDownload}) {
    for (const bool hashBody : {true, false}) {
      const std::string name = hashBody ? "hashed.bin" : "plain.bin";
      TransferRequest request = Request("/files/70000", name, backEnd);
      request.hashBody = hashBody;
      const TransferId id = service.Start(request);
      const TransferOutcome outcome = Finish(id);
      std::string error;
      ASSERT_TRUE(service.Commit(id, error)) << error;
      const std::string content = ReadWholeFile(dir.folder() + name);
      EXPECT_EQ(content.size(), 70000u);
      EXPECT_EQ(outcome.sha256, hashBody ? Sha256Hex(content) : "");
    }
  }
}

// The listener hears of progress only once the library has returned, so what it does there
// (paint, handle the user's commands, start and cancel transfers) cannot reach into the
// library from inside itself: here it cancels the transfer it hears of and starts another.
TEST_F(CurlTransfers, TheListenerMayStartAndCancelTransfersWhenItHearsOfProgress) {
  struct Reentering : TransferListener {
    CurlTransferService *service = nullptr;
    TransferRequest next;
    TransferId cancelled = 0;
    TransferId started = 0;
    std::vector<std::string> heard;
    void OnWorkBegin(TransferId id, int64_t total) override {
      heard.push_back("begin " + std::to_string(id) + " " + std::to_string(total));
    }
    void OnWork(TransferId id, int64_t count) override {
      heard.push_back("work " + std::to_string(id));
      if (cancelled != 0 || count <= 0) return;
      cancelled = id;
      service->Cancel(id);
      started = service->Start(next);
    }
    void OnWorkEnd(TransferId id) override { heard.push_back("end " + std::to_string(id)); }
  } listener;
  listener.service = &service;
  listener.next = Request("/files/3000", "second.bin");
  service.SetListener(&listener);
  dir.write("first.bin", "keep me");
  const TransferId first = service.Start(Request("/stall/100000?after=30000", "first.bin"));
  ASSERT_TRUE(WaitFor([&] { return listener.started != 0; }));
  EXPECT_EQ(listener.cancelled, first);
  EXPECT_EQ(service.Outcome(first), nullptr);
  ASSERT_TRUE(Finish(listener.started).ok);
  std::string error;
  EXPECT_TRUE(service.Commit(listener.started, error)) << error;
  service.SetListener(nullptr);

  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"first.bin", "second.bin"}));
  EXPECT_EQ(ReadWholeFile(dir.path() / "first.bin"), "keep me");
  EXPECT_EQ(ReadWholeFile(dir.path() / "second.bin"), TestServer::FileContent(3000));
  ASSERT_GE(listener.heard.size(), 4u);
  const std::string one = std::to_string(first);
  EXPECT_EQ(listener.heard[0], "begin " + one + " 100000");
  EXPECT_EQ(listener.heard[1], "work " + one);
  EXPECT_EQ(listener.heard[2], "end " + one) << "the cancelled transfer ends at once";
  const std::string two = std::to_string(listener.started);
  EXPECT_EQ(listener.heard[3], "begin " + two + " 3000");
  EXPECT_EQ(listener.heard.back(), "end " + two);
  for (size_t i = 4; i + 1 < listener.heard.size(); ++i) {
    EXPECT_EQ(listener.heard[i], "work " + two);
  }
  EXPECT_TRUE(server.WaitForHeldResponsesToEnd(2000)) << "the connection was given up";
}

// What an ended transfer tells the run about its answer.
struct AnswerCase {
  const char *name;
  std::string path;
  TransferBackEnd backEnd;
  bool ok;
  long status;
  bool resetBeforeAnyByte;
  std::string retryAfter;
  std::string errorText;
  int32_t systemCode;
};

void PrintTo(const AnswerCase &c, std::ostream *os) {
  *os << c.name;
}

class CurlAnswers : public CurlTransfers, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CurlAnswers, TellTheRunWhatItLooksAt) {
  const AnswerCase &c = GetParam();
  const TransferId id = service.Start(Request(c.path, "file.bin", c.backEnd));
  const TransferOutcome outcome = Finish(id);
  EXPECT_EQ(outcome.ok, c.ok);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.resetBeforeAnyByte, c.resetBeforeAnyByte);
  EXPECT_EQ(outcome.retryAfter, c.retryAfter);
  EXPECT_EQ(outcome.errorText, c.errorText);
  EXPECT_EQ(outcome.systemCode, c.systemCode);
  std::string error;
  EXPECT_EQ(service.Commit(id, error), c.ok);
  EXPECT_EQ(fs::exists(dir.path() / "file.bin"), c.ok);
}

const auto kClient = TransferBackEnd::Client;
const auto kSystem = TransferBackEnd::SystemDownload;

INSTANTIATE_TEST_SUITE_P(
    Cases, CurlAnswers,
    ::testing::Values(AnswerCase{"a file", "/files/10", kClient, true, 200, false, "",
                                 "Unknown Error", 0},
                      AnswerCase{"busy with a wait", "/busy/10?status=429&retry_after=7", kClient,
                                 false, 429, false, "7", "HTTP/1.1 429 Too Many Requests", 0},
                      AnswerCase{"busy without", "/busy/10", kClient, false, 503, false, "",
                                 "HTTP/1.1 503 Service Unavailable", 0},
                      AnswerCase{"reset before any byte", "/reset", kClient, false, 0, true, "",
                                 "Recv failure: Connection reset by peer", 0},
                      AnswerCase{"reset mid-body", "/cut/5000?after=100", kClient, false, 200,
                                 false, "", "Recv failure: Connection reset by peer", 0},
                      AnswerCase{"system download: busy", "/busy/10?retry_after=3", kSystem, false,
                                 503, false, "3", "Unknown Error", INET_E_DOWNLOAD_FAILURE},
                      AnswerCase{"system download: reset before any byte", "/reset", kSystem, false,
                                 0, true, "", "Unknown Error", INET_E_DOWNLOAD_FAILURE},
                      AnswerCase{"system download: a file", "/files/10", kSystem, true, 200, false,
                                 "", "Unknown Error", S_OK}));

// Web pages sent in place of files, with the option on.
struct PageCase {
  const char *name;
  std::string path;
  TransferBackEnd backEnd;
  bool rejectPages;
  bool ok;
};

void PrintTo(const PageCase &c, std::ostream *os) {
  *os << c.name;
}

class RejectPages : public CurlTransfers, public ::testing::WithParamInterface<PageCase> {};

TEST_P(RejectPages, APageForAFileIsAnErrorThatKeepsTheOldFile) {
  const PageCase &c = GetParam();
  const std::string name = dir.write("file.bin", "keep me");
  TransferRequest request = Request(c.path, "file.bin", c.backEnd);
  request.rejectPages = c.rejectPages;
  const TransferId id = service.Start(request);
  const TransferOutcome outcome = Finish(id);
  EXPECT_EQ(outcome.ok, c.ok);
  std::string error;
  EXPECT_EQ(service.Commit(id, error), c.ok);
  if (!c.ok) {
    EXPECT_EQ(outcome.errorText, "Not a file: the server sent a web page");
    EXPECT_EQ(ReadWholeFile(name), "keep me");
  }
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectPages,
    ::testing::Values(PageCase{"an image address", "/page/photo.jpg", kClient, true, false},
                      PageCase{"with a query", "/page/photo.JPG?size=2", kClient, true, false},
                      PageCase{"system download", "/page/photo.jpg", kSystem, true, false},
                      PageCase{"a page's address", "/page/index.html", kClient, true, true},
                      PageCase{"an address without extension", "/page/gallery", kClient, true,
                               true},
                      PageCase{"a script's address", "/page/get.php?id=5", kClient, true, true},
                      PageCase{"option off", "/page/photo.jpg", kClient, false, true},
                      PageCase{"a file that is no page", "/files/10?x=.jpg", kClient, true, true}));

// --- Request headers and cookies from a file, as the echo route sees them ------------------------

class RequestHeadersSent : public CurlTransfers {
protected:
  // The request as the server received it, after a transfer of the echo route.
  test::RecordedRequest Echo(TransferBackEnd backEnd, const std::string &path = "/headers") {
    const TransferId id = service.Start(Request(path, "echo", backEnd));
    EXPECT_TRUE(Finish(id).ok) << Finish(id).errorText;
    service.Cancel(id);
    return server.LastRequest();
  }
  void Set(const RequestHeaderSettings &settings) {
    RequestHeaders headers;
    ASSERT_EQ(CheckRequestHeaders(settings, headers), "");
    service.SetRequestHeaders(headers);
  }
};

TEST_F(RequestHeadersSent, DesignValuesSendTheHeadersOfEachBackEndAsBefore) {
  Set(RequestHeaderSettings{});
  const test::RecordedRequest client = Echo(kClient);
  EXPECT_EQ(client.Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(client.Header("Accept"), "text/html, */*");
  EXPECT_FALSE(client.HasHeader("Referer"));
  const test::RecordedRequest system = Echo(kSystem);
  EXPECT_EQ(system.Header("User-Agent"), CurlTransferService::SystemUserAgent);
  EXPECT_EQ(system.Header("Accept"), "*/*");
  EXPECT_FALSE(system.HasHeader("Referer"));
}

TEST_F(RequestHeadersSent, TheValuesSetGoWithTheRequestsOfBothBackEnds) {
  RequestHeaderSettings settings;
  settings.userAgent = "Mozilla/5.0 (X11) Firefox/140.0";
  settings.referer = "https://gallery.example/album?id=3";
  settings.extraHeaders = "X-Token: abc\r\n\nAccept-Language:  de \n";
  Set(settings);
  for (const TransferBackEnd backEnd : {kClient, kSystem}) {
    SCOPED_TRACE(backEnd == kClient ? "client" : "system download");
    const test::RecordedRequest request = Echo(backEnd);
    EXPECT_EQ(request.Header("User-Agent"), settings.userAgent);
    EXPECT_EQ(request.Header("Referer"), settings.referer);
    EXPECT_EQ(request.Header("X-Token"), "abc");
    EXPECT_EQ(request.Header("Accept-Language"), "de");
  }
}

TEST_F(RequestHeadersSent, AnExtraAcceptReplacesTheClientsAndAnEmptyUserAgentSendsNone) {
  RequestHeaderSettings settings;
  settings.userAgent = "";
  settings.extraHeaders = "accept: image/*";
  Set(settings);
  for (const TransferBackEnd backEnd : {kClient, kSystem}) {
    SCOPED_TRACE(backEnd == kClient ? "client" : "system download");
    const test::RecordedRequest request = Echo(backEnd);
    EXPECT_EQ(request.Header("Accept"), "image/*");
    EXPECT_FALSE(request.HasHeader("User-Agent"));
  }
}

TEST_F(RequestHeadersSent, CookiesFromAFileGoOnlyWhereTheyBelong) {
  // The first cookie fits everywhere on 127.0.0.1, the second only below /cookie, the third
  // belongs to another host. (The secure flag is the library's to keep; it counts the loopback
  // address as secure, so no test here can show it.)
  const std::string text = "# Netscape HTTP Cookie File\n"
                           "127.0.0.1\tFALSE\t/\tFALSE\t0\tkestrawl_session\tc00k1e\n"
                           "127.0.0.1\tFALSE\t/cookie\tFALSE\t0\tpath_only\tp\n"
                           "other.example\tFALSE\t/\tFALSE\t0\telsewhere\te\n";
  const CookieFileResult cookies = ParseCookiesText("cookies.txt", text);
  ASSERT_EQ(cookies.error, "");
  service.AddCookies(cookies.lines);
  for (const TransferBackEnd backEnd : {kClient, kSystem}) {
    SCOPED_TRACE(backEnd == kClient ? "client" : "system download");
    const std::string below = Echo(backEnd, "/cookie/required").Header("Cookie");
    EXPECT_NE(below.find("kestrawl_session=c00k1e"), std::string::npos) << below;
    EXPECT_NE(below.find("path_only=p"), std::string::npos) << below;
    EXPECT_EQ(below.find("elsewhere"), std::string::npos) << below;
    const std::string elsewhere = Echo(backEnd, "/headers").Header("Cookie");
    EXPECT_EQ(elsewhere, "kestrawl_session=c00k1e");
  }
  // Read into memory only: nothing was written beside the files fetched.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{});
}

} // namespace
} // namespace kestrawl

namespace kestrawl {
namespace {

struct RedirectCase {
  const char *name;
  std::string path;
  bool follow;
  bool ok;
  long status;
  std::string errorText;       // "" after a success
  std::string redirectAddress; // a path on the server, or ""
};

void PrintTo(const RedirectCase &c, std::ostream *os) {
  *os << c.name;
}

class ClientRedirections : public CurlTransfers,
                           public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(ClientRedirections, AreFollowedOnlyWhenAsked) {
  const RedirectCase &c = GetParam();
  TransferRequest request = Request(c.path, "file.bin");
  request.followRedirects = c.follow;
  const TransferId id = service.Start(request);
  const TransferOutcome outcome = Finish(id);
  EXPECT_EQ(outcome.ok, c.ok) << outcome.errorText;
  EXPECT_EQ(outcome.status, c.status);
  if (!c.ok) {
    EXPECT_EQ(outcome.errorText, c.errorText);
  }
  EXPECT_EQ(outcome.redirectAddress,
            c.redirectAddress.empty() ? "" : server.url(c.redirectAddress));
  std::string error;
  ASSERT_EQ(service.Commit(id, error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(ReadWholeFile(dir.path() / "file.bin"), TestServer::FileContent(16));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientRedirections,
    ::testing::Values(RedirectCase{"NotFollowedByDesign", "/redirect", false, false, 302,
                                   "HTTP/1.1 302 Found", "/files/16"},
                      RedirectCase{"Followed", "/redirect", true, true, 200, "", ""},
                      RedirectCase{"PermanentFollowed", "/redirect/308", true, true, 200, "", ""},
                      RedirectCase{"RelativeNotFollowed", "/redirect/301?to=/files/16", false,
                                   false, 301, "HTTP/1.1 301 Moved Permanently", "/files/16"},
                      RedirectCase{"EndlessLoop", "/redirect-loop", true, false, 302,
                                   "Maximum (20) redirects followed", ""}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(ClientRedirectionCookies, TheCookiesSetOnTheWayAreSentAtItsEnd) {
  TestServer server([](httplib::Server &routes) {
    routes.Get("/login", [](const httplib::Request &, httplib::Response &res) {
      res.set_header("Set-Cookie", std::string(TestServer::CookieName) + "=" +
                                       TestServer::CookieValue + "; Path=/");
      res.set_redirect("/cookie/required");
    });
  });
  TempDir dir;
  QtEventLoop loop;
  CurlTransferService service{loop, TransferTimeouts{5000, 5000}};
  TransferRequest request = TransferRequest();
  request.address = server.url("/login");
  request.fileName = dir.folder() + "page";
  request.followRedirects = true;
  const TransferId id = service.Start(request);
  const int64_t until = loop.NowMs() + 5000;
  while (service.Outcome(id) == nullptr && loop.NowMs() < until) service.Wait(loop.NowMs() + 20);
  ASSERT_NE(service.Outcome(id), nullptr);
  EXPECT_TRUE(service.Outcome(id)->ok) << service.Outcome(id)->errorText;
  EXPECT_EQ(server.RequestCount(), 2u);
}

} // namespace
} // namespace kestrawl
