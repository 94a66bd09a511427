// Shared by the fault tests: the main window against the local test server with a
// destination folder of its own, short transfer time-outs, and the means to make the file
// system refuse the run (also when the tests run as root).
#pragma once

#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"
#include "support/transfer_timeouts.hpp"
#include "ui/main_window_fixture.hpp"

#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kestrawl::test {

// The limits every window and system download of a fault test gets: a dead server or a
// stalled answer ends the item after a fraction of a second, not a minute.
inline constexpr TransferTimeouts kFaultTimeouts{300, 200};

// While one lives, the calling thread may not override file permissions: a folder without
// write permission refuses it even when the tests run as root. Capabilities belong to each
// thread, and the window writes its files on the thread that made it, so nothing else in
// the process is affected. Without root (or without the capabilities) it changes nothing.
class WithoutPermissionOverride {
public:
  WithoutPermissionOverride();
  ~WithoutPermissionOverride();
  WithoutPermissionOverride(const WithoutPermissionOverride &) = delete;
  WithoutPermissionOverride &operator=(const WithoutPermissionOverride &) = delete;

  // False when the capabilities could not be dropped (the permissions may not bite).
  bool ok() const { return ok_; }

private:
  bool dropped_ = false;
  bool ok_ = false;
  uint32_t saved_[2] = {0, 0};
};

// Tells whether WithoutPermissionOverride can work here (it cannot where the system refuses
// a thread to change its capabilities); the tests that need it are skipped where it cannot.
bool PermissionsCanBeEnforced();

// While one lives, no file of the process may grow beyond limit bytes, and a write past it
// fails with "File too large" instead of ending the process.
class FileSizeLimit {
public:
  explicit FileSizeLimit(uint64_t limit);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
  uint64_t savedCurrent_ = 0;
  uint64_t savedMax_ = 0;
  void (*savedHandler_)(int) = nullptr;
};

// The names in a folder, files and folders alike.
std::set<std::string> FolderNames(const std::filesystem::path &folder);

class FaultRunTest : public MainWindowTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // The window with the destination in the test's folder, no automatic abort question, the
  // detailed log, and a test run that does not really wait.
  TfrmMain &ShowRunWindow();

  void SetURLList(const std::string &lines);
  // A numeric run over sequence 1 only, from start to finish, at width 1.
  void SetSequence1(const std::string &webSite, int32_t start, int32_t finish);
  void Click(const char *button);

  std::vector<std::string> LogLines() const;
  std::set<std::string> DestFiles() const { return FolderNames(dest_.path()); }
  std::string DestContent(const std::string &name) const;
  void ExpectIdle() const;

  std::unique_ptr<ScopedTransferTimeouts> timeouts_;
  std::unique_ptr<TestServer> server_;
  TempDir dest_;
};

} // namespace kestrawl::test
