// A fault that strikes every item alike makes one series of identical errors in the real
// window, although each item's error names its own file: a disk too full for the file, a
// read-only folder. "Abort after" (here without its question) ends the run at its count, the
// last-error label counts, and the caption shows the errors.

#include "ui/fault_fixture.hpp"

#include <QCheckBox>

#include <memory>
#include <ostream>
#include <string>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

enum class SeriesFault { DiskFull, ReadOnlyFolder };

struct SeriesCase {
  const char *name;
  SeriesFault fault;
  // The template of the items' addresses on the test server.
  const char *path;
  // The error of an item; "%s" stands for its full file name.
  const char *error;
};

void PrintTo(const SeriesCase &c, std::ostream *os) {
  *os << c.name;
}

class IdenticalErrorsTest : public FaultRunTest, public ::testing::WithParamInterface<SeriesCase> {
protected:
  void TearDown() override {
    noOverride_.reset();
    fs::permissions(dest_.path(), fs::perms::owner_all);
    FaultRunTest::TearDown();
  }
  std::unique_ptr<WithoutPermissionOverride> noOverride_;
};

TEST_P(IdenticalErrorsTest, OneFaultOnEveryItemIsOneSeries) {
  const SeriesCase &c = GetParam();
  if (c.fault == SeriesFault::ReadOnlyFolder && !PermissionsCanBeEnforced()) {
    GTEST_SKIP() << "this thread cannot give up the right to override file permissions";
  }
  TfrmMain &window = ShowRunWindow();
  Control<QCheckBox>("chkAutoAbort")->setChecked(true);
  SetValue("spnAutoAbort", 5);
  Control<QCheckBox>("chkAutoAbortQuiet")->setChecked(true);
  SetSequence1(server_->url(c.path), 1, 8);
  if (c.fault == SeriesFault::ReadOnlyFolder) {
    fs::permissions(dest_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    noOverride_ = std::make_unique<WithoutPermissionOverride>();
  }
  Click("btnStart");

  const auto errorOf = [&](int item) {
    std::string error = c.error;
    error.replace(error.find("%s"), 2, dest_.folder() + "File_" + std::to_string(item));
    return error;
  };
  EXPECT_EQ(Caption("lblLastError"), "Last Error: " + errorOf(5) + " (5times )");
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "*** ERROR: " + errorOf(5) + "***");
  EXPECT_EQ(log.back(), "Stopped after 5 identical errors");
  // The caption shows the series up to the last item it was set for.
  EXPECT_EQ(window.windowTitle().toStdString(), "Kestrawl - 4 / 43% - DL: 0- Errors: 4");
  EXPECT_EQ(server_->RequestCount(), 5u) << "no item is fetched after the fifth";
  noOverride_.reset();
  EXPECT_TRUE(DestFiles().empty());
  EXPECT_TRUE(dialogs_->Shown().empty());
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(Faults, IdenticalErrorsTest,
                         ::testing::Values(
                             // Every answer announces more than any disk holds.
                             SeriesCase{"disk full", SeriesFault::DiskFull, "/huge?item=%s",
                                        "Cannot write file \"%s\". No space left on device"},
                             SeriesCase{"read-only folder", SeriesFault::ReadOnlyFolder,
                                        "/files/2%s00",
                                        "Cannot create file \"%s\". Permission denied"}));

} // namespace
} // namespace kestrawl::test
