// File-system faults met by whole runs from the real window: a destination folder that
// cannot be made, a folder that refuses writing or has gone, a destination name taken by a
// folder, and a write that fails part-way. The fault strikes the second of three items; the
// file of its name must stay as it was, no temporary file may stay behind, and the run must
// go on to the third item.

#include "ui/fault_fixture.hpp"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>

#include <ostream>
#include <string>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

enum class FileFault {
  ReadOnlyFolder,    // the folder refuses new files
  FolderGone,        // the folder was taken away (moved elsewhere)
  NameIsAFolder,     // a folder bears the item's file name
  WriteFailsPartWay, // the file may not grow beyond 1500 of its 2000 bytes
};

struct FileFaultCase {
  const char *name;
  FileFault fault;
  bool useIE;
  // The item's error text; "%s" stands for the item's full file name.
  const char *error;
};

void PrintTo(const FileFaultCase &c, std::ostream *os) {
  *os << c.name;
}

const FileFaultCase kFileFaults[] = {
    {"read-only folder", FileFault::ReadOnlyFolder, false,
     "Cannot create file \"%s\". Permission denied"},
    {"folder gone", FileFault::FolderGone, false,
     "Cannot create file \"%s\". No such file or directory"},
    {"name is a folder", FileFault::NameIsAFolder, false,
     "Cannot create file \"%s\". Is a directory"},
    {"write fails part-way", FileFault::WriteFailsPartWay, false,
     "Cannot write file \"%s\". File too large"},
    {"system download: read-only folder", FileFault::ReadOnlyFolder, true, "Unknown Error"},
    {"system download: folder gone", FileFault::FolderGone, true, "Unknown Error"},
    {"system download: name is a folder", FileFault::NameIsAFolder, true, "Unknown Error"},
    {"system download: write fails part-way", FileFault::WriteFailsPartWay, true, "Unknown Error"},
};

class FileFaultTest : public FaultRunTest, public ::testing::WithParamInterface<FileFaultCase> {
protected:
  void Arm() {
    armed_ = true;
    switch (GetParam().fault) {
    case FileFault::ReadOnlyFolder:
      fs::permissions(dest_.path(), fs::perms::owner_read | fs::perms::owner_exec);
      noOverride_ = std::make_unique<WithoutPermissionOverride>();
      ASSERT_TRUE(noOverride_->ok());
      break;
    case FileFault::FolderGone:
      fs::rename(dest_.path(), away_.path() / "dest");
      break;
    case FileFault::NameIsAFolder:
      break;
    case FileFault::WriteFailsPartWay:
      sizeLimit_ = std::make_unique<FileSizeLimit>(1500);
      break;
    }
  }
  void Disarm() {
    if (!armed_) return;
    armed_ = false;
    noOverride_.reset();
    sizeLimit_.reset();
    if (GetParam().fault == FileFault::ReadOnlyFolder) {
      fs::permissions(dest_.path(), fs::perms::owner_all);
    } else if (GetParam().fault == FileFault::FolderGone) {
      fs::rename(away_.path() / "dest", dest_.path());
    }
  }
  void TearDown() override {
    Disarm();
    FaultRunTest::TearDown();
  }

  TempDir away_;
  bool armed_ = false;
  std::unique_ptr<WithoutPermissionOverride> noOverride_;
  std::unique_ptr<FileSizeLimit> sizeLimit_;
};

TEST_P(FileFaultTest, TheFileOfTheItemsNameStaysAsItWasAndTheRunGoesOn) {
  const FileFaultCase &c = GetParam();
  if (c.fault == FileFault::ReadOnlyFolder && !PermissionsCanBeEnforced()) {
    GTEST_SKIP() << "this thread cannot give up the right to override file permissions";
  }
  TfrmMain &window = ShowRunWindow();
  Control<QCheckBox>("chkUseIE")->setChecked(c.useIE);
  // Items 1, 2 and 3 are 1000, 2000 and 3000 bytes long.
  SetSequence1(server_->url("/files/%s000"), 1, 3);
  const std::string dest = dest_.folder();
  const std::string second = dest + "File_2";
  if (c.fault == FileFault::NameIsAFolder) {
    dest_.write("File_2/inside.txt", "inside");
  } else {
    dest_.write("File_2", "earlier content");
  }
  // The fault strikes once the first item is done, and goes once the second has failed.
  bool struck = false;
  WhenRunning([this] { return Caption("lblFileCount") == "Files downloaded: 1"; },
              [&] {
                Arm();
                struck = true;
              });
  WhenRunning([this] { return Caption("lblLastError") != "Last Error: ---"; },
              [this] { Disarm(); });
  Click("btnStart");
  ASSERT_TRUE(struck);

  std::string error = c.error;
  if (const size_t at = error.find("%s"); at != std::string::npos) error.replace(at, 2, second);
  EXPECT_EQ(Caption("lblLastError"), "Last Error: " + error);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"", "Downloading: " + server_->url("/files/1000"),
                                                  "To: " + dest + "File_1", "",
                                                  "Downloading: " + server_->url("/files/2000"),
                                                  "To: " + second, "*** ERROR: " + error + "***",
                                                  "", "Downloading: " + server_->url("/files/3000"),
                                                  "To: " + dest + "File_3"}));
  EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 2");
  EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "Last: 3");
  EXPECT_EQ(window.windowTitle().toStdString(), "Kestrawl - 3 / 100% - DL: 2");
  // Nothing else in the folder: no temporary file, no part of the second item.
  EXPECT_EQ(DestFiles(), (std::set<std::string>{"File_1", "File_2", "File_3"}));
  EXPECT_EQ(DestContent("File_1"), TestServer::FileContent(1000));
  EXPECT_EQ(DestContent("File_3"), TestServer::FileContent(3000));
  if (c.fault == FileFault::NameIsAFolder) {
    EXPECT_EQ(FolderNames(second), std::set<std::string>{"inside.txt"});
    EXPECT_EQ(ReadWholeFile(second + "/inside.txt"), "inside");
  } else {
    EXPECT_EQ(DestContent("File_2"), "earlier content");
  }
  EXPECT_EQ(FolderNames(away_.path()), std::set<std::string>{});
  EXPECT_TRUE(dialogs_->Shown().empty());
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFaultTest, ::testing::ValuesIn(kFileFaults));

// Folders the run cannot make: the run does not start, asks the server nothing and leaves
// nothing behind.
struct UnmadeFolderCase {
  const char *name;
  const char *below; // made in the test's folder first: "file", "locked" or nothing
  const char *folder;
};

void PrintTo(const UnmadeFolderCase &c, std::ostream *os) {
  *os << c.name;
}

class UnmadeFolderTest : public FaultRunTest,
                         public ::testing::WithParamInterface<UnmadeFolderCase> {};

TEST_P(UnmadeFolderTest, TheRunDoesNotStart) {
  const UnmadeFolderCase &c = GetParam();
  if (!PermissionsCanBeEnforced()) {
    GTEST_SKIP() << "this thread cannot give up the right to override file permissions";
  }
  TfrmMain &window = ShowRunWindow();
  const QString title = window.windowTitle();
  SetSequence1(server_->url("/files/%s"), 1, 2);
  std::string folder = c.folder;
  if (std::string(c.below) == "file") {
    dest_.write("file", "a file");
    folder = dest_.folder() + "file/" + folder;
  } else if (std::string(c.below) == "locked") {
    fs::create_directory(dest_.path() / "locked");
    fs::permissions(dest_.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    folder = dest_.folder() + "locked/" + folder;
  }
  Type("edtDestFolder", folder);
  const std::set<std::string> before = DestFiles();
  {
    WithoutPermissionOverride noOverride;
    ASSERT_TRUE(noOverride.ok());
    Click("btnStart");
  }

  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "The destination folder could not be created.");
  EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtError);
  EXPECT_EQ(server_->RequestCount(), 0u);
  EXPECT_EQ(DestFiles(), before);
  if (std::string(c.below) == "locked") {
    EXPECT_TRUE(FolderNames(dest_.path() / "locked").empty());
  }
  EXPECT_EQ(window.windowTitle(), title);
  EXPECT_EQ(Caption("lblLastError"), "Last Error: ---");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  ExpectIdle();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnmadeFolderTest,
    ::testing::Values(UnmadeFolderCase{"below a file", "file", "sub/"},
                      UnmadeFolderCase{"in a read-only folder", "locked", "sub/deeper/"},
                      UnmadeFolderCase{"in the kernel's files", "", "/proc/kestrawl-test/"},
                      UnmadeFolderCase{"only blanks", "", "   "}));

} // namespace
} // namespace kestrawl::test
