// A run waiting for a slow transfer takes up a change that lets another transfer start at
// once, not when the slow one ends: Pause released, more simultaneous downloads, a shorter
// wait between requests.

#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "ui/main_window_fixture.hpp"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace kestrawl::test {
namespace {

struct WakeCase {
  const char *name;
  int32_t connections;
  int32_t delayMs;
  bool pause;
};

void PrintTo(const WakeCase &c, std::ostream *os) {
  *os << c.name;
}

class RunWakeTest : public MainWindowTest, public ::testing::WithParamInterface<WakeCase> {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    server_ = std::make_unique<TestServer>();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    server_.reset();
  }
  std::unique_ptr<TestServer> server_;
  TempDir dest_;
};

TEST_P(RunWakeTest, AChangeThatLetsATransferStartWakesTheRun) {
  const WakeCase &c = GetParam();
  TfrmMain &window = ShowWindow();
  Type("edtDestFolder", dest_.folder());
  Control<QCheckBox>("chkAutoAbort")->setChecked(false);
  SetValue("spnConnections", c.connections);
  SetValue("spnDelayMs", c.delayMs);
  // The first line sends half its body, then waits for the test to open the gate; the
  // others are answered at once.
  std::string list = server_->url("/slow/100?gated=1&steps=50") + "\n";
  for (int i = 1; i <= 7; ++i) list += server_->url("/files/" + std::to_string(i)) + "\n";
  Control<QTabWidget>("PageControl1")->setCurrentWidget(Control<QWidget>("tabURLList"));
  Control<QPlainTextEdit>("memURLList")->setPlainText(QString::fromStdString(list));
  auto *pause = Control<QToolButton>("btnPause");

  // Once the run has nothing to do but wait for the first line, the change comes; the
  // request it lets start opens the gate. Should none come, the gate opens after a while
  // all the same, and the run ends as it would have anyway.
  const size_t startedBefore = c.pause ? 4 : 1;
  if (c.pause) WhenRunning([] { return true; }, [pause] { pause->click(); });
  bool changed = false;
  WhenRunning(
      [&] {
        return server_->RequestCount() == startedBefore && window.Transfers().InFlight() == 1 &&
               (!c.pause || pause->isChecked());
      },
      [&] {
        changed = true;
        if (c.pause) pause->click();
        if (c.connections == 1) SetValue("spnConnections", 4);
        if (c.delayMs > 0) SetValue("spnDelayMs", 0);
      });
  bool openedByRequest = false;
  WhenRunning([&] { return changed && server_->RequestCount() > startedBefore; },
              [&] {
                openedByRequest = true;
                server_->OpenGate();
              });
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [this] { server_->OpenGate(); });
  safety.start(10000);
  Control<QPushButton>("btnStart")->click();

  EXPECT_TRUE(changed);
  EXPECT_TRUE(openedByRequest) << "no request started while the first line was held";
  EXPECT_EQ(server_->RequestCount(), 8u);
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 8");
}

INSTANTIATE_TEST_SUITE_P(Changes, RunWakeTest,
                         ::testing::Values(WakeCase{"Pause released", 4, 0, true},
                                           WakeCase{"more simultaneous downloads", 1, 0, false},
                                           WakeCase{"a shorter wait between requests", 4, 60000,
                                                    false}));

} // namespace
} // namespace kestrawl::test
