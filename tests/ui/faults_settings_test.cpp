// Faults of the settings store met by the real window: a store of random bytes, one with a
// value that is not text, one with a value of a mebibyte, and one that cannot be written.
// The program must start, keep what it can read, say what it is designed to say, and, when
// the store takes writing, save its settings so that they come back.

#include "ui/fault_fixture.hpp"

#include "platform/spin_edit.hpp"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSettings>

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <unistd.h>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char &byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

const std::string kMebibyte = [] {
  std::string text;
  while (text.size() < 1024 * 1024) text += "0123456789abcdef";
  return text;
}();

enum class StoreLock { None, Folder, File };

struct StoreFaultCase {
  const char *name;
  std::string content; // the store file's bytes
  StoreLock lock;
  const char *loadMessage; // the error shown as the window opens; "" for none
  // What the window shows once open, by control: an edit's or label's text, a box's value,
  // "True" or "False" for a check box.
  std::map<std::string, std::string> shown;
  const char *saveMessage; // the error of a save; "" when the store takes it
};

void PrintTo(const StoreFaultCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kReadable = "[General]\nStart1=12\nFilePrefix=Kept_\nAbortCount=40\n";

std::vector<StoreFaultCase> StoreFaults() {
  return {
      // The key is there, so every value takes its default: the design texts of the edits
      // and the load defaults elsewhere.
      {"random bytes",
       RandomBytes(4096, 7),
       StoreLock::None,
       "",
       {{"spn1Start", "0"},
        {"spn1DigitCount", "4"},
        {"edtFilePrefix", "File_"},
        {"lblLastError", ""},
        {"chkAutoAbort", "True"},
        {"spnAutoAbort", "30"}},
       ""},
      {"readable lines among random bytes",
       RandomBytes(2048, 11) + "\n" + kReadable + RandomBytes(2048, 13),
       StoreLock::None,
       "",
       {{"spn1Start", "12"}, {"edtFilePrefix", "Kept_"}, {"spnAutoAbort", "40"}},
       ""},
      // The load stops at the value: what came before it stays, what comes after does not.
      {"a value that is not text",
       "[General]\nStart1=12\nSeq1Value=@ByteArray(0042)\nFilePrefix=Lost_\nUseIE=True\n",
       StoreLock::None,
       "Invalid data type for 'Seq1Value'",
       {{"spn1Start", "12"},
        {"lblSeq1Value", "---"},
        {"edtFilePrefix", "File_"},
        {"chkUseIE", "False"}},
       ""},
      {"a caption of a mebibyte",
       "[General]\nLastError=" + kMebibyte + "\nFilePrefix=Kept_\n",
       StoreLock::None,
       "",
       {{"lblLastError", kMebibyte}, {"edtFilePrefix", "Kept_"}},
       ""},
      {"a template of a mebibyte",
       "[General]\nWebSite=http://h/" + kMebibyte + "/%s.png\nFilePrefix=Kept_\n",
       StoreLock::None,
       "",
       {{"edtWebSite", "http://h/" + kMebibyte + "/%s.png"}, {"edtFilePrefix", "Kept_"}},
       ""},
      {"a folder that refuses writing",
       kReadable,
       StoreLock::Folder,
       "",
       {{"spn1Start", "12"}, {"edtFilePrefix", "Kept_"}},
       "Failed to set data for 'PreviewWidth'"},
      {"a file that refuses writing",
       kReadable,
       StoreLock::File,
       "",
       {{"spn1Start", "12"}, {"edtFilePrefix", "Kept_"}},
       "Failed to set data for 'PreviewWidth'"},
  };
}

class StoreFaultTest : public FaultRunTest, public ::testing::WithParamInterface<StoreFaultCase> {
protected:
  void TearDown() override {
    Unlock();
    FaultRunTest::TearDown();
  }
  void Lock() {
    const fs::path file = SettingsFile(ProgramBaseName());
    switch (GetParam().lock) {
    case StoreLock::None:
      return;
    case StoreLock::Folder:
      fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
      break;
    case StoreLock::File:
      fs::permissions(file, fs::perms::owner_read);
      break;
    }
    locked_ = true;
  }
  void Unlock() {
    if (!locked_) return;
    const fs::path file = SettingsFile(ProgramBaseName());
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    locked_ = false;
    // The values the store refused stay pending in the settings library's cache of the
    // file, which the next test's window would meet; let them reach the file now.
    QSettings(QStringLiteral("Drovak"), QString::fromStdString(ProgramBaseName())).sync();
  }
  std::string StoreBytes() const { return ReadWholeFile(SettingsFile(ProgramBaseName())); }

  // What a control shows, in the forms of StoreFaultCase::shown.
  std::string Shown(const std::string &name) const {
    QObject *control = window_->findChild<QObject *>(QString::fromStdString(name));
    if (control == nullptr) return "<no control " + name + ">";
    if (auto *spin = qobject_cast<SpinEdit *>(control)) return std::to_string(spin->Value());
    if (auto *box = qobject_cast<QAbstractButton *>(control)) {
      return box->isChecked() ? "True" : "False";
    }
    if (auto *edit = qobject_cast<QLineEdit *>(control)) return edit->text().toStdString();
    return control->property("text").toString().toStdString();
  }

  bool locked_ = false;
};

TEST_P(StoreFaultTest, TheProgramStartsKeepsWhatItCanReadAndSaysWhatWentWrong) {
  const StoreFaultCase &c = GetParam();
  if (c.lock != StoreLock::None && !PermissionsCanBeEnforced()) {
    GTEST_SKIP() << "this thread cannot give up the right to override file permissions";
  }
  if (c.lock == StoreLock::File && geteuid() == 0) {
    GTEST_SKIP() << "root replaces a read-only file in a writable folder; the refusal is "
                    "covered by the read-only folder";
  }
  WriteSettingsFileText(ProgramBaseName(), c.content);
  Lock();
  // A folder without write permission refuses the window's thread even as root.
  const WithoutPermissionOverride noOverride;

  TfrmMain &window = ShowWindow();
  EXPECT_TRUE(window.isVisible());
  if (*c.loadMessage != '\0') {
    ASSERT_EQ(dialogs_->Shown().size(), 1u);
    EXPECT_EQ(dialogs_->Shown()[0].text, c.loadMessage);
    EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtError);
  } else {
    EXPECT_TRUE(dialogs_->Shown().empty());
  }
  for (const auto &[name, value] : c.shown) {
    const std::string shown = Shown(name);
    EXPECT_TRUE(shown == value) << name << " shows '" << shown.substr(0, 80) << "' ("
                                << shown.size() << " bytes), not '" << value.substr(0, 80) << "' ("
                                << value.size() << " bytes)";
  }

  // A run saves the settings first.
  const size_t shownBefore = dialogs_->Shown().size();
  window.SetSleep([](int32_t) {});
  Type("edtDestFolder", dest_.folder());
  SetURLList("http://h/a.png\n");
  Click("btnTest");
  if (*c.saveMessage != '\0') {
    ASSERT_EQ(dialogs_->Shown().size(), shownBefore + 1);
    EXPECT_EQ(dialogs_->Shown().back().text, c.saveMessage);
    EXPECT_EQ(dialogs_->Shown().back().type, TMsgDlgType::mtError);
    // The run did not start, and the store is as it was.
    EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 0");
    EXPECT_EQ(StoreBytes(), c.content);
  } else {
    EXPECT_EQ(dialogs_->Shown().size(), shownBefore);
    EXPECT_EQ(Caption("lblFileCount"), "Files downloaded: 1");
    EXPECT_EQ(StoredString("FilePrefix"), Text("edtFilePrefix"));
    EXPECT_EQ(StoredString("Start1"), std::to_string(Value("spn1Start")));
  }
  ExpectIdle();

  // Closing saves again, and closes whatever the store says.
  Type("edtFilePrefix", "Closing_");
  std::map<std::string, std::string> beforeClose;
  for (const auto &[name, value] : c.shown) beforeClose[name] = Shown(name);
  EXPECT_TRUE(window.close());
  if (*c.saveMessage != '\0') {
    ASSERT_EQ(dialogs_->Shown().size(), shownBefore + 2);
    EXPECT_EQ(dialogs_->Shown().back().text, c.saveMessage);
    EXPECT_EQ(StoreBytes(), c.content);
    return;
  }
  EXPECT_EQ(dialogs_->Shown().size(), shownBefore);
  EXPECT_EQ(StoredString("FilePrefix"), "Closing_");

  // The next start shows what was saved, without complaint.
  window_.reset();
  const size_t shownAtClose = dialogs_->Shown().size();
  ShowWindow();
  EXPECT_EQ(dialogs_->Shown().size(), shownAtClose);
  for (const auto &[name, value] : beforeClose) {
    EXPECT_TRUE(Shown(name) == value) << name << " did not come back as it was saved";
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreFaultTest, ::testing::ValuesIn(StoreFaults()));

} // namespace
} // namespace kestrawl::test
