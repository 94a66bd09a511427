// The main window's commands outside a run: template rule, enabling, examples, tab change,
// View Sequence, copy buttons, folder, shell, log style, close query.

#include "platform/spin_edit.hpp"
#include "ui/main_window_fixture.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <climits>
#include <ostream>
#include <vector>

namespace kestrawl::test {
namespace {

// Controls that the first insertion's check box governs. ExpectSequenceEnabled walks them by
// object name, so a failure names the control.
const std::vector<const char *> kSequence1Controls = {
    "lbl1StartAt",         "spn1Start", "lbl1FinishAt", "spn1Finish",  "lbl1MinDigitCount",
    "spn1DigitCount",      "lblSeq1",   "lblSeq1Value", "spdCopySeq1", "lblSeq1LastGoodValue",
    "spdCopySeq1LastGood", "pbrSeq1"};

// The second sequence's controls: the same kinds as the first, plus chk2HasPriority, which only
// the second sequence has. It is enabled and disabled with the rest.
const std::vector<const char *> kSequence2Controls = {"lbl2StartAt",
                                                      "spn2Start",
                                                      "lbl2FinishAt",
                                                      "spn2Finish",
                                                      "lbl2MinDigitCount",
                                                      "spn2DigitCount",
                                                      "chk2HasPriority",
                                                      "lblSeq2",
                                                      "lblSeq2Value",
                                                      "spdCopySeq2",
                                                      "lblSeq2LastGoodValue",
                                                      "spdCopySeq2LastGood",
                                                      "pbrSeq2"};

// Never enabled, whatever the template.
const std::vector<const char *> kAlwaysDisabled = {"chk1",     "chk2",     "lblNote1",
                                                   "lblNote2", "lbl1Hint", "lbl2Hint"};

class CommandsTest : public MainWindowTest {
protected:
  // Uses EXPECT rather than ASSERT, so one wrong control does not hide the state of the others.
  // Each name is streamed so a failure says which control it was.
  void ExpectSequenceEnabled(const std::vector<const char *> &controls, bool enabled) {
    for (const char *name : controls) EXPECT_EQ(Enabled(name), enabled) << name;
  }
  // QString::split on an empty text gives one empty string, so the empty case returns an empty
  // list instead. The View Sequence case with finish below start relies on this to count zero
  // lines.
  QStringList Memo1Lines() const {
    const QString text = Control<QPlainTextEdit>("Memo1")->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(u'\n');
  }
  // Selects the URL list page by its widget. The tests below expect the examples and the sequence
  // tools to follow this change of page.
  void ShowURLListTab() {
    Control<QTabWidget>("PageControl1")->setCurrentWidget(Control<QWidget>("tabURLList"));
  }
};

// One template, and what typing it should do: tick the first and the second insertion box, and
// whether both example fields then read ERROR!!!.
struct TemplateCase {
  const char *webSite;
  bool chk1;
  bool chk2;
  bool examplesError;
};

// Lets Google Test name a failing parameter by its template instead of printing the struct's
// bytes.
void PrintTo(const TemplateCase &c, std::ostream *os) {
  *os << "template '" << c.webSite << "'";
}

class TemplateRuleTest : public CommandsTest, public ::testing::WithParamInterface<TemplateCase> {};

// Types the template into the web site field and checks the whole outcome. That covers the two
// read-only check boxes, the enabling of each sequence's controls, the controls that stay
// disabled, and the error text in the examples.
TEST_P(TemplateRuleTest, SetsTheCheckBoxesAndEnablesTheirControls) {
  const TemplateCase &c = GetParam();
  ShowWindow();
  Type("edtWebSite", c.webSite);
  EXPECT_EQ(Checked("chk1"), c.chk1);
  EXPECT_EQ(Checked("chk2"), c.chk2);
  ExpectSequenceEnabled(kSequence1Controls, c.chk1);
  ExpectSequenceEnabled(kSequence2Controls, c.chk2);
  ExpectSequenceEnabled(kAlwaysDisabled, false);
  // Both examples show ERROR!!! together or neither does. Comparing with the case's flag checks
  // both directions.
  EXPECT_EQ(Text("edtExample") == "ERROR!!!", c.examplesError);
  EXPECT_EQ(Text("edtFileExample") == "ERROR!!!", c.examplesError);
}

// A template counts as a first insertion with %s, %S or {~1}. {~2} alone ticks only the second box
// and leaves the examples in error, as does a template with no marker or an empty one. Three %s
// still tick just the two boxes, and %s with {~2} ticks both.
INSTANTIATE_TEST_SUITE_P(Templates, TemplateRuleTest,
                         ::testing::Values(TemplateCase{"http://h/a%sb%s.jpg", true, true, false},
                                           TemplateCase{"http://h/a%s.jpg", true, false, false},
                                           TemplateCase{"http://h/a%S.jpg", true, false, false},
                                           TemplateCase{"http://h/{~1}.jpg", true, false, false},
                                           TemplateCase{"http://h/{~2}.jpg", false, true, true},
                                           TemplateCase{"http://h/%s%s%s", true, true, false},
                                           TemplateCase{"http://h/%s-{~2}", true, true, false},
                                           TemplateCase{"http://h/plain.jpg", false, false, true},
                                           TemplateCase{"", false, false, true}));

// The second sequence follows the template as it is edited. Dropping one of two %s unticks chk2
// and disables every second-sequence control, while the first sequence stays enabled.
TEST_F(CommandsTest, DeletingTheSecondInsertionDisablesTheWholeSecondSequence) {
  ShowWindow();
  Type("edtWebSite", "http://h/%s/%s.jpg");
  ExpectSequenceEnabled(kSequence2Controls, true);
  Type("edtWebSite", "http://h/%s/.jpg");
  EXPECT_FALSE(Checked("chk2"));
  ExpectSequenceEnabled(kSequence2Controls, false);
  ExpectSequenceEnabled(kSequence1Controls, true);
}

// Ticking Abort after enables only the count box. Its label lblAutoAbort stays enabled in both
// states.
TEST_F(CommandsTest, TheAbortOptionEnablesOnlyItsNumber) {
  ShowWindow();
  EXPECT_FALSE(Enabled("spnAutoAbort"));
  Control<QCheckBox>("chkAutoAbort")->setChecked(true);
  EXPECT_TRUE(Enabled("spnAutoAbort"));
  EXPECT_TRUE(Enabled("lblAutoAbort"));
  Control<QCheckBox>("chkAutoAbort")->setChecked(false);
  EXPECT_FALSE(Enabled("spnAutoAbort"));
  EXPECT_TRUE(Enabled("lblAutoAbort"));
}

// --- Examples ----------------------------------------------------------------------------

TEST_F(CommandsTest, FirstShowExpandsTheDesignTemplateAtZero) {
  // On first show the design template's %s is expanded with the start value 0. The file example is
  // the destination folder, which by design ends in a slash, then the prefix File_, the number and
  // the address's extension.
  ShowWindow();
  EXPECT_EQ(Text("edtExample"), "http://www.example.com/images/image0.jpg");
  EXPECT_EQ(Text("edtFileExample"), Text("edtDestFolder") + "File_0.jpg");
}

// Worked example: alphabet index 1 turns start 1 into a, and start 2 at two digits into ab, giving
// xa and yab in the address. The file name joins the two values with an underscore after the
// prefix. A slash goes between the typed folder, which has none, and the name.
TEST_F(CommandsTest, ExamplesUseBothStartValuesWidthsAndTheAlphabet) {
  ShowWindow();
  Type("edtDestFolder", "/data/pics");
  Type("edtFilePrefix", "P_");
  Type("edtWebSite", "http://h/x%s/y%s.png");
  SetValue("spn1Start", 1);
  SetValue("spn2Start", 2);
  SetValue("spn2DigitCount", 2);
  Control<QComboBox>("cmbAlphas")->setCurrentIndex(1);
  EXPECT_EQ(Text("edtExample"), "http://h/xa/yab.png");
  EXPECT_EQ(Text("edtFileExample"), "/data/pics/P_a_ab.png");
}

// Each input re-expands the examples at once: start 7 gives i7, three digits give i007, and
// alphabet 2 gives iAAG. The prefix Q goes straight before the value with no separator of its own.
TEST_F(CommandsTest, ExamplesFollowEachSettingThatGoesIntoThem) {
  ShowWindow();
  Type("edtWebSite", "http://h/i%s.gif");
  SetValue("spn1Start", 7);
  EXPECT_EQ(Text("edtExample"), "http://h/i7.gif");
  SetValue("spn1DigitCount", 3);
  EXPECT_EQ(Text("edtExample"), "http://h/i007.gif");
  Control<QComboBox>("cmbAlphas")->setCurrentIndex(2);
  EXPECT_EQ(Text("edtExample"), "http://h/iAAG.gif");
  Type("edtFilePrefix", "Q");
  EXPECT_EQ(Text("edtFileExample"), Text("edtDestFolder") + "QAAG.gif");
}

// An escape such as %20 ahead of the marker makes the expansion fail, so the address example is
// empty though chk1 stays ticked. Doubling the percent sign yields a literal %20, and the
// expansion succeeds at 0.
TEST_F(CommandsTest, AFailedExpansionGivesAnEmptyExampleAddress) {
  ShowWindow();
  Type("edtWebSite", "http://h/my%20file%s");
  EXPECT_TRUE(Checked("chk1"));
  EXPECT_EQ(Text("edtExample"), "");
  Type("edtWebSite", "http://h/my%%20file%s");
  EXPECT_EQ(Text("edtExample"), "http://h/my%20file0");
}

// On the URL list page the examples come from the first line, with the leading spaces and tab and
// the trailing spaces cut. The file name is /data, a slash, the prefix, the address's last path
// segment b and its extension.
TEST_F(CommandsTest, URLListExampleComesFromTheTrimmedFirstLine) {
  ShowWindow();
  Type("edtDestFolder", "/data");
  ShowURLListTab();
  auto *list = Control<QPlainTextEdit>("memURLList");
  list->setPlainText(" \t http://h/a/b.png  \nhttp://h/c.png");
  EXPECT_EQ(Text("edtExample"), "http://h/a/b.png");
  EXPECT_EQ(Text("edtFileExample"), "/data/File_b.png");
}

// An empty list, a first line of only blanks and a lone line break all leave no first address.
// Both examples then read ERROR!!!.
TEST_F(CommandsTest, URLListWithoutAFirstAddressGivesErrors) {
  ShowWindow();
  ShowURLListTab();
  auto *list = Control<QPlainTextEdit>("memURLList");
  for (const char *text : {"", "   \nhttp://h/second.png", "\n"}) {
    SCOPED_TRACE(text);
    // Setting x first puts a valid address in the examples, so the error each case expects cannot
    // be left over from the case before.
    list->setPlainText(QStringLiteral("x"));
    list->setPlainText(QString::fromUtf8(text));
    EXPECT_EQ(Text("edtExample"), "ERROR!!!");
    EXPECT_EQ(Text("edtFileExample"), "ERROR!!!");
  }
}

// Worked example: u1, an empty line, a line of blanks and u2 with a final line break count 4
// lines, not 5. The line of blanks reads back empty, so lines are trimmed when read. An empty list
// counts 0.
TEST_F(CommandsTest, URLListLineCountIgnoresAFinalLineBreak) {
  TfrmMain &window = ShowWindow();
  auto *list = Control<QPlainTextEdit>("memURLList");
  EXPECT_EQ(window.URLListLineCount(), 0);
  list->setPlainText(QStringLiteral("u1\n\n  \nu2\n"));
  EXPECT_EQ(window.URLListLineCount(), 4);
  EXPECT_EQ(window.GetListURL(0), "u1");
  EXPECT_EQ(window.GetListURL(2), "");
  EXPECT_EQ(window.GetListURL(3), "u2");
}

// --- Tab change --------------------------------------------------------------------------

TEST_F(CommandsTest, TabChangeHidesTheSequenceToolsOnTheURLList) {
  // Opens the sequence view first, so that its hiding on the URL list page can be seen.
  ShowWindow();
  Control<QPushButton>("btnViewSequence")->click();
  ASSERT_TRUE(Control<QWidget>("Memo1")->isVisible());
  ShowURLListTab();
  EXPECT_FALSE(Control<QWidget>("Memo1")->isVisible());
  EXPECT_FALSE(Control<QWidget>("cmbAlphas")->isVisible());
  EXPECT_FALSE(Control<QWidget>("btnViewSequence")->isVisible());
  // Back on the numeric page the alphabet and the View Sequence button return, but the sequence
  // view stays closed.
  Control<QTabWidget>("PageControl1")->setCurrentIndex(0);
  EXPECT_FALSE(Control<QWidget>("Memo1")->isVisible());
  EXPECT_TRUE(Control<QWidget>("cmbAlphas")->isVisible());
  EXPECT_TRUE(Control<QWidget>("btnViewSequence")->isVisible());
  // The shared file example follows the page it belongs to.
  EXPECT_EQ(Text("edtExample"), "http://www.example.com/images/image0.jpg");
}

// --- View Sequence -----------------------------------------------------------------------

struct ViewCase {
  // The range typed into the first sequence's start and finish boxes.
  int32_t start;
  int32_t finish;
  int lines; // value lines, "Etc..." not counted
  bool etc;
  // The first and last value lines, checked only when lines is above zero.
  const char *first;
  const char *last;
};

void PrintTo(const ViewCase &c, std::ostream *os) {
  *os << "start " << c.start << ", finish " << c.finish;
}

class ViewSequenceTest : public CommandsTest, public ::testing::WithParamInterface<ViewCase> {};

// Opens the view for a range and checks the value lines. Any final Etc... line is split off and
// checked on its own.
TEST_P(ViewSequenceTest, ListsAtMost1001Values) {
  const ViewCase &c = GetParam();
  ShowWindow();
  SetValue("spn1Start", c.start);
  SetValue("spn1Finish", c.finish);
  Control<QPushButton>("btnViewSequence")->click();
  // The view opens even for an empty range, so Memo1 must be visible before its lines are read.
  ASSERT_TRUE(Control<QWidget>("Memo1")->isVisible());
  QStringList lines = Memo1Lines();
  // Etc... is recognised only as the final line. Removing it leaves just the values for the count
  // and for the first and last checks.
  const bool etc = !lines.isEmpty() && lines.back() == QStringLiteral("Etc...");
  if (etc) lines.removeLast();
  EXPECT_EQ(etc, c.etc);
  ASSERT_EQ(lines.size(), c.lines);
  if (c.lines > 0) {
    EXPECT_EQ(lines.front().toStdString(), c.first);
    EXPECT_EQ(lines.back().toStdString(), c.last);
  }
}

// Worked ranges: 0 to 5000 lists 0 to 1000 and Etc...; 1 to 1000 lists all 1000 with no Etc...; 1
// to 1001 lists all 1001 values and still adds Etc...; finish below start lists nothing. The ends
// of the int32 range list without overflow, and the full range stops at -2147482648 after 1001
// values.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ViewSequenceTest,
    ::testing::Values(ViewCase{0, 5000, 1001, true, "0", "1000"},
                      ViewCase{1, 1000, 1000, false, "1", "1000"},
                      ViewCase{1, 1001, 1001, true, "1", "1001"}, ViewCase{10, 5, 0, false, "", ""},
                      ViewCase{7, 7, 1, false, "7", "7"},
                      ViewCase{INT32_MAX - 2, INT32_MAX, 3, false, "2147483645", "2147483647"},
                      ViewCase{INT32_MIN, INT32_MAX, 1001, true, "-2147483648", "-2147482648"}));

// With alphabet 1 and three digits, 26, 27 and 28 read aaz, aaa and aab. A second click closes the
// view, and a range of one value lists just aaz.
TEST_F(CommandsTest, ViewSequenceUsesWidthAndAlphabetAndTogglesTheList) {
  ShowWindow();
  SetValue("spn1Start", 26);
  SetValue("spn1Finish", 28);
  SetValue("spn1DigitCount", 3);
  Control<QComboBox>("cmbAlphas")->setCurrentIndex(1);
  auto *view = Control<QPushButton>("btnViewSequence");
  view->click();
  EXPECT_EQ(Memo1Lines(), (QStringList{"aaz", "aaa", "aab"}));
  view->click();
  EXPECT_FALSE(Control<QWidget>("Memo1")->isVisible());
  SetValue("spn1Finish", 26);
  view->click();
  EXPECT_EQ(Memo1Lines(), (QStringList{"aaz"}));
}

// --- Copy buttons ------------------------------------------------------------------------

struct CopyCase {
  // The copy button clicked, the label whose caption it reads, the caption set on that label, and
  // the start box that takes the number.
  const char *button;
  const char *label;
  const char *caption;
  const char *startBox;
  int32_t expected; // 99 means unchanged
};

void PrintTo(const CopyCase &c, std::ostream *os) {
  *os << c.button << " with '" << c.caption << "'";
}

class CopyButtonTest : public CommandsTest, public ::testing::WithParamInterface<CopyCase> {};

// A template with two %s enables both sequences' copy buttons. The start box is set to 99 first,
// so a caption that is not taken leaves 99 as a visible sign of no change.
TEST_P(CopyButtonTest, PutsTheCaptionsNumberIntoTheStartBox) {
  const CopyCase &c = GetParam();
  ShowWindow();
  Type("edtWebSite", "http://h/%s/%s");
  // Even with alphabet 1 chosen, captions are read as decimal numbers, as 0042 giving 42 shows.
  Control<QComboBox>("cmbAlphas")->setCurrentIndex(1);
  SetValue(c.startBox, 99);
  Control<QLabel>(c.label)->setText(QString::fromUtf8(c.caption));
  auto *button = Control<QToolButton>(c.button);
  ASSERT_TRUE(button->isEnabled());
  // A real mouse click, so both the button's enabled state and its click handler are exercised.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(Value(c.startBox), c.expected);
  // A caption that cannot be taken leaves the box alone and shows no message.
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// Worked captions: 0042 gives 42 and -17 gives -17, while ---, 12abc and 2147483648 (one past the
// int32 maximum) change nothing. Last-good captions may start with Last: in either case and carry
// spaces or a tab around the number. Last: --- and a bare --- change nothing.
INSTANTIATE_TEST_SUITE_P(
    Captions, CopyButtonTest,
    ::testing::Values(
        CopyCase{"spdCopySeq1", "lblSeq1Value", "0042", "spn1Start", 42},
        CopyCase{"spdCopySeq1", "lblSeq1Value", "-17", "spn1Start", -17},
        CopyCase{"spdCopySeq1", "lblSeq1Value", "---", "spn1Start", 99},
        CopyCase{"spdCopySeq1", "lblSeq1Value", "12abc", "spn1Start", 99},
        CopyCase{"spdCopySeq1", "lblSeq1Value", "2147483648", "spn1Start", 99},
        CopyCase{"spdCopySeq2", "lblSeq2Value", "0005", "spn2Start", 5},
        CopyCase{"spdCopySeq1LastGood", "lblSeq1LastGoodValue", "Last: 0042", "spn1Start", 42},
        CopyCase{"spdCopySeq1LastGood", "lblSeq1LastGoodValue", "last:  0042 \t", "spn1Start", 42},
        CopyCase{"spdCopySeq1LastGood", "lblSeq1LastGoodValue", "Last: ---", "spn1Start", 99},
        CopyCase{"spdCopySeq1LastGood", "lblSeq1LastGoodValue", "---", "spn1Start", 99},
        CopyCase{"spdCopySeq1LastGood", "lblSeq1LastGoodValue", " 31 ", "spn1Start", 31},
        CopyCase{"spdCopySeq2LastGood", "lblSeq2LastGoodValue", "Last: 0300", "spn2Start", 300},
        CopyCase{"spdCopySeq2LastGood", "lblSeq2LastGoodValue", "Last: ---", "spn2Start", 99}));

// --- Folder, shell, log style ------------------------------------------------------------

TEST_F(CommandsTest, ChosenFolderBecomesTheDestinationAndCancelChangesNothing) {
  // An empty chosenFolder_ makes the folder dialog come back cancelled. The dialog is still
  // counted once, and the folder text is kept.
  ShowWindow();
  Type("edtDestFolder", "/before/");
  chosenFolder_.reset();
  QTest::mouseClick(Control<QToolButton>("spdOpen"), Qt::LeftButton);
  EXPECT_EQ(folderDialogs_, 1);
  EXPECT_EQ(Text("edtDestFolder"), "/before/");
  // A chosen folder replaces the text and re-expands the file example, which gets a slash between
  // the folder and the name.
  chosenFolder_ = "/chosen/folder";
  QTest::mouseClick(Control<QToolButton>("spdOpen"), Qt::LeftButton);
  EXPECT_EQ(Text("edtDestFolder"), "/chosen/folder");
  EXPECT_EQ(Text("edtFileExample"), "/chosen/folder/File_0.jpg");
}

// The folder text reaches the shell exactly as typed, spaces and all, and the maker's label opens
// MakerWebSite, in click order. Neither shows a dialog.
TEST_F(CommandsTest, ViewFolderAndTheMakersSiteGoToTheShell) {
  ShowWindow();
  Type("edtDestFolder", "  /as typed/ ");
  QTest::mouseClick(Control<QToolButton>("spdViewFolder"), Qt::LeftButton);
  QTest::mouseClick(Control<QLabel>("lblDrovak2"), Qt::LeftButton);
  EXPECT_EQ(shell_->Opened(), (std::vector<std::string>{"  /as typed/ ", MakerWebSite}));
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(CommandsTest, TheMakersSiteOpensFromTheKeyboardToo) {
  ShowWindow();
  QTest::keyClick(Control<QLabel>("lblDrovak2"), Qt::Key_Return);
  EXPECT_EQ(shell_->Opened(), (std::vector<std::string>{MakerWebSite}));
}

// The refusing shell made here is the one the click reaches, so the launch fails. The failure
// shows one warning, whose text speaks of a web browser even for a folder.
TEST_F(CommandsTest, AShellFailureIsReportedAsAWarning) {
  ShowWindow();
  RecordedShell refusing(false);
  QTest::mouseClick(Control<QToolButton>("spdViewFolder"), Qt::LeftButton);
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text, "Error encountered launching your web browser");
  EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtWarning);
}

// Double-clicks go to the viewport because it receives a QPlainTextEdit's mouse events. Each one
// flips ConciseLog, and the text already in the log is left as it was.
TEST_F(CommandsTest, DoubleClickInTheLogSwitchesTheLogStyle) {
  TfrmMain &window = ShowWindow();
  auto *log = Control<QPlainTextEdit>("memInfo");
  log->setPlainText(QStringLiteral("kept line"));
  ASSERT_FALSE(window.ConciseLog());
  QTest::mouseDClick(log->viewport(), Qt::LeftButton);
  EXPECT_TRUE(window.ConciseLog());
  QTest::mouseDClick(log->viewport(), Qt::LeftButton);
  EXPECT_FALSE(window.ConciseLog());
  EXPECT_EQ(log->toPlainText(), QStringLiteral("kept line"));
}

// --- Close query -------------------------------------------------------------------------

TEST_F(CommandsTest, ClosingWhileIdleAsksNothingAndRequestsAbort) {
  // With no run under way, closing needs no answer: the window closes, requests an abort and
  // writes the settings file.
  TfrmMain &window = ShowWindow();
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(dialogs_->Shown().empty());
  EXPECT_TRUE(window.AbortRequested());
  EXPECT_TRUE(std::filesystem::exists(SettingsFile(ProgramBaseName())));
}

// The answer queued for the confirmation dialog, and whether the window should then close.
struct CloseCase {
  int answer;
  bool closes;
};

void PrintTo(const CloseCase &c, std::ostream *os) {
  *os << "answer " << c.answer;
}

class CloseDuringRunTest : public CommandsTest, public ::testing::WithParamInterface<CloseCase> {};

// During a run, closing asks once for confirmation. Only Yes closes the window, requests the
// abort, hides the window and writes the settings; any other answer leaves all four undone.
TEST_P(CloseDuringRunTest, AsksAndClosesOnlyOnYes) {
  const CloseCase &c = GetParam();
  TfrmMain &window = ShowWindow();
  // A run under way shows as a disabled Start button.
  Control<QPushButton>("btnStart")->setEnabled(false);
  // The answer is queued before close because the confirmation dialog takes it from the fixture's
  // queue when it is shown.
  dialogs_->Queue(c.answer);
  EXPECT_EQ(window.close(), c.closes);
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text,
            "You are still downloading. Are you sure you want to close?");
  EXPECT_EQ(dialogs_->Shown()[0].type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(dialogs_->Shown()[0].buttons, mbYes | mbNo);
  EXPECT_EQ(window.AbortRequested(), c.closes);
  EXPECT_EQ(window.isVisible(), !c.closes);
  EXPECT_EQ(std::filesystem::exists(SettingsFile(ProgramBaseName())), c.closes);
}

// No, None and Cancel all keep the window open; only mrYes closes it.
INSTANTIATE_TEST_SUITE_P(Answers, CloseDuringRunTest,
                         ::testing::Values(CloseCase{mrYes, true}, CloseCase{mrNo, false},
                                           CloseCase{mrNone, false}, CloseCase{mrCancel, false}));

} // namespace
} // namespace kestrawl::test
