/*
 * Tests for URLDownloadToFile and DownloadViaIE. Most tests run a real CurlTransferService against
 * a local test server and write into a temporary folder. They check the returned code, the file's
 * bytes, and that the folder holds nothing but the expected entries afterwards. Failure cases run
 * through both functions with the same address. The mapping DownloadViaIE applies to each answer
 * is checked with a fake service that returns codes or throws. Environment variables and the
 * file-size limit are changed for single tests and put back.
 */
#include "engine/back_ends.hpp"

#include "engine/curl_transfers.hpp"
#include "engine/system_download_codes.hpp"
#include "fake_transfer_service.hpp"

#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "platform/core/qt_event_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;
using test::FolderEntries;
using test::ReadWholeFile;
using test::TempDir;
using test::TestServer;

// Sets (or, with nullopt, removes) an environment variable for the length of a test.
class ScopedEnvironment {
public:
  // The previous value is saved before anything is changed, so the destructor can restore it; with
  // no previous value, old_ stays empty.
  ScopedEnvironment(const char *name, std::optional<std::string> value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Restores the saved value, or removes the variable if it had none before the constructor ran.
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

private:
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // string literal.
  const char *name_;
  std::optional<std::string> old_;
};

// Short limits, so the tests of dead and stalled servers stay fast.
const TransferTimeouts kShort{300, 200};

// Members are built in declaration order, so loop exists before service takes it, and service is
// destroyed first. kShort keeps timeout cases short.
class SystemDownload : public ::testing::Test {
protected:
  TestServer server;
  TempDir dir;
  QtEventLoop loop;
  CurlTransferService service{loop, kShort};
};

// The folder listing proves that no temporary or partial file is left next to the result.
TEST_F(SystemDownload, WritesTheResourceToTheFile) {
  const std::string name = dir.folder() + "file.bin";
  EXPECT_EQ(URLDownloadToFile(service, server.url("/files/70000"), name), S_OK);
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(70000));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
  EXPECT_EQ(server.LastRequest().target, "/files/70000");
}

// The old content is longer than 10 bytes, so an exact match shows the file was replaced rather
// than overwritten in place with a leftover tail.
TEST_F(SystemDownload, ReplacesAnExistingFile) {
  const std::string name = dir.write("file.bin", "an older and longer content");
  EXPECT_EQ(URLDownloadToFile(service, server.url("/files/10"), name), S_OK);
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(10));
}

// The last request the server saw is the redirect's target, so the client made a second request.
TEST_F(SystemDownload, FollowsRedirections) {
  const std::string name = dir.folder() + "file.bin";
  EXPECT_EQ(URLDownloadToFile(service, server.url("/redirect"), name), S_OK);
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(16));
  EXPECT_EQ(server.LastRequest().target, "/files/16");
}

TEST_F(SystemDownload, FetchesABodyWithoutLength) {
  const std::string name = dir.folder() + "file.bin";
  EXPECT_EQ(URLDownloadToFile(service, server.url("/chunked/25000"), name), S_OK);
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(25000));
}

// A non-empty Accept-Encoding header lets the server compress the answer; finding plain text in
// the file shows the client decoded it.
TEST_F(SystemDownload, UnpacksACompressedAnswer) {
  const std::string name = dir.folder() + "headers.txt";
  EXPECT_EQ(URLDownloadToFile(service, server.url("/headers"), name), S_OK);
  EXPECT_FALSE(server.LastRequest().Header("Accept-Encoding").empty());
  // The echo is text, which the server compresses; the file holds it readable.
  EXPECT_NE(ReadWholeFile(name).find("Accept-Encoding: "), std::string::npos);
}

// The first provider call (offset 0) sends 1000 bytes. The second call polls the folder every 2
// ms, holding the mutex, until its single entry holds exactly that first half. Only then does it
// send the rest.
TEST_F(SystemDownload, WritesTheDataAsItArrivesUnderATemporaryName) {
  // The answer's second half waits until the first half has reached the disk, and looks at
  // the folder meanwhile.
  std::mutex mutex;
  std::vector<std::string> seen;
  std::string partialContent;
  const std::string half = TestServer::FileContent(2000).substr(0, 1000);
  TestServer gated([&](httplib::Server &s) {
    s.Get("/two-halves", [&](const httplib::Request &, httplib::Response &res) {
      res.set_content_provider(
          2000, "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink &sink) {
            const std::string body = TestServer::FileContent(2000);
            if (offset == 0) return sink.write(body.data(), 1000);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            std::lock_guard lock(mutex);
            // The 5 s deadline stops the server thread hanging if the half never reaches disk. In
            // that case seen and partialContent keep their last values, and the assertions below
            // fail.
            while (partialContent != half && std::chrono::steady_clock::now() < deadline) {
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
              seen = FolderEntries(dir.path());
              partialContent = seen.size() == 1 ? ReadWholeFile(dir.path() / seen[0]) : "";
            }
            return sink.write(body.data() + 1000, 1000);
          });
    });
  });
  const std::string name = dir.folder() + "file.bin";
  EXPECT_EQ(URLDownloadToFile(service, gated.url("/two-halves"), name), S_OK);
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0], "file.bin");
  EXPECT_EQ(partialContent, half);
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(2000));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
}

// The .invalid host cannot resolve, so success proves the request went through http_proxy. The
// proxy matches the absolute-form target. Both spellings of no_proxy are removed so an inherited
// value cannot bypass the proxy.
TEST_F(SystemDownload, HonoursTheProxyEnvironment) {
  TestServer proxy([](httplib::Server &s) {
    s.Get(R"(http://kestrawl\.invalid/.*)", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("through the proxy", "text/plain");
    });
  });
  ScopedEnvironment httpProxy("http_proxy", proxy.baseUrl());
  ScopedEnvironment noProxy("no_proxy", std::nullopt);
  ScopedEnvironment noProxyUpper("NO_PROXY", std::nullopt);
  const std::string name = dir.folder() + "file.txt";
  EXPECT_EQ(URLDownloadToFile(service, "http://kestrawl.invalid/file.txt", name), S_OK);
  EXPECT_EQ(ReadWholeFile(name), "through the proxy");
  EXPECT_EQ(proxy.LastRequest().target, "http://kestrawl.invalid/file.txt");
}

// A failure and the code the function must give.
struct FailureCase {
  const char *what;
  std::string address; // "/..." is a path on the test server
  int32_t code;
};

// Lets gtest print a parameter by its description instead of its raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) {
  *os << c.what;
}

class SystemDownloadFailure : public SystemDownload,
                              public ::testing::WithParamInterface<FailureCase> {};

// URLDownloadToFile targets an existing file, which must keep its content. DownloadViaIE targets a
// new name, which must never appear. Both report failure.
TEST_P(SystemDownloadFailure, KeepsTheFileAndLeavesNothingBehind) {
  const FailureCase &c = GetParam();
  // Only addresses starting with "/" are resolved on the test server; the others, the empty one
  // included, are passed unchanged.
  const std::string address = c.address.starts_with("/") ? server.url(c.address) : c.address;
  const std::string existing = dir.write("existing.bin", "keep me");
  const std::string fresh = dir.folder() + "fresh.bin";

  EXPECT_EQ(URLDownloadToFile(service, address, existing), c.code);
  std::string error;
  EXPECT_FALSE(DownloadViaIE(service, address, fresh, error));
  EXPECT_EQ(error, "Unknown Error");

  EXPECT_EQ(ReadWholeFile(existing), "keep me");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"existing.bin"});
}

const std::string kClosed = "http://127.0.0.1:" + std::to_string(test::ClosedPort());

// Several conditions share a code. A 404 and a refused connection both give
// INET_E_RESOURCE_NOT_FOUND; a stalled body and a silent server both give
// INET_E_CONNECTION_TIMEOUT.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemDownloadFailure,
    ::testing::Values(
        FailureCase{"not found", "/status/404", INET_E_RESOURCE_NOT_FOUND},
        FailureCase{"server error", "/status/500", INET_E_DOWNLOAD_FAILURE},
        FailureCase{"redirection without a place to go", "/status/304", INET_E_DOWNLOAD_FAILURE},
        FailureCase{"redirection loop", "/redirect-loop", INET_E_REDIRECT_FAILED},
        FailureCase{"connection reset mid-body", "/cut/300000?after=100000",
                    INET_E_DOWNLOAD_FAILURE},
        FailureCase{"body shorter than its length", "/short/5000?after=100",
                    INET_E_DOWNLOAD_FAILURE},
        FailureCase{"stalled body", "/stall/5000?after=100", INET_E_CONNECTION_TIMEOUT},
        FailureCase{"no answer at all", "/hang", INET_E_CONNECTION_TIMEOUT},
        FailureCase{"connection refused", kClosed + "/file.jpg", INET_E_RESOURCE_NOT_FOUND},
        FailureCase{"unsupported scheme", "ftp://127.0.0.1/file.jpg", INET_E_INVALID_URL},
        FailureCase{"empty address", "", INET_E_INVALID_URL}));

// The 1500 ms bound is well above the short limits in kShort. It shows the attempt ends at the
// client's limit rather than at a longer system one.
TEST_F(SystemDownload, ADeadServerEndsInTheConnectTimeOut) {
  test::UnansweredPort dead;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(URLDownloadToFile(service, dead.baseUrl() + "/f", dir.folder() + "f"),
            INET_E_CONNECTION_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// One case has a missing parent folder; in the other the destination is an existing directory.
// Both fail with E_FAIL and leave the directory empty.
TEST_F(SystemDownload, FileFailuresKeepTheFolderAsItWas) {
  fs::create_directory(dir.path() / "folder.bin");
  EXPECT_EQ(URLDownloadToFile(service, server.url("/files/10"), dir.folder() + "missing/f.bin"),
            E_FAIL);
  EXPECT_EQ(URLDownloadToFile(service, server.url("/files/10"), dir.folder() + "folder.bin"),
            E_FAIL);
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"folder.bin"});
  EXPECT_TRUE(fs::is_empty(dir.path() / "folder.bin"));
}

// The soft file-size limit of 4096 bytes makes writes of the 100000-byte body fail. SIGXFSZ is
// ignored so that the write returns an error instead of the signal ending the process.
TEST_F(SystemDownload, AWriteFailingPartWayKeepsTheOldFile) {
  const std::string name = dir.write("file.bin", "keep me");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limited);
  const int32_t code = URLDownloadToFile(service, server.url("/files/100000"), name);
  // The limit and the signal handler are restored before any check, so later file work in this
  // process runs without them.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(code, E_FAIL);
  EXPECT_EQ(ReadWholeFile(name), "keep me");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"file.bin"});
}

// A text left in error is replaced even on success.
TEST_F(SystemDownload, DownloadViaIESucceedsWithTheUnknownErrorText) {
  std::string error = "left from before";
  const std::string name = dir.folder() + "file.bin";
  EXPECT_TRUE(DownloadViaIE(service, server.url("/files/100"), name, error));
  EXPECT_EQ(error, "Unknown Error");
  EXPECT_EQ(ReadWholeFile(name), TestServer::FileContent(100));
}

// What DownloadViaIE makes of each answer of the system download.
struct AnswerCase {
  const char *what;
  // A function rather than a value, so that a case can throw instead of returning a code.
  std::function<int32_t()> answer;
  bool result;
  const char *error;
};

void PrintTo(const AnswerCase &c, std::ostream *os) {
  *os << c.what;
}

class DownloadViaIEAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The fake derives ok from whether the code equals S_OK. The check that exactly one transfer
// started shows the address and file name were passed through as given.
TEST_P(DownloadViaIEAnswer, GivesTheResultAndText) {
  const AnswerCase &c = GetParam();
  test::FakeTransferService fake;
  fake.respond = [&c](const TransferRequest &request) {
    EXPECT_EQ(request.backEnd, TransferBackEnd::SystemDownload);
    TransferOutcome outcome;
    outcome.systemCode = c.answer();
    outcome.ok = outcome.systemCode == S_OK;
    return outcome;
  };
  std::string error = "left from before";
  EXPECT_EQ(DownloadViaIE(fake, "http://example.test/a.jpg", "/tmp/a.jpg", error), c.result);
  EXPECT_EQ(error, c.error);
  ASSERT_EQ(fake.started.size(), 1u);
  EXPECT_EQ(fake.started[0].request.address, "http://example.test/a.jpg");
  EXPECT_EQ(fake.started[0].request.fileName, "/tmp/a.jpg");
}

// S_FALSE counts as failure. A thrown std::exception supplies its own message; anything else
// thrown gives "Unknown Error".
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadViaIEAnswer,
    ::testing::Values(AnswerCase{"S_OK", [] { return S_OK; }, true, "Unknown Error"},
                      AnswerCase{"S_FALSE", [] { return S_FALSE; }, false, "Unknown Error"},
                      AnswerCase{"a failure code", [] { return INET_E_DOWNLOAD_FAILURE; }, false,
                                 "Unknown Error"},
                      AnswerCase{"a thrown error",
                                 []() -> int32_t { throw std::runtime_error("Access violation"); },
                                 false, "Access violation"},
                      AnswerCase{"something thrown that is no error", []() -> int32_t { throw 42; },
                                 false, "Unknown Error"}));

} // namespace
} // namespace kestrawl
