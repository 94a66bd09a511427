// Server faults met by whole runs from the real window: failure statuses, redirections the
// client does not follow, a refused connection, a body cut, stalled or shorter than its
// length, empty bodies, a redirection loop on the system download path, and cookies with
// odd attributes. Each item's log line, the last-error label, the next item and the files
// left in the destination folder are checked.

#include "ui/fault_fixture.hpp"

#include <QCheckBox>
#include <QLabel>

#include <gmock/gmock.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

using ::testing::MatchesRegex;

// Where a case's address leads: the test server, a port where nothing listens (the
// connection is refused at once), or one whose listener never answers.
enum class Target { Server, ClosedPort, DeadPort };

struct ServerFaultCase {
  const char *name;
  Target target;
  const char *path;
  bool useIE;
  // The error text the item ends with, exactly or as an extended regular expression; both
  // empty when the item succeeds.
  const char *error;
  const char *errorPattern;
  // The body a successful item stores.
  size_t size;
};

void PrintTo(const ServerFaultCase &c, std::ostream *os) {
  *os << c.name;
}

constexpr const char *kGoodPath = "/files/17";
constexpr const char *kGoodName = "File_17";

const ServerFaultCase kServerFaults[] = {
    {"moved permanently", Target::Server, "/redirect/301", false, "HTTP/1.1 301 Moved Permanently",
     "", 0},
    {"found", Target::Server, "/redirect", false, "HTTP/1.1 302 Found", "", 0},
    {"forbidden", Target::Server, "/status/403", false, "HTTP/1.1 403 Forbidden", "", 0},
    {"not found", Target::Server, "/status/404", false, "HTTP/1.1 404 Not Found", "", 0},
    {"gone", Target::Server, "/status/410", false, "HTTP/1.1 410 Gone", "", 0},
    {"server error", Target::Server, "/status/500", false, "HTTP/1.1 500 Internal Server Error", "",
     0},
    {"unavailable", Target::Server, "/status/503", false, "HTTP/1.1 503 Service Unavailable", "",
     0},
    {"connection refused", Target::ClosedPort, kGoodPath, false, "",
     "Failed to connect to 127\\.0\\.0\\.1 port [0-9]+: .+", 0},
    {"no connection in time", Target::DeadPort, kGoodPath, false,
     "Connect timed out: no connection within 0.3 seconds", "", 0},
    {"connection cut mid-body", Target::Server, "/cut/50000?after=20000", false,
     "Recv failure: Connection reset by peer", "", 0},
    {"stall", Target::Server, "/stall/5000?after=100", false,
     "Read timed out: nothing received for 0.2 seconds", "", 0},
    {"no answer at all", Target::Server, "/hang", false,
     "Read timed out: nothing received for 0.2 seconds", "", 0},
    {"body shorter than its length", Target::Server, "/short/5000?after=1000", false,
     "transfer closed with 4000 bytes remaining to read", "", 0},
    {"chunked body cut before its end", Target::Server, "/chunked-cut/5000?after=3000", false,
     "transfer closed with outstanding read data remaining", "", 0},
    {"a length beyond the disk", Target::Server, "/huge", false, "",
     "Cannot write file \".+\"\\. No space left on device", 0},
    {"0-byte body", Target::Server, "/files/0", false, "", "", 0},
    {"0-byte body without a length", Target::Server, "/chunked/0", false, "", "", 0},
    {"system download: redirection loop", Target::Server, "/redirect-loop", true, "Unknown Error",
     "", 0},
    {"system download: redirection followed", Target::Server, "/redirect/301", true, "", "", 16},
    {"system download: no connection in time", Target::DeadPort, kGoodPath, true, "Unknown Error",
     "", 0},
    {"system download: chunked body cut before its end", Target::Server,
     "/chunked-cut/5000?after=3000", true, "Unknown Error", "", 0},
    {"system download: not found", Target::Server, "/status/404", true, "Unknown Error", "", 0},
    {"system download: stall", Target::Server, "/stall/5000?after=100", true, "Unknown Error", "",
     0},
    {"system download: connection refused", Target::ClosedPort, kGoodPath, true, "Unknown Error",
     "", 0},
    {"system download: body shorter than its length", Target::Server, "/short/5000?after=1000",
     true, "Unknown Error", "", 0},
};

class ServerFaultTest : public FaultRunTest, public ::testing::WithParamInterface<ServerFaultCase> {
protected:
  std::string FaultAddress() {
    const ServerFaultCase &c = GetParam();
    switch (c.target) {
    case Target::Server:
      break;
    case Target::ClosedPort:
      return "http://127.0.0.1:" + std::to_string(ClosedPort()) + c.path;
    case Target::DeadPort:
      dead_ = std::make_unique<UnansweredPort>();
      return dead_->baseUrl() + c.path;
    }
    return server_->url(c.path);
  }
  bool Fails() const { return *GetParam().error != '\0' || *GetParam().errorPattern != '\0'; }
  void ExpectError(const std::string &error) const {
    const ServerFaultCase &c = GetParam();
    if (*c.errorPattern != '\0') {
      EXPECT_THAT(error, MatchesRegex(c.errorPattern));
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  std::unique_ptr<UnansweredPort> dead_;

  // The error text of the item's failure as the last-error label shows it.
  std::string ShownError() const {
    const std::string caption = Caption("lblLastError");
    const std::string lead = "Last Error: ";
    EXPECT_EQ(caption.substr(0, lead.size()), lead);
    return caption.substr(std::min(lead.size(), caption.size()));
  }
};

// The fault comes first in a URL list; the next line must still be fetched.
TEST_P(ServerFaultTest, TheItemIsLoggedAndTheRunGoesOnToTheNextOne) {
  const ServerFaultCase &c = GetParam();
  ShowRunWindow();
  Control<QCheckBox>("chkUseIE")->setChecked(c.useIE);
  const std::string fault = FaultAddress();
  const std::string good = server_->url(kGoodPath);
  SetURLList(fault + "\n" + good + "\n");
  // What the fault item's name would be: the last part of its address.
  const std::string faultName = "File_" + fault.substr(fault.rfind('/') + 1);
  const std::string dest = dest_.folder();
  Click("btnStart");

  std::vector<std::string> expectedLog = {"", "Downloading: " + fault, "To: " + dest + faultName};
  if (Fails()) {
    const std::string error = ShownError();
    ExpectError(error);
    expectedLog.push_back("*** ERROR: " + error + "***");
    EXPECT_EQ(Control<QLabel>("lblLastError")->toolTip().toStdString(), "Last Error: " + error);
    EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 1");
    EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "Last: 1");
    // Nothing is stored for the failed item but the bytes of a body that broke off, in its
    // partial file.
    std::set<std::string> files = DestFiles();
    files.erase(faultName + ".part");
    EXPECT_EQ(files, std::set<std::string>{kGoodName});
  } else {
    EXPECT_EQ(Caption("lblLastError"), "Last Error: ---");
    EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 2");
    EXPECT_EQ(DestFiles(), (std::set<std::string>{faultName, kGoodName}));
    EXPECT_EQ(DestContent(faultName), TestServer::FileContent(c.size));
  }
  expectedLog.insert(expectedLog.end(), {"", "Downloading: " + good, "To: " + dest + kGoodName});
  EXPECT_EQ(LogLines(), expectedLog);
  EXPECT_EQ(DestContent(kGoodName), TestServer::FileContent(17));
  // Every progress begun was ended, the failed one's too.
  EXPECT_FALSE(Control<QLabel>("lblCurrFile")->isVisible());
  EXPECT_EQ(window_->WorkCountMax(), 0);
  EXPECT_TRUE(dialogs_->Shown().empty());
  ExpectIdle();
}

// A numeric run names the item's file whether or not it is there already: a failure must
// leave that file as it was, a success replace it.
TEST_P(ServerFaultTest, AFailureLeavesTheFileOfTheItemsNameAsItWas) {
  const ServerFaultCase &c = GetParam();
  ShowRunWindow();
  Control<QCheckBox>("chkUseIE")->setChecked(c.useIE);
  const std::string fault = FaultAddress();
  SetSequence1(fault + (fault.find('?') == std::string::npos ? "?n=%s" : "&n=%s"), 1, 1);
  dest_.write("File_1", "earlier content");
  Click("btnStart");

  // A body that broke off leaves its bytes beside the file, never in it.
  std::set<std::string> files = DestFiles();
  files.erase("File_1.part");
  EXPECT_EQ(files, std::set<std::string>{"File_1"});
  if (Fails()) {
    EXPECT_EQ(DestContent("File_1"), "earlier content");
    ExpectError(ShownError());
  } else {
    EXPECT_EQ(DestContent("File_1"), TestServer::FileContent(c.size));
  }
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(Faults, ServerFaultTest, ::testing::ValuesIn(kServerFaults));

// Cookies whose attributes are odd, malformed or refused: the client keeps what it may,
// drops the rest, and the run goes on. Whether the cookie comes back decides the answer of
// /cookie/required.
struct OddCookieCase {
  const char *name;
  std::string setCookie;
  bool sentBack;
};

void PrintTo(const OddCookieCase &c, std::ostream *os) {
  *os << c.name;
}

std::vector<OddCookieCase> OddCookies() {
  return {
      {"expiry that is no date", "kestrawl_session=c00k1e; Path=/; Expires=sometime soon", true},
      {"unknown attributes", "kestrawl_session=c00k1e; Colour=blue; HttpOnly; SameSite=Odd", true},
      {"attributes without values", "kestrawl_session=c00k1e; Path; Domain; Expires", true},
      {"no blanks at all", "kestrawl_session=c00k1e;path=/;;;", true},
      // The client takes 127.0.0.1 for a secure place, as browsers do.
      {"secure only, over http to this machine", "kestrawl_session=c00k1e; Secure", true},
      // The client takes an age that is no number for an expiry at once.
      {"age that is no number", "kestrawl_session=c00k1e; Max-Age=forever", false},
      {"age zero", "kestrawl_session=c00k1e; Max-Age=0", false},
      {"expired", "kestrawl_session=c00k1e; Expires=Thu, 01 Jan 1970 00:00:01 GMT", false},
      {"another domain", "kestrawl_session=c00k1e; Domain=example.org", false},
      {"another path", "kestrawl_session=c00k1e; Path=/elsewhere", false},
      {"no name", "=c00k1e", false},
      {"no value sign", "kestrawl_session", false},
      {"value of 8 KiB", "kestrawl_session=c00k1e" + std::string(8192, 'x'), false},
  };
}

class OddCookieTest : public FaultRunTest, public ::testing::WithParamInterface<OddCookieCase> {};

TEST_P(OddCookieTest, TheRunStillWorksAndLaterItemsSucceed) {
  const OddCookieCase &c = GetParam();
  const std::string setCookie = c.setCookie;
  server_ = std::make_unique<TestServer>([setCookie](httplib::Server &server) {
    server.Get("/odd", [setCookie](const httplib::Request &, httplib::Response &res) {
      res.set_header("Set-Cookie", setCookie);
      res.set_content("odd cookie", "text/plain");
    });
  });
  ShowRunWindow();
  const std::string required = server_->url("/cookie/required");
  SetURLList(server_->url("/odd") + "\n" + required + "\n" + server_->url(kGoodPath) + "\n");
  Click("btnStart");

  ASSERT_EQ(server_->RequestCount(), 3u);
  EXPECT_EQ(DestContent("File_odd"), "odd cookie");
  EXPECT_EQ(DestContent(kGoodName), TestServer::FileContent(17));
  if (c.sentBack) {
    EXPECT_EQ(server_->Requests()[1].Header("Cookie"), "kestrawl_session=c00k1e");
    EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 3");
    EXPECT_EQ(Caption("lblLastError"), "Last Error: ---");
    EXPECT_EQ(DestContent("File_required"), "cookie ok");
  } else {
    EXPECT_FALSE(server_->Requests()[1].HasHeader("Cookie"));
    EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 2");
    EXPECT_EQ(Caption("lblLastError"), "Last Error: HTTP/1.1 403 Forbidden");
    EXPECT_EQ(DestFiles(), (std::set<std::string>{"File_odd", kGoodName}));
  }
  EXPECT_TRUE(dialogs_->Shown().empty());
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(Cookies, OddCookieTest, ::testing::ValuesIn(OddCookies()));

} // namespace
} // namespace kestrawl::test
