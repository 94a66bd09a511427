// The settings store as the main window uses it: the load at the first show, SaveSettings,
// and the key that follows the program file's name.

#include "platform/core/registry.hpp"
#include "platform/core/settings_values.hpp"
#include "platform/spin_edit.hpp"
#include "preview/preview_placement.hpp"
#include "ui/main_window_fixture.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

#include <fstream>
#include <functional>
#include <ostream>
#include <sys/inotify.h>
#include <unistd.h>

namespace kestrawl::test {
namespace {

// Each test starts and ends with the four preview placement globals at zero. A value that one
// test's load or save leaves in them cannot reach the next test, so a check such as PreviewWidth
// == 0 sees only what the current load wrote.
class SettingsStoreTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    PreviewWidth = PreviewHeight = PreviewLeft = PreviewTop = 0;
  }
  // The reset follows the base teardown, so values written while the window closes there are
  // cleared as well.
  void TearDown() override {
    MainWindowTest::TearDown();
    PreviewWidth = PreviewHeight = PreviewLeft = PreviewTop = 0;
  }
};

// Counts, from the file system's own notices, how often a file is written or replaced in
// place while one lives.
class FileWrites {
public:
  // The watch is on the parent folder, not on the file. IN_MOVED_TO reports a file renamed into
  // place, which a watch on the old file would miss; IN_MODIFY reports writes in place. Watching
  // the folder also works before the file exists. If the watch cannot be added, the descriptor is
  // closed and set to -1, and Watching() reports false.
  explicit FileWrites(const std::filesystem::path &file) : name_(file.filename().string()) {
    // Non-blocking, so read() in Count returns at once with an error when nothing is queued,
    // instead of waiting for the next event.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 &&
        inotify_add_watch(fd_, file.parent_path().c_str(), IN_MODIFY | IN_MOVED_TO) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  // Closes the descriptor only when the constructor got one.
  ~FileWrites() {
    if (fd_ >= 0) close(fd_);
  }
  // Copying is deleted because two objects would then close the same descriptor.
  FileWrites(const FileWrites &) = delete;
  FileWrites &operator=(const FileWrites &) = delete;

  // Checked before Count is relied on. Without a watch, read() on -1 fails and Count would return
  // 0, which would look like "no writes".
  bool Watching() const { return fd_ >= 0; }

  // The writes and replacements of the file since the last call.
  int Count() {
    // Events are drained here, so each call counts only what happened since the previous call.
    int count = 0;
    // The buffer is aligned for inotify_event so the cast below reads each header at an aligned
    // address. If more events are queued than fit, the outer loop reads again.
    alignas(inotify_event) char buffer[16384];
    // The loop stops when read() returns 0 or -1; on the non-blocking descriptor that means the
    // queue is empty.
    for (ssize_t length; (length = read(fd_, buffer, sizeof buffer)) > 0;) {
      // One read can return several records packed back to back, each a fixed header followed by
      // len bytes of name.
      for (ssize_t at = 0; at < length;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        // len 0 is an event with no name, and other names are other files in the folder, such as
        // temporary files; neither is counted. The name is padded with NULs, so comparing it with
        // a std::string stops at the first NUL.
        if (event->len > 0 && name_ == event->name) ++count;
        // Steps to the next record: the header size plus this record's padded name length.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

private:
  // Only the base name is kept, because inotify gives names relative to the watched folder.
  std::string name_;
  // -1 means no watch.
  int fd_ = -1;
};

// With no stored key, the load keeps the window's design values. These differ from the fixed
// defaults used when a key exists but lacks a value: digit counts 1 instead of 4, Abort after
// unticked instead of ticked, 5 instead of 30.
TEST_F(SettingsStoreTest, FirstStartKeepsTheDesignValues) {
  ShowWindow();
  EXPECT_EQ(Text("edtWebSite"), "http://www.example.com/images/image%s.jpg");
  EXPECT_TRUE(Checked("chk1"));
  EXPECT_TRUE(Enabled("spn1Start"));
  EXPECT_FALSE(Checked("chk2"));
  EXPECT_EQ(Value("spn1DigitCount"), 1);
  EXPECT_EQ(Value("spn2DigitCount"), 1);
  EXPECT_FALSE(Checked("chkAutoAbort"));
  EXPECT_EQ(Value("spnAutoAbort"), 5);
  // Stays disabled because chkAutoAbort is unticked.
  EXPECT_FALSE(Enabled("spnAutoAbort"));
  EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "---");
  EXPECT_EQ(Caption("lblLastError"), "Last Error: ---");
  EXPECT_EQ(Text("edtExample"), "http://www.example.com/images/image0.jpg");
  // Loading reads; it never makes the key.
  EXPECT_FALSE(std::filesystem::exists(SettingsFile(ProgramBaseName())));
  // Finding nothing stored is not an error.
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// A range is stored as its text. Spaces around the dash are dropped on save: "250 - 750" is
// written as "250-750".
TEST_F(SettingsStoreTest, ARangeOfWaitsIsKeptAsItsText) {
  WriteSettings({{"DelayMs", "500-1500"}});
  TfrmMain &window = ShowWindow();
  EXPECT_EQ(window.DelayRange(), (WaitRange{500, 1500}));
  TypeInBox("spnDelayMs", "250 - 750");
  // The save runs on close. ASSERT, because if close were refused, StoredString would still read
  // the old text.
  ASSERT_TRUE(window.close());
  EXPECT_EQ(StoredString("DelayMs"), "250-750");
}

// A key exists but holds none of these values, so each takes the loader's fixed default rather
// than the window's design value.
TEST_F(SettingsStoreTest, MissingValuesOfAnExistingKeyTakeTheirDefaults) {
  WriteSettings({{"Unrelated", "x"}});
  ShowWindow();
  EXPECT_EQ(Value("spn1Start"), 0);
  EXPECT_EQ(Value("spn1Finish"), 1000);
  EXPECT_EQ(Value("spn1DigitCount"), 4);
  EXPECT_EQ(Value("spn2DigitCount"), 4);
  EXPECT_TRUE(Checked("chkAutoAbort"));
  EXPECT_TRUE(Enabled("spnAutoAbort"));
  EXPECT_EQ(Value("spnAutoAbort"), 30);
  EXPECT_TRUE(Checked("chk2HasPriority"));
  EXPECT_EQ(Caption("lblSeq1Value"), "---");
  EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "Last: ---");
  EXPECT_EQ(Caption("lblSeq2LastGoodValue"), "Last: ---");
  // Empty, unlike the design caption "Last Error: ---" that a start without any key keeps.
  EXPECT_EQ(Caption("lblLastError"), "");
  EXPECT_EQ(Control<QComboBox>("cmbAlphas")->currentIndex(), 0);
  // Missing texts keep what the controls hold.
  EXPECT_EQ(Text("edtWebSite"), "http://www.example.com/images/image%s.jpg");
  EXPECT_EQ(Text("edtFilePrefix"), "File_");
  // The transfer options and request headers take their design values.
  EXPECT_EQ(Value("spnConnections"), 1);
  EXPECT_EQ(Value("spnDelayMs"), 0);
  for (const char *box :
       {"chkSkipExisting", "chkRetryBusy", "chkRejectPages", "chkAutoAbortQuiet"}) {
    EXPECT_FALSE(Checked(box)) << box;
  }
  // Enabled with Abort after, which the missing "AutoAbort" ticks.
  EXPECT_TRUE(Enabled("chkAutoAbortQuiet"));
  // window_ is the window that ShowWindow just showed. The User-Agent falls back to the design
  // text only because the value is missing, not because it is empty; see the next test.
  const RequestHeaderSettings headers = window_->RequestHeaderValues();
  EXPECT_EQ(headers.userAgent, "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(headers.referer, "");
  EXPECT_EQ(headers.extraHeaders, "");
  EXPECT_EQ(headers.cookiesFile, "");
}

// An empty User-Agent or Referer is one the requests leave out: stored empty, it stays empty
// from one start to the next, and does not come back as the design value.
TEST_F(SettingsStoreTest, RequestHeaderTextsAreLoadedAsStoredEmptyOnesIncluded) {
  // Fields in the order of the four header values written below.
  struct Row {
    const char *userAgent, *referer, *extraHeaders, *cookiesFile;
  };
  // Rows with all values empty, realistic values, and odd ones: padding, a header line without a
  // colon, a relative path. The store keeps each text exactly as given and checks none of them.
  for (const Row &row : {Row{"", "", "", ""},
                         Row{"Mozilla/5.0 (X11; Linux x86_64)", "https://example.org/a b",
                             "X-One: 1\r\nAccept-Language: de\r\n", "/home/you/cookies.txt"},
                         Row{"  padded  ", "not checked here", "no colon", "relative.txt"}}) {
    // The first row's trace label is empty.
    SCOPED_TRACE(row.userAgent);
    WriteSettings({{"UserAgent", row.userAgent},
                   {"Referer", row.referer},
                   {"ExtraHeaders", row.extraHeaders},
                   {"CookiesFile", row.cookiesFile}});
    TfrmMain &first = ShowWindow();
    RequestHeaderSettings headers = first.RequestHeaderValues();
    EXPECT_EQ(headers.userAgent, row.userAgent);
    EXPECT_EQ(headers.referer, row.referer);
    EXPECT_EQ(headers.extraHeaders, row.extraHeaders);
    EXPECT_EQ(headers.cookiesFile, row.cookiesFile);
    // Closing saves. The stored strings must then equal the row, so an empty text is written as an
    // empty value and not left out.
    first.close();
    EXPECT_EQ(StoredString("UserAgent"), row.userAgent);
    EXPECT_EQ(StoredString("Referer"), row.referer);
    EXPECT_EQ(StoredString("ExtraHeaders"), row.extraHeaders);
    EXPECT_EQ(StoredString("CookiesFile"), row.cookiesFile);
    // A second start reads back what was saved, and an empty User-Agent stays empty.
    headers = ShowWindow().RequestHeaderValues();
    EXPECT_EQ(headers.userAgent, row.userAgent);
    EXPECT_EQ(headers.referer, row.referer);
  }
}

// A file of the same organisation that is not the program's own, as another Drovak program
// (or the organisation-wide file) may have left it: none of its values reaches the program.
class ForeignFileTest : public SettingsStoreTest, public ::testing::WithParamInterface<bool> {
protected:
  // The organisation-wide file that QSettings can fall back to sits beside the organisation's
  // folder. The path therefore climbs from the program's file to the folder holding that folder.
  static std::filesystem::path ForeignFile() {
    return SettingsFile(ProgramBaseName()).parent_path().parent_path() / "Drovak.conf";
  }
  // The error_code overload of remove does not throw if the file is already gone.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(ForeignFile(), ignored);
    SettingsStoreTest::TearDown();
  }
};

TEST_P(ForeignFileTest, TheStoreReadsOnlyTheProgramsOwnFile) {
  // true: the program's own key exists with one unrelated value; false: no key of its own at all.
  const bool ownKeyExists = GetParam();
  {
    std::ofstream out(ForeignFile(), std::ios::binary | std::ios::trunc);
    // Every value here differs from both the fixed defaults and the design values, so any value
    // read from this file would show in the checks.
    out << "[General]\nStart1=77\nDigits1=9\nHave2=True\nAutoAbort=False\nAbortCount=99\n"
           "FilePrefix=Foreign_\nSeq1LastGoodValue=Last: 77\nLastError=foreign\n"
           "HasPriority2=False\nAlphaType=2\nPreviewWidth=640\n";
  }
  if (ownKeyExists) WriteSettings({{"Unrelated", "x"}});
  TfrmMain &window = ShowWindow();

  // These hold whether or not the program's own key exists.
  EXPECT_EQ(Value("spn1Start"), 0);
  EXPECT_FALSE(Checked("chk2"));
  EXPECT_EQ(Text("edtFilePrefix"), "File_");
  EXPECT_EQ(Control<QComboBox>("cmbAlphas")->currentIndex(), 0);
  // Still the 0 from SetUp; the 640 in the other file was not read.
  EXPECT_EQ(PreviewWidth, 0);
  if (ownKeyExists) {
    // The fixed defaults of missing values.
    EXPECT_EQ(Value("spn1DigitCount"), 4);
    EXPECT_TRUE(Checked("chkAutoAbort"));
    EXPECT_EQ(Value("spnAutoAbort"), 30);
    EXPECT_TRUE(Checked("chk2HasPriority"));
    EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "Last: ---");
    EXPECT_EQ(Caption("lblLastError"), "");
  } else {
    // No key of its own: the window's design values, and loading makes no key.
    EXPECT_EQ(Value("spn1DigitCount"), 1);
    EXPECT_FALSE(Checked("chkAutoAbort"));
    EXPECT_EQ(Value("spnAutoAbort"), 5);
    EXPECT_EQ(Caption("lblLastError"), "Last Error: ---");
    EXPECT_FALSE(std::filesystem::exists(SettingsFile(ProgramBaseName())));
  }

  // The save writes the program's values into its own file, and nothing of the other file.
  window.close();
  // The program's file gets the program's own values. AbortCount follows the source the load used:
  // 30 as a fixed default when the key exists, 5 as the design value when it does not.
  EXPECT_EQ(StoredString("Start1"), "0");
  EXPECT_EQ(StoredString("FilePrefix"), "File_");
  EXPECT_EQ(StoredString("AlphaType"), "0");
  EXPECT_EQ(StoredString("AbortCount"), ownKeyExists ? "30" : "5");
  // The other file's 640 is not carried into the save.
  EXPECT_EQ(StoredString("PreviewWidth"), "0");
}

// Bool() yields false then true; the name generator turns them into the suffixes "missing" and
// "exists".
INSTANTIATE_TEST_SUITE_P(OwnKey, ForeignFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &testInfo) {
                           return testInfo.param ? "exists" : "missing";
                         });

// One stored text for a yes/no value and the tick it must give.
struct BoolCase {
  const char *name;
  const char *stored;
  bool loaded;
  const char *box = nullptr; // chkUseIE or chkAutoAbort when not given
};

// Lets gtest print a failing case as name='stored'.
void PrintTo(const BoolCase &c, std::ostream *os) {
  *os << c.name << "='" << c.stored << "'";
}

class BoolTextTest : public SettingsStoreTest, public ::testing::WithParamInterface<BoolCase> {};

// The box is the one given, or chkUseIE for UseIE, or chkAutoAbort for the rest.
TEST_P(BoolTextTest, LoadsBySixKnownTextsOrTheDefault) {
  const BoolCase &c = GetParam();
  WriteSettings({{c.name, c.stored}});
  ShowWindow();
  const std::string box = c.box != nullptr                 ? c.box
                          : std::string(c.name) == "UseIE" ? "chkUseIE"
                                                           : "chkAutoAbort";
  EXPECT_EQ(Checked(box.c_str()), c.loaded);
}

// The known texts are yes, true and -1, and no, false and 0, in any case; "1" is not among them.
// For a value whose default is ticked (AutoAbort), only the three "no" texts untick, while "maybe"
// and "" tick. For values whose default is unticked, only the three "yes" texts tick, so "1" and
// "on" read as unticked.
INSTANTIATE_TEST_SUITE_P(
    Texts, BoolTextTest,
    ::testing::Values(BoolCase{"UseIE", "yes", true}, BoolCase{"UseIE", "YES", true},
                      BoolCase{"UseIE", "True", true}, BoolCase{"UseIE", "tRUE", true},
                      BoolCase{"UseIE", "-1", true}, BoolCase{"UseIE", "1", false},
                      BoolCase{"UseIE", "0", false}, BoolCase{"UseIE", "no", false},
                      BoolCase{"AutoAbort", "1", true}, BoolCase{"AutoAbort", "maybe", true},
                      BoolCase{"AutoAbort", "", true}, BoolCase{"AutoAbort", "False", false},
                      BoolCase{"AutoAbort", "NO", false}, BoolCase{"AutoAbort", "0", false},
                      BoolCase{"SkipExisting", "True", true, "chkSkipExisting"},
                      BoolCase{"SkipExisting", "1", false, "chkSkipExisting"},
                      BoolCase{"SkipExisting", "", false, "chkSkipExisting"},
                      BoolCase{"RetryBusy", "yes", true, "chkRetryBusy"},
                      BoolCase{"RetryBusy", "on", false, "chkRetryBusy"},
                      BoolCase{"RejectPages", "-1", true, "chkRejectPages"},
                      BoolCase{"RejectPages", "False", false, "chkRejectPages"},
                      BoolCase{"AutoAbortQuiet", "TRUE", true, "chkAutoAbortQuiet"},
                      BoolCase{"AutoAbortQuiet", "x", false, "chkAutoAbortQuiet"}));

// One stored text for a number value, its spin box, and the value the box must show.
struct IntCase {
  const char *name;
  const char *stored;
  const char *box;
  int32_t loaded;
};

void PrintTo(const IntCase &c, std::ostream *os) {
  *os << c.name << "='" << c.stored << "'";
}

class IntTextTest : public SettingsStoreTest, public ::testing::WithParamInterface<IntCase> {};

// The expected numbers come from the box bounds and the loader's defaults listed below.
TEST_P(IntTextTest, LoadsTheNumberWithinTheBoxBounds) {
  const IntCase &c = GetParam();
  WriteSettings({{c.name, c.stored}});
  ShowWindow();
  EXPECT_EQ(Value(c.box), c.loaded);
}

// Text that is not an integer gives the default: "abc" gives 0, "" for Finish1 gives 1000, "x"
// gives 30, "1.5" gives 0. "2147483648" is past int32 and gives 0 instead of wrapping. "$10" reads
// as hexadecimal, 16. In-range values are then clamped to the box: digits to 1..30, Abort after to
// 5..500000, connections to 1..16, delay to 0..60000.
INSTANTIATE_TEST_SUITE_P(Texts, IntTextTest,
                         ::testing::Values(IntCase{"Start1", "abc", "spn1Start", 0},
                                           IntCase{"Start1", "-25", "spn1Start", -25},
                                           IntCase{"Start1", "-2147483648", "spn1Start", INT32_MIN},
                                           IntCase{"Start1", "2147483648", "spn1Start", 0},
                                           IntCase{"Finish1", "", "spn1Finish", 1000},
                                           IntCase{"Finish2", "$10", "spn2Finish", 16},
                                           IntCase{"Digits1", "45", "spn1DigitCount", 30},
                                           IntCase{"Digits1", "0", "spn1DigitCount", 1},
                                           IntCase{"Digits2", "7", "spn2DigitCount", 7},
                                           IntCase{"AbortCount", "2", "spnAutoAbort", 5},
                                           IntCase{"AbortCount", "999999", "spnAutoAbort", 500000},
                                           IntCase{"AbortCount", "x", "spnAutoAbort", 30},
                                           IntCase{"Connections", "8", "spnConnections", 8},
                                           IntCase{"Connections", "16", "spnConnections", 16},
                                           IntCase{"Connections", "17", "spnConnections", 16},
                                           IntCase{"Connections", "0", "spnConnections", 1},
                                           IntCase{"Connections", "-4", "spnConnections", 1},
                                           IntCase{"Connections", "many", "spnConnections", 1},
                                           IntCase{"Connections", "", "spnConnections", 1},
                                           IntCase{"DelayMs", "250", "spnDelayMs", 250},
                                           IntCase{"DelayMs", "60001", "spnDelayMs", 60000},
                                           IntCase{"DelayMs", "2147483647", "spnDelayMs", 60000},
                                           IntCase{"DelayMs", "-1", "spnDelayMs", 0},
                                           IntCase{"DelayMs", "1.5", "spnDelayMs", 0}));

// 7 is past the end of the list and -1 is below it; both load as no selection.
TEST_F(SettingsStoreTest, AlphabetIndexOutsideTheListLeavesNoSelection) {
  for (const char *stored : {"7", "-1"}) {
    SCOPED_TRACE(stored);
    WriteSettings({{"AlphaType", stored}});
    TfrmMain &window = ShowWindow();
    EXPECT_EQ(Control<QComboBox>("cmbAlphas")->currentIndex(), -1);
    // No selection reads as Numbers (at the default width 4).
    EXPECT_EQ(Text("edtExample"), "http://www.example.com/images/image0000.jpg");
    // Either way the save writes "-1", so a stored 7 does not survive a save.
    window.SaveSettings();
    EXPECT_EQ(StoredString("AlphaType"), "-1");
  }
}

TEST_F(SettingsStoreTest, LoadedTextsCaptionsAndFlagsAreApplied) {
  // Every text, caption and flag is given a value unlike its default. PreviewLeft is negative and
  // must load unchanged.
  WriteSettings({{"WebSite", "http://h/%s/p%s.png"},
                 {"DestFolder", "/d/"},
                 {"FilePrefix", "Pre "},
                 {"Seq1Value", "0042"},
                 {"Seq2Value", "07"},
                 {"Seq1LastGoodValue", "Last: 0041"},
                 {"Seq2LastGoodValue", "Last: 06"},
                 {"LastError", "Last Error: HTTP/1.1 404 Not Found"},
                 {"HasPriority2", "False"},
                 {"ConciseLog", "True"},
                 {"AlphaType", "4"},
                 {"ShowPreview", "True"},
                 {"PreviewWidth", "640"},
                 {"PreviewHeight", "480"},
                 {"PreviewLeft", "-20"},
                 {"PreviewTop", "33"}});
  TfrmMain &window = ShowWindow();
  EXPECT_EQ(Text("edtWebSite"), "http://h/%s/p%s.png");
  // Ticked because the template holds two %s, although Have2 is not stored.
  EXPECT_TRUE(Checked("chk2"));
  EXPECT_EQ(Text("edtDestFolder"), "/d/");
  EXPECT_EQ(Text("edtFilePrefix"), "Pre ");
  EXPECT_EQ(Caption("lblSeq1Value"), "0042");
  EXPECT_EQ(Caption("lblSeq2Value"), "07");
  EXPECT_EQ(Caption("lblSeq1LastGoodValue"), "Last: 0041");
  EXPECT_EQ(Caption("lblSeq2LastGoodValue"), "Last: 06");
  EXPECT_EQ(Caption("lblLastError"), "Last Error: HTTP/1.1 404 Not Found");
  EXPECT_FALSE(Checked("chk2HasPriority"));
  EXPECT_TRUE(window.ConciseLog());
  EXPECT_EQ(Control<QComboBox>("cmbAlphas")->currentIndex(), 4);
  EXPECT_TRUE(Checked("chkShowPreview"));
  EXPECT_EQ(PreviewWidth, 640);
  EXPECT_EQ(PreviewHeight, 480);
  EXPECT_EQ(PreviewLeft, -20);
  EXPECT_EQ(PreviewTop, 33);
  // The examples are refreshed after the load: Alpha & Num at the default width 4, with the
  // case suffix.
  EXPECT_EQ(Text("edtFileExample"), "/d/Pre 0000_0000_0_0.png");
}

// Have1 and Have2 are stored as True, but a template without %s unticks both boxes and disables
// their start spins.
TEST_F(SettingsStoreTest, TheCheckBoxesFollowTheTemplateWhateverWasStored) {
  WriteSettings({{"WebSite", "http://h/plain.jpg"}, {"Have1", "True"}, {"Have2", "True"}});
  ShowWindow();
  EXPECT_FALSE(Checked("chk1"));
  EXPECT_FALSE(Checked("chk2"));
  EXPECT_FALSE(Enabled("spn1Start"));
  EXPECT_FALSE(Enabled("spn2Start"));
}

// One raw line of the settings file.
struct TypedValueCase {
  const char *line;
};

void PrintTo(const TypedValueCase &c, std::ostream *os) {
  *os << c.line;
}

// Each case puts a value that is not a plain string at Start1.
class NonStringValueTest : public SettingsStoreTest,
                           public ::testing::WithParamInterface<TypedValueCase> {};

TEST_P(NonStringValueTest, StopsTheLoadThereAndTheWindowStillOpens) {
  // Written as raw text rather than through QSettings, so that typed forms appear in the file as
  // given. Start1 comes after WebSite and Have1 and before Finish1 and UseIE.
  WriteSettingsFileText(ProgramBaseName(), std::string("[General]\n"
                                                       "WebSite=http://h/%s.png\n"
                                                       "Have1=False\n") +
                                               GetParam().line +
                                               "\n"
                                               "Finish1=77\n"
                                               "UseIE=True\n");
  TfrmMain &window = ShowWindow();
  EXPECT_TRUE(window.isVisible());
  // One error dialog only: the load stops at the first such value.
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "Invalid data type for 'Start1'");
  EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtError);
  // Applied before the stop: the template (which checked chk1) and then Have1.
  EXPECT_EQ(Text("edtWebSite"), "http://h/%s.png");
  // The closing refresh did not run, so chk1 stays as Have1 left it.
  EXPECT_FALSE(Checked("chk1"));
  // Not reached.
  EXPECT_EQ(Value("spn1Finish"), 1000);
  EXPECT_FALSE(Checked("chkUseIE"));
}

// The @ forms are QSettings' typed notations, and "5, 6" is read by QSettings as a list of
// strings; none of them is a single string.
INSTANTIATE_TEST_SUITE_P(
    StoredForms, NonStringValueTest,
    ::testing::Values(TypedValueCase{"Start1=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)"},
                      TypedValueCase{"Start1=@ByteArray(5)"}, TypedValueCase{"Start1=5, 6"},
                      TypedValueCase{"Start1=@Size(1 2)"}, TypedValueCase{"Start1=@Invalid()"}));

// The values that came after the 27 are loaded after them, in this order; a value of another
// type stops the load there, with the values before it applied and the ones after it not.
class LaterValueTest : public SettingsStoreTest, public ::testing::WithParamInterface<int> {};

// Each instance makes one of these values the bad one and checks which others were applied.
TEST_P(LaterValueTest, LoadsInItsPlaceAfterTheOthers) {
  struct Later {
    const char *name;
    const char *stored;
    std::function<bool()> applied;
  };
  // The header values are read when a check runs, after the window has loaded.
  const auto headers = [this] { return window_->RequestHeaderValues(); };
  // UserAgent is stored empty. When it is applied, the text is empty; when it is not, the design
  // User-Agent remains, which is not empty.
  const std::vector<Later> order = {
      {"AbortCount", "44", [this] { return Value("spnAutoAbort") == 44; }},
      {"Connections", "3", [this] { return Value("spnConnections") == 3; }},
      {"SkipExisting", "True", [this] { return Checked("chkSkipExisting"); }},
      {"DelayMs", "900", [this] { return Value("spnDelayMs") == 900; }},
      {"RetryBusy", "True", [this] { return Checked("chkRetryBusy"); }},
      {"RejectPages", "True", [this] { return Checked("chkRejectPages"); }},
      {"AutoAbortQuiet", "True", [this] { return Checked("chkAutoAbortQuiet"); }},
      {"UserAgent", "", [headers] { return headers().userAgent.empty(); }},
      {"Referer", "http://r/", [headers] { return headers().referer == "http://r/"; }},
      {"ExtraHeaders", "A: 1", [headers] { return headers().extraHeaders == "A: 1"; }},
      {"CookiesFile", "/c.txt", [headers] { return headers().cookiesFile == "/c.txt"; }},
  };
  // Range(1, 11) gives 1 through 10, so AbortCount at index 0 is never the bad value, while
  // CookiesFile at 10 is.
  const int bad = GetParam();
  std::string text = "[General]\n";
  // Every value is written with its stored text except the bad one, which gets a typed form.
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    text += std::string(order[i].name) + "=" +
            (i == bad ? std::string("@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)")
                      : std::string(order[i].stored)) +
            "\n";
  }
  WriteSettingsFileText(ProgramBaseName(), text);
  ShowWindow();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text,
            std::string("Invalid data type for '") + order[bad].name + "'");
  // Only the values before the bad one are applied. For example, bad = 3 (DelayMs): AbortCount,
  // Connections and SkipExisting load, and DelayMs and every value after it keep their defaults.
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    EXPECT_EQ(order[i].applied(), i < bad) << order[i].name;
  }
}

INSTANTIATE_TEST_SUITE_P(EachLaterValue, LaterValueTest, ::testing::Range(1, 11));

// Plain "12", "true" and "40" written by hand read as strings: no error dialog, and the values
// load as usual.
TEST_F(SettingsStoreTest, NumbersWrittenAsPlainTextByOtherToolsAreStrings) {
  WriteSettingsFileText(ProgramBaseName(), "[General]\nStart1=12\nUseIE=true\nAbortCount=40\n");
  ShowWindow();
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(Value("spn1Start"), 12);
  EXPECT_TRUE(Checked("chkUseIE"));
  EXPECT_EQ(Value("spnAutoAbort"), 40);
}

// An empty stored text for these three loads as the design text. This is unlike the request header
// texts, whose empty values stay empty.
TEST_F(SettingsStoreTest, EmptiedTextsComeBackAsTheDesignTexts) {
  TfrmMain &first = ShowWindow();
  // The design folder is captured here, since the expected folder is not a fixed text.
  const std::string designFolder = Text("edtDestFolder");
  Type("edtFilePrefix", "");
  Type("edtWebSite", "");
  Type("edtDestFolder", "");
  first.close();
  EXPECT_EQ(StoredString("FilePrefix"), "");
  EXPECT_EQ(StoredString("WebSite"), "");
  EXPECT_EQ(StoredString("DestFolder"), "");
  ShowWindow();
  EXPECT_EQ(Text("edtFilePrefix"), "File_");
  EXPECT_EQ(Text("edtWebSite"), "http://www.example.com/images/image%s.jpg");
  EXPECT_EQ(Text("edtDestFolder"), designFolder);
}

TEST_F(SettingsStoreTest, ClosingWritesEveryValueAsAString) {
  // The preview placement is set before the window shows and must be saved exactly as set.
  PreviewWidth = 300;
  PreviewHeight = 200;
  PreviewLeft = 40;
  PreviewTop = 10;
  TfrmMain &window = ShowWindow();
  Type("edtWebSite", "http://h/%s_%s.jpg");
  SetValue("spn1Start", -3);
  SetValue("spn1Finish", 12);
  SetValue("spn1DigitCount", 3);
  SetValue("spn2Start", 5);
  // int32's largest value must round-trip without loss.
  SetValue("spn2Finish", 2147483647);
  SetValue("spn2DigitCount", 2);
  Control<QCheckBox>("chk2HasPriority")->setChecked(false);
  Type("edtDestFolder", "/x/y/");
  Control<QLabel>("lblSeq1Value")->setText(QStringLiteral("0012"));
  Control<QLabel>("lblSeq2Value")->setText(QStringLiteral("05"));
  Control<QLabel>("lblSeq1LastGoodValue")->setText(QStringLiteral("Last: 0011"));
  Control<QLabel>("lblSeq2LastGoodValue")->setText(QStringLiteral("Last: 04"));
  // Commas, parentheses and spaces in a caption are stored as they stand.
  Control<QLabel>("lblLastError")->setText(QStringLiteral("Last Error: a, b (2times )"));
  Control<QCheckBox>("chkUseIE")->setChecked(true);
  Control<QCheckBox>("chkShowPreview")->setChecked(true);
  Type("edtFilePrefix", "@pre,");
  Control<QComboBox>("cmbAlphas")->setCurrentIndex(3);
  // One double-click on the log; ConciseLog is expected below as "True".
  window.memInfoDblClick();
  Control<QCheckBox>("chkAutoAbort")->setChecked(true);
  SetValue("spnAutoAbort", 77);
  SetValue("spnConnections", 6);
  Control<QCheckBox>("chkSkipExisting")->setChecked(true);
  SetValue("spnDelayMs", 1500);
  Control<QCheckBox>("chkRetryBusy")->setChecked(true);
  Control<QCheckBox>("chkRejectPages")->setChecked(false);
  Control<QCheckBox>("chkAutoAbortQuiet")->setChecked(true);
  // Registers what to do when the next dialog opens; it must come before the click that opens that
  // dialog. The handler clears the User-Agent, fills Referer and the extra headers, and confirms.
  WhenDialogOpens([](QDialog &dialog) {
    dialog.findChild<QLineEdit *>(QStringLiteral("edtUserAgent"))->clear();
    dialog.findChild<QLineEdit *>(QStringLiteral("edtReferer"))
        ->setText(QStringLiteral("https://example.org/gallery/"));
    dialog.findChild<QPlainTextEdit *>(QStringLiteral("memExtraHeaders"))
        ->setPlainText(QStringLiteral("X-One: 1\nAccept-Language: de"));
    dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
  });
  Control<QPushButton>("btnRequestHeaders")->click();
  WhenDialogOpens([](QDialog &dialog) {
    // Typed as "2g"; stored as "2G".
    dialog.findChild<QLineEdit *>(QStringLiteral("edtMaxFileSize"))->setText(QStringLiteral("2g"));
    dialog.findChild<QCheckBox *>(QStringLiteral("chkFollowRedirects"))->setChecked(true);
    dialog.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
  });
  Control<QPushButton>("btnMoreOptions")->click();
  ASSERT_TRUE(window.close());

  // The 48 values this test checks. The store holds 51 keys, so three are not checked here.
  const std::map<std::string, std::string> expected = {
      {"PreviewWidth", "300"},
      {"PreviewHeight", "200"},
      {"PreviewLeft", "40"},
      {"PreviewTop", "10"},
      {"WebSite", "http://h/%s_%s.jpg"},
      {"Have1", "True"},
      {"Start1", "-3"},
      {"Finish1", "12"},
      {"Digits1", "3"},
      {"Have2", "True"},
      {"Start2", "5"},
      {"Finish2", "2147483647"},
      {"Digits2", "2"},
      {"HasPriority2", "False"},
      {"DestFolder", "/x/y/"},
      {"Seq1Value", "0012"},
      {"Seq2Value", "05"},
      {"Seq1LastGoodValue", "Last: 0011"},
      {"Seq2LastGoodValue", "Last: 04"},
      {"LastError", "Last Error: a, b (2times )"},
      {"UseIE", "True"},
      {"ShowPreview", "True"},
      {"FilePrefix", "@pre,"},
      {"AlphaType", "3"},
      {"ConciseLog", "True"},
      {"AutoAbort", "True"},
      {"AbortCount", "77"},
      {"Connections", "6"},
      {"SkipExisting", "True"},
      {"DelayMs", "1500"},
      {"RetryBusy", "True"},
      {"RejectPages", "False"},
      {"AutoAbortQuiet", "True"},
      {"UserAgent", ""},
      {"Referer", "https://example.org/gallery/"},
      {"ExtraHeaders", "X-One: 1\r\nAccept-Language: de"},
      {"CookiesFile", ""},
      {"MaxFileSize", "2G"},
      {"Archive", "True"},
      {"OnlyNew", "False"},
      {"CheckChanges", "False"},
      {"MinFileSize", "0"},
      {"OpenEnd", "False"},
      {"UntilMissing", "5"},
      {"FollowRedirects", "True"},
      {"MaxPerHost", "0"},
      {"LimitRate", "0"},
      {"CaFile", ""},
  };
  // Guards the map's size, since a key listed twice would collapse into one entry.
  ASSERT_EQ(expected.size(), 48u);
  // Opened with the same organisation and program name, so it reads the store the window wrote.
  const QSettings stored(QStringLiteral("Drovak"), QString::fromStdString(ProgramBaseName()));
  EXPECT_EQ(stored.allKeys().size(), 51);
  for (const auto &[name, value] : expected) {
    EXPECT_EQ(StoredString(name), value) << name;
  }
}

// 51 values, one write of the store: a run begins at once, not after 51 trips to the disk.
TEST_F(SettingsStoreTest, ASaveWritesTheStoreOnceWithAllItsValues) {
  // The first save below is the one that creates the store's file.
  TfrmMain &window = ShowWindow();
  // The folder must exist before the watch can be placed on it.
  std::filesystem::create_directories(SettingsFile(ProgramBaseName()).parent_path());
  FileWrites writes(SettingsFile(ProgramBaseName()));
  ASSERT_TRUE(writes.Watching());
  window.SaveSettings(); // makes the store
  // One event for the file. A save that wrote value by value to disk would produce one event per
  // value.
  EXPECT_EQ(writes.Count(), 1);

  Type("edtFilePrefix", "Once_");
  SetValue("spnAutoAbort", 99);
  window.SaveSettings();
  // A second save with changed values also writes the file once.
  EXPECT_EQ(writes.Count(), 1);
  const QSettings stored(QStringLiteral("Drovak"), QString::fromStdString(ProgramBaseName()));
  EXPECT_EQ(stored.allKeys().size(), 51);
  EXPECT_EQ(StoredString("FilePrefix"), "Once_");
  EXPECT_EQ(StoredString("AbortCount"), "99");
}

// A plain save and load round trip. The prefix holds a comma, which must come back as one text.
TEST_F(SettingsStoreTest, SavedValuesComeBackAtTheNextStart) {
  TfrmMain &first = ShowWindow();
  Type("edtWebSite", "http://h/%s/%s");
  SetValue("spn2Start", 9);
  // The comma must not split the prefix into a list.
  Type("edtFilePrefix", "a, b");
  Control<QComboBox>("cmbAlphas")->setCurrentIndex(2);
  first.close();
  ShowWindow();
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_EQ(Text("edtWebSite"), "http://h/%s/%s");
  EXPECT_EQ(Value("spn2Start"), 9);
  EXPECT_EQ(Text("edtFilePrefix"), "a, b");
  EXPECT_EQ(Control<QComboBox>("cmbAlphas")->currentIndex(), 2);
}

// An empty box text is saved as the box's lower bound: 0 for Start1, 1 for Digits1.
TEST_F(SettingsStoreTest, BoxTextsThatAreNotNumbersAreSavedAsTheLowerBound) {
  TfrmMain &window = ShowWindow();
  TypeInBox("spn1Start", "");
  TypeInBox("spn1DigitCount", "");
  // 45 is past the digits box's upper bound of 30. The save keeps it as typed, while a load would
  // clamp it to 30.
  TypeInBox("spn2DigitCount", "45");
  window.SaveSettings();
  EXPECT_EQ(StoredString("Start1"), "0");
  EXPECT_EQ(StoredString("Digits1"), "1");
  // Past the upper bound: stored as typed.
  EXPECT_EQ(StoredString("Digits2"), "45");
}

// Keys the program does not use, including a whole other group, are still in the file after a
// save.
TEST_F(SettingsStoreTest, ValuesTheProgramDoesNotKnowAreLeftAlone) {
  WriteSettingsFileText(ProgramBaseName(),
                        "[General]\nExtra=keep me\nStart1=3\n\n[Other]\nnested=1\n");
  TfrmMain &window = ShowWindow();
  window.SaveSettings();
  EXPECT_EQ(StoredString("Extra"), "keep me");
  // A key in another group is read with the group as a path prefix.
  EXPECT_EQ(StoredString("Other/nested"), "1");
  EXPECT_EQ(StoredString("Start1"), "3");
}

// The key is built from the program file's base name without folder or extension:
// "/opt/tools/other.bin" gives "other".
TEST_F(SettingsStoreTest, AProgramFileOfAnotherNameUsesAKeyOfItsOwn) {
  EXPECT_EQ(SettingsKeyFor("/usr/local/bin/kestrawl"), "SOFTWARE\\Drovak\\kestrawl\\");
  EXPECT_EQ(SettingsKeyFor("/opt/tools/other.bin"), "SOFTWARE\\Drovak\\other\\");
  // This program's base name is different, so the "kestrawl" file belongs to another program.
  ASSERT_NE(ProgramBaseName(), "kestrawl");

  const std::string otherText = "[General]\nWebSite=http://other/%s\nStart1=55\n";
  // The window must neither load this file nor change it on save.
  WriteSettingsFileText("kestrawl", otherText);
  TfrmMain &window = ShowWindow();
  EXPECT_EQ(Text("edtWebSite"), "http://www.example.com/images/image%s.jpg");
  EXPECT_EQ(Value("spn1Start"), 0);
  window.close();
  EXPECT_TRUE(std::filesystem::exists(SettingsFile(ProgramBaseName())));
  std::ifstream kept(SettingsFile("kestrawl"), std::ios::binary);
  // Byte for byte as written: the save went to this program's own file only.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), otherText);
}

// Showing the window reads a store that cannot be written, but nothing is reported until a save is
// tried.
TEST_F(SettingsStoreTest, AStoreThatCannotBeWrittenIsReportedAndTheWindowStillCloses) {
  // A folder where the store's file should be: it exists, but nothing can be written to it.
  std::filesystem::create_directories(SettingsFile(ProgramBaseName()));
  TfrmMain &window = ShowWindow();
  EXPECT_TRUE(dialogs_->Shown().empty());
  // A direct SaveSettings throws ERegistryException naming the first value it failed to write,
  // PreviewWidth.
  try {
    window.SaveSettings();
    ADD_FAILURE() << "no error";
  } catch (const ERegistryException &error) {
    EXPECT_STREQ(error.what(), "Failed to set data for 'PreviewWidth'");
  }
  // Closing still succeeds; the same failure is shown as one error dialog instead of being thrown.
  EXPECT_TRUE(window.close());
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "Failed to set data for 'PreviewWidth'");
  EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtError);
}

} // namespace
} // namespace kestrawl::test
