// "Use Internet Explorer for downloading" changed while an item is in flight: the item is
// reported by the back-end that fetched it (its error text, its concise log line), and the
// change reaches the next item.

#include "ui/fault_fixture.hpp"

#include <QCheckBox>

#include <ostream>
#include <string>

namespace kestrawl::test {
namespace {

struct ChoiceCase {
  const char *name;
  bool useIEAtStart;
  // The concise log line of the item; "%s" stands for its address.
  const char *logLine;
  const char *lastError;
};

void PrintTo(const ChoiceCase &c, std::ostream *os) {
  *os << c.name;
}

class BackEndChoiceTest : public FaultRunTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(BackEndChoiceTest, TheItemIsReportedByTheBackEndThatFetchedIt) {
  const ChoiceCase &c = GetParam();
  TfrmMain &window = ShowRunWindow();
  window.memInfoDblClick(); // the concise style
  ASSERT_TRUE(window.ConciseLog());
  Control<QCheckBox>("chkUseIE")->setChecked(c.useIEAtStart);
  // The first item stalls after 100 bytes and fails on the stall limit; the second is found.
  const std::string stalled = server_->url("/stall/5000?after=100");
  const std::string found = server_->url("/files/10");
  SetURLList(stalled + "\n" + found + "\n");
  WhenRunning([this] { return server_->RequestCount() == 1; },
              [&] { Control<QCheckBox>("chkUseIE")->setChecked(!c.useIEAtStart); });
  Click("btnStart");

  std::string line = c.logLine;
  line.replace(line.find("%s"), 2, stalled);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{line, "ok: " + found}));
  EXPECT_EQ(Caption("lblLastError"), c.lastError);
  EXPECT_EQ(DestContent("File_10"), TestServer::FileContent(10));
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BackEndChoiceTest,
    ::testing::Values(ChoiceCase{"ticked during the client's transfer", false,
                                 "FAIL: %s - Read timed out: nothing received for 0.2 seconds",
                                 "Last Error: Read timed out: nothing received for 0.2 seconds"},
                      ChoiceCase{"unticked during the system download", true, "FAIL: %s",
                                 "Last Error: Unknown Error"}));

} // namespace
} // namespace kestrawl::test
