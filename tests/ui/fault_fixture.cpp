#include "ui/fault_fixture.hpp"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

// The rights that let root write, read and change files whatever their permissions say.
constexpr uint32_t kOverrideRights =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool ThreadCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}

bool SetThreadCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

WithoutPermissionOverride::WithoutPermissionOverride() {
  __user_cap_data_struct data[2] = {};
  if (!ThreadCapabilities(data)) return;
  saved_[0] = data[0].effective;
  saved_[1] = data[1].effective;
  if ((data[0].effective & kOverrideRights) == 0) {
    ok_ = true;
    return;
  }
  data[0].effective &= ~kOverrideRights;
  dropped_ = SetThreadCapabilities(data);
  ok_ = dropped_;
}

WithoutPermissionOverride::~WithoutPermissionOverride() {
  if (!dropped_) return;
  __user_cap_data_struct data[2] = {};
  if (!ThreadCapabilities(data)) return;
  data[0].effective = saved_[0];
  data[1].effective = saved_[1];
  SetThreadCapabilities(data);
}

bool PermissionsCanBeEnforced() {
  return WithoutPermissionOverride().ok();
}

FileSizeLimit::FileSizeLimit(uint64_t limit) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  savedCurrent_ = saved.rlim_cur;
  savedMax_ = saved.rlim_max;
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit lowered{static_cast<rlim_t>(limit), saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
  const rlimit restored{static_cast<rlim_t>(savedCurrent_), static_cast<rlim_t>(savedMax_)};
  setrlimit(RLIMIT_FSIZE, &restored);
  std::signal(SIGXFSZ, savedHandler_);
}

std::set<std::string> FolderNames(const fs::path &folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void FaultRunTest::SetUp() {
  MainWindowTest::SetUp();
  timeouts_ = std::make_unique<ScopedTransferTimeouts>(kFaultTimeouts);
  server_ = std::make_unique<TestServer>();
}

void FaultRunTest::TearDown() {
  MainWindowTest::TearDown();
  server_.reset();
  timeouts_.reset();
}

TfrmMain &FaultRunTest::ShowRunWindow() {
  TfrmMain &window = ShowWindow();
  Type("edtDestFolder", dest_.folder());
  Control<QCheckBox>("chkAutoAbort")->setChecked(false);
  window.SetSleep([](int32_t) {});
  return window;
}

void FaultRunTest::SetURLList(const std::string &lines) {
  Control<QTabWidget>("PageControl1")->setCurrentWidget(Control<QWidget>("tabURLList"));
  Control<QPlainTextEdit>("memURLList")->setPlainText(QString::fromStdString(lines));
}

void FaultRunTest::SetSequence1(const std::string &webSite, int32_t start, int32_t finish) {
  Type("edtWebSite", webSite);
  SetValue("spn1Start", start);
  SetValue("spn1Finish", finish);
  SetValue("spn1DigitCount", 1);
}

void FaultRunTest::Click(const char *button) {
  Control<QPushButton>(button)->click();
}

std::vector<std::string> FaultRunTest::LogLines() const {
  const QString text = Control<QPlainTextEdit>("memInfo")->toPlainText();
  std::vector<std::string> lines;
  for (const QString &line : text.split(u'\n')) lines.push_back(line.toStdString());
  return lines;
}

std::string FaultRunTest::DestContent(const std::string &name) const {
  return ReadWholeFile(dest_.path() / name);
}

void FaultRunTest::ExpectIdle() const {
  EXPECT_TRUE(Enabled("btnStart"));
  EXPECT_TRUE(Enabled("btnTest"));
  EXPECT_FALSE(Enabled("btnPause"));
  EXPECT_FALSE(Enabled("btnAbort"));
}

} // namespace kestrawl::test
