// The main window as created: design texts and states, names for assistive technology,
// keyboard access, and a layout in which nothing is cut off.

#include "platform/progress_bar.hpp"
#include "platform/spin_edit.hpp"
#include "ui/main_window_fixture.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <ostream>
#include <vector>

namespace kestrawl::test {
namespace {

using FormTest = MainWindowTest;

// The size the window opens at, and the room a 1366x768 screen leaves for a window's client
// area: a panel of 40 pixels, a title bar of 30 and a frame of 5 at each side.
const QSize kFirstStartSize(1280, 688);
// Worked numbers: 1366 - 10 = 1356 wide and 768 - 40 - 30 - 5 = 693 high. The 1280x688 first-start
// size fits with 76 and 5 pixels to spare.
const QSize kLaptopRoom(1366 - 2 * 5, 768 - 40 - 30 - 5);

// Checks the window as MakeWindow creates it, without showing it, so these are the design states.
TEST_F(FormTest, DesignTextsAndStates) {
  MakeWindow();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Kestrawl"));
  EXPECT_EQ(window_->size(), kFirstStartSize);
  const std::vector<std::pair<const char *, const char *>> captions = {
      {"lblFreeware", "Freeware from:"},
      {"lblDrovak", "Drovak"},
      {"Label1", "Source of Files to Download:"},
      {"lblWebsite", "Web Site:"},
      {"lblWebSiteHint", "Specify one or two %s where the numbers should be inserted"},
      {"lblNote1", "(or {~1} to duplicate)"},
      {"lblNote2", "(or {~2} to duplicate)"},
      {"lbl1StartAt", "Start at:"},
      {"lbl2FinishAt", "Finish at:"},
      {"lbl1MinDigitCount", "Minimum number of digits:"},
      {"lbl2Hint", "(E.g. a value of 4 would pad three zeros before a single digit: 0001)"},
      {"lblExample", "Example:"},
      {"lblAutoAbort", "consecutive errors"},
      {"lblConnections", "Simultaneous downloads:"},
      {"lblDelayMs", "Wait between requests (ms):"},
      {"lblDest", "Save files to folder:"},
      {"lblFolderInfo", "Note: Folder will be automatically created if it does not exist"},
      {"lblFilePrefix", "Prefix saved files with:"},
      {"lblSeq1", "Sequence 1:"},
      {"lblSeq2", "Sequence 2:"},
      {"lblSeq1Value", "---"},
      {"lblSeq2LastGoodValue", "---"},
      {"lblFileCount", "Files downloaded: 0"},
      {"lblCurrFile", "Current File: ---"},
      {"lblPaused", "*** Paused ***"},
      {"lblLastError", "Last Error: ---"},
  };
  // Caption compares each label's text. The object name is streamed so a failure names the label.
  for (const auto &[name, caption] : captions) EXPECT_EQ(Caption(name), caption) << name;
  const std::vector<std::pair<const char *, const char *>> buttons = {
      {"chk1", "First %s Insertion"},
      {"chk2", "Second %s Insertion"},
      {"chk2HasPriority", "This sequence has priority"},
      {"chkUseIE", "Use Internet Explorer for downloading"},
      {"chkAutoAbort", "Abort after"},
      {"chkAutoAbortQuiet", "Stop without asking"},
      {"chkSkipExisting", "Skip files that already exist"},
      {"chkRetryBusy", "Retry when the server is busy"},
      {"chkRejectPages", "Count web pages as errors"},
      {"btnRequestHeaders", "Request Headers..."},
      {"btnMoreOptions", "More Options..."},
      {"chkShowPreview", "Show Preview"},
      {"btnViewSequence", "View Sequence"},
      {"btnStart", "Start"},
      {"btnTest", "Run Test"},
      {"btnPause", "Pause"},
      {"btnAbort", "Abort"},
  };
  // Check boxes and push and tool buttons are all QAbstractButton, so one loop reads their
  // captions through text().
  for (const auto &[name, caption] : buttons) {
    EXPECT_EQ(Control<QAbstractButton>(name)->text().toStdString(), caption) << name;
  }
  EXPECT_EQ(Text("edtWebSite"), "http://www.example.com/images/image%s.jpg");
  EXPECT_EQ(Text("edtFilePrefix"), "File_");
  // The design folder is the system's download location with a slash added. That is why the file
  // example is simply the folder text followed by the file name.
  EXPECT_EQ(Text("edtDestFolder"),
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString() + "/");
  EXPECT_TRUE(Control<QLineEdit>("edtExample")->isReadOnly());
  EXPECT_TRUE(Control<QLineEdit>("edtFileExample")->isReadOnly());
  // The address example is left out of the Tab order: the TabFocus bit of its focus policy is
  // clear.
  EXPECT_EQ(Control<QWidget>("edtExample")->focusPolicy() & Qt::TabFocus, 0);

  auto *alphabets = Control<QComboBox>("cmbAlphas");
  EXPECT_FALSE(alphabets->isEditable());
  // ASSERT rather than EXPECT, so that itemText(4) below is never asked of a shorter list.
  ASSERT_EQ(alphabets->count(), 5);
  EXPECT_EQ(alphabets->itemText(4), QStringLiteral("Alpha & Num"));
  EXPECT_EQ(alphabets->currentIndex(), 0);

  auto *pages = Control<QTabWidget>("PageControl1");
  EXPECT_EQ(pages->currentWidget(), Control<QWidget>("tabNumeric"));
  EXPECT_EQ(pages->tabText(0), QStringLiteral("Numeric Download"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("URL List Download"));

  // Each entry holds the design value, then the least and the greatest value of the box.
  const std::vector<std::pair<const char *, std::pair<int32_t, std::pair<int32_t, int32_t>>>>
      boxes = {{"spn1Start", {0, {0, 0}}},        {"spn1Finish", {1000, {0, 0}}},
               {"spn1DigitCount", {1, {1, 30}}},  {"spn2Start", {0, {0, 0}}},
               {"spn2Finish", {1000, {0, 0}}},    {"spn2DigitCount", {1, {1, 30}}},
               {"spnAutoAbort", {5, {5, 500000}}}};
  for (const auto &[name, design] : boxes) {
    auto *box = Control<SpinEdit>(name);
    EXPECT_EQ(box->Value(), design.first) << name;
    EXPECT_EQ(box->MinValue(), design.second.first) << name;
    EXPECT_EQ(box->MaxValue(), design.second.second) << name;
    // As created, with neither insertion box nor Abort after ticked, all seven of these boxes are
    // disabled.
    EXPECT_FALSE(box->isEnabled()) << name;
  }
  const std::vector<std::pair<const char *, std::pair<int32_t, std::pair<int32_t, int32_t>>>>
      options = {{"spnConnections", {1, {1, 16}}}, {"spnDelayMs", {0, {0, 60000}}}};
  for (const auto &[name, design] : options) {
    auto *box = Control<SpinEdit>(name);
    EXPECT_EQ(box->Value(), design.first) << name;
    EXPECT_EQ(box->MinValue(), design.second.first) << name;
    EXPECT_EQ(box->MaxValue(), design.second.second) << name;
    // The two transfer options need no tick and are enabled from the start.
    EXPECT_TRUE(box->isEnabled()) << name;
  }

  for (const char *name :
       {"chk1", "chk2", "chkUseIE", "chkAutoAbort", "chkShowPreview", "chkSkipExisting",
        "chkRetryBusy", "chkRejectPages", "chkAutoAbortQuiet"}) {
    EXPECT_FALSE(Checked(name)) << name;
  }
  // The only check box ticked by design.
  EXPECT_TRUE(Checked("chk2HasPriority"));
  for (const char *name :
       {"spdCopySeq1", "spdCopySeq2", "spdCopySeq1LastGood", "spdCopySeq2LastGood", "btnPause",
        "btnAbort", "pbrSeq1", "chkAutoAbortQuiet"}) {
    EXPECT_FALSE(Enabled(name)) << name;
  }
  EXPECT_TRUE(Enabled("btnRequestHeaders"));
  EXPECT_TRUE(Enabled("btnMoreOptions"));
  EXPECT_TRUE(Enabled("btnStart"));
  EXPECT_TRUE(Enabled("btnTest"));
  // Pause is checkable, so a press holds its down state.
  EXPECT_TRUE(Control<QToolButton>("btnPause")->isCheckable());
  for (const char *name : {"Memo1", "lblCurrFile", "lblPaused"}) {
    // isHidden rather than isVisible: the window is not shown, so isVisible would be false for
    // every control. isHidden is true only for a control hidden on its own.
    EXPECT_TRUE(Control<QWidget>(name)->isHidden()) << name;
  }
  // Long addresses in the URL list are not wrapped, so each line of text stays one line on screen.
  EXPECT_EQ(Control<QPlainTextEdit>("memURLList")->lineWrapMode(), QPlainTextEdit::NoWrap);
}

// Each hint is the control's tool tip. The speed buttons carry no caption, so the hint is their
// only text.
TEST_F(FormTest, HintsAreToolTips) {
  MakeWindow();
  const std::vector<std::pair<const char *, const char *>> hints = {
      {"spdPaste", "Paste from the clipboard"},
      {"spdInsertSym", "Insert %s which will be replaced with numbers during processing"},
      {"spdOpen", "Select a folder"},
      {"spdViewFolder", "Display this folder"},
      {"spdCopySeq1", "Set the \"Start At\" box to this value"},
      {"spdCopySeq2LastGood", "Set the \"Start At\" box to this value"},
      {"lblSeq1Value", "Current index of sequence"},
      {"lblSeq2LastGoodValue", "The last succesful download for this sequence"},
      {"memInfo", "Double-click to change log style"},
      {"btnTest", "Run without actually downloading any files (to show how it will progress)"},
      {"spnConnections", "How many files are fetched at the same time"},
      {"lblConnections", "How many files are fetched at the same time"},
  };
  for (const auto &[name, hint] : hints) {
    EXPECT_EQ(Control<QWidget>(name)->toolTip().toStdString(), hint) << name;
  }
  // Each new option says in a line what it does.
  for (const char *name :
       {"chkSkipExisting", "spnDelayMs", "lblDelayMs", "chkRetryBusy", "chkRejectPages",
        "chkAutoAbortQuiet", "btnRequestHeaders", "btnMoreOptions"}) {
    const QString hint = Control<QWidget>(name)->toolTip();
    // The new options' hints are checked by form rather than wording: at least 20 characters and
    // no line break.
    EXPECT_GE(hint.size(), 20) << name;
    EXPECT_FALSE(hint.contains(u'\n')) << name;
  }
}

// The new options as assistive technology sees them: role, name, value or state, enabling.
TEST_F(FormTest, OptionsShowTheirRolesNamesAndDesignValues) {
  // Reads each option through Qt's accessibility interface rather than through the widget, as a
  // screen reader would.
  MakeWindow();
  struct Row {
    const char *name;
    QAccessible::Role role;
    const char *accessibleName;
    const char *value; // the text of a spin box; nullptr for the others
    bool enabled;
  };
  const std::vector<Row> rows = {
      {"spnConnections", QAccessible::SpinBox, "Simultaneous downloads", "1", true},
      {"chkSkipExisting", QAccessible::CheckBox, "Skip files that already exist", nullptr, true},
      {"spnDelayMs", QAccessible::SpinBox, "Wait between requests in milliseconds", "0", true},
      {"chkRetryBusy", QAccessible::CheckBox, "Retry when the server is busy", nullptr, true},
      {"chkRejectPages", QAccessible::CheckBox, "Count web pages as errors", nullptr, true},
      {"chkAutoAbortQuiet", QAccessible::CheckBox, "Stop without asking", nullptr, false},
      {"btnRequestHeaders", QAccessible::Button, "Request headers", nullptr, true},
      {"btnMoreOptions", QAccessible::Button, "More options", nullptr, true},
  };
  for (const Row &row : rows) {
    QAccessibleInterface *accessible =
        QAccessible::queryAccessibleInterface(Control<QWidget>(row.name));
    ASSERT_NE(accessible, nullptr) << row.name;
    EXPECT_EQ(accessible->role(), row.role) << row.name;
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), row.accessibleName) << row.name;
    // The accessible state carries disabled, so enabled is its negation.
    EXPECT_EQ(!accessible->state().disabled, row.enabled) << row.name;
    if (row.value != nullptr) {
      EXPECT_EQ(accessible->text(QAccessible::Value).toStdString(), row.value) << row.name;
      // ASSERT before the call below uses the value interface. The value must agree both as text
      // and as the interface's current value.
      ASSERT_NE(accessible->valueInterface(), nullptr) << row.name;
      EXPECT_EQ(accessible->valueInterface()->currentValue().toString().toStdString(), row.value)
          << row.name;
    } else if (row.role == QAccessible::CheckBox) {
      EXPECT_TRUE(accessible->state().checkable) << row.name;
      EXPECT_FALSE(accessible->state().checked) << row.name;
    }
  }
  // The labels name their boxes, so the keyboard's mnemonic-free focus lands on the box.
  EXPECT_EQ(Control<QLabel>("lblConnections")->buddy(), Control<QWidget>("spnConnections"));
  EXPECT_EQ(Control<QLabel>("lblDelayMs")->buddy(), Control<QWidget>("spnDelayMs"));
}

// The quiet option follows Abort after: it is enabled with it, and its own tick survives while it
// is disabled.
TEST_F(FormTest, StopWithoutAskingIsEnabledExactlyWithAbortAfter) {
  ShowWindow();
  auto *autoAbort = Control<QCheckBox>("chkAutoAbort");
  EXPECT_FALSE(Enabled("chkAutoAbortQuiet"));
  autoAbort->setChecked(true);
  EXPECT_TRUE(Enabled("chkAutoAbortQuiet"));
  EXPECT_TRUE(Enabled("spnAutoAbort"));
  // A mouse click, which a disabled box would ignore, so this also shows the box is usable once
  // enabled.
  QTest::mouseClick(Control<QCheckBox>("chkAutoAbortQuiet"), Qt::LeftButton);
  EXPECT_TRUE(Checked("chkAutoAbortQuiet"));
  EXPECT_TRUE(window_->AutoAbortQuiet());
  // The run's "No" to its question unticks Abort after, which takes the option with it; the
  // tick stays for the next time.
  window_->UncheckAutoAbort();
  // After UncheckAutoAbort both the quiet box and the count box are disabled.
  EXPECT_FALSE(Enabled("chkAutoAbortQuiet"));
  EXPECT_FALSE(Enabled("spnAutoAbort"));
  EXPECT_TRUE(Checked("chkAutoAbortQuiet"));
  // Ticking Abort after again by click re-enables the option with its old tick.
  autoAbort->click();
  EXPECT_TRUE(Enabled("chkAutoAbortQuiet"));
}

// Typed texts in the two transfer boxes, and what Connections and DelayRange return for them, read
// afresh at each call.
TEST_F(FormTest, TheOptionsAreReadFromTheirControlsAtTheCall) {
  TfrmMain &window = ShowWindow();
  struct Row {
    const char *connections;
    const char *delay;
    int32_t readConnections;
    WaitRange readDelay;
  };
  // Typed texts count as the nearest bound, and text that is no number as the lower bound; the
  // wait may be a range, each end kept within the bounds.
  const auto exactly = WaitRange::Exactly;
  // Worked rows: 17 gives 16 and 0 gives 1. 99999999999, too big for int32, counts as no number
  // and gives 1. For the wait, -1 and x give 0 and 60001 gives 60000. 500-1500 is a range, spaces
  // around a range are allowed and 70000 is cut to 60000. The reversed 1500-500 gives exactly 0,
  // and 7-7 gives exactly 7.
  for (const Row &row :
       {Row{"4", "250", 4, exactly(250)}, Row{"16", "60000", 16, exactly(60000)},
        Row{"17", "60001", 16, exactly(60000)}, Row{"0", "-1", 1, exactly(0)},
        Row{"99999999999", "x", 1, exactly(0)}, Row{"", "", 1, exactly(0)},
        Row{"2", "500-1500", 2, {500, 1500}}, Row{"2", " 0 - 70000", 2, {0, 60000}},
        Row{"2", "1500-500", 2, exactly(0)}, Row{"2", "7-7", 2, exactly(7)}}) {
    // TypeInBox types the text into the box rather than setting a value, so the reading of raw
    // text is what gets tested.
    TypeInBox("spnConnections", row.connections);
    TypeInBox("spnDelayMs", row.delay);
    EXPECT_EQ(window.Connections(), row.readConnections) << row.connections;
    EXPECT_EQ(window.DelayRange(), row.readDelay) << row.delay;
  }
  // Each check box paired with the TfrmMain getter that should read it, called through a member
  // pointer.
  const std::vector<std::pair<const char *, bool (TfrmMain::*)()>> boxes = {
      {"chkSkipExisting", &TfrmMain::SkipExisting},
      {"chkRetryBusy", &TfrmMain::RetryBusy},
      {"chkRejectPages", &TfrmMain::RejectPages},
      {"chkAutoAbortQuiet", &TfrmMain::AutoAbortQuiet}};
  // Ticks one box at a time and checks that only its own getter turns true, so no getter reads
  // another box.
  for (const auto &[name, read] : boxes) {
    EXPECT_FALSE((window.*read)()) << name;
    Control<QCheckBox>(name)->setChecked(true);
    EXPECT_TRUE((window.*read)()) << name;
    for (const auto &[other, otherRead] : boxes) {
      if (other != name) {
        EXPECT_FALSE((window.*otherRead)()) << name << " " << other;
      }
    }
    // Unticked again, so the next row starts with all boxes clear.
    Control<QCheckBox>(name)->setChecked(false);
  }
  // With nothing set, the request header values are the design ones: a fixed user agent and the
  // rest empty.
  const RequestHeaderSettings headers = window.RequestHeaderValues();
  EXPECT_EQ(headers.userAgent, "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(headers.referer, "");
  EXPECT_EQ(headers.extraHeaders, "");
  EXPECT_EQ(headers.cookiesFile, "");
}

TEST_F(FormTest, SpeedButtonsShowAPicture) {
  MakeWindow();
  for (const char *name : {"spdPaste", "spdInsertSym", "spdOpen", "spdViewFolder", "spdCopySeq1",
                           "spdCopySeq2LastGood"}) {
    const QIcon icon = Control<QToolButton>(name)->icon();
    // A null 16x16 pixmap would mean the icon has no picture to draw.
    EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << name;
  }
}

// Every input, list and named button listed here has a fixed accessible name. The other buttons
// follow the rule checked in the loop below.
TEST_F(FormTest, EveryControlHasAnAccessibleName) {
  MakeWindow();
  const std::vector<std::pair<const char *, const char *>> names = {
      {"edtWebSite", "Web Site"},
      {"spn1Start", "Sequence 1 start at"},
      {"spn1Finish", "Sequence 1 finish at"},
      {"spn1DigitCount", "Sequence 1 minimum number of digits"},
      {"spn2Start", "Sequence 2 start at"},
      {"spn2Finish", "Sequence 2 finish at"},
      {"spn2DigitCount", "Sequence 2 minimum number of digits"},
      {"cmbAlphas", "Alphabet"},
      {"spnAutoAbort", "Abort after consecutive errors"},
      {"edtDestFolder", "Save files to folder"},
      {"edtFilePrefix", "Prefix saved files with"},
      {"edtExample", "Example address"},
      {"edtFileExample", "Example file name"},
      {"memURLList", "URL list"},
      {"memInfo", "Run log"},
      {"Memo1", "Sequence values"},
      {"spnConnections", "Simultaneous downloads"},
      {"spnDelayMs", "Wait between requests in milliseconds"},
      {"btnRequestHeaders", "Request headers"},
      {"btnMoreOptions", "More options"},
      {"btnSeriesMap", "Series map"},
  };
  for (const auto &[name, accessible] : names) {
    EXPECT_EQ(Control<QWidget>(name)->accessibleName().toStdString(), accessible) << name;
  }
  // Buttons and check boxes by their captions, speed buttons by their hints.
  int buttons = 0;
  // Walks every button in the window and applies the rule by name prefix. It counts each button it
  // checks, so one button more or fewer shows in the total.
  for (QAbstractButton *button : window_->findChildren<QAbstractButton *>()) {
    const QString name = button->objectName();
    // These three have accessible names of their own, checked in the list above, so they are only
    // counted here.
    if (name == u"btnRequestHeaders" || name == u"btnMoreOptions" || name == u"btnSeriesMap") {
      ++buttons;
    } else if (name.startsWith(u"spd")) {
      // Speed buttons have no caption, so their accessible name is their tool tip.
      EXPECT_EQ(button->accessibleName(), button->toolTip()) << name.toStdString();
      ++buttons;
    } else if (name.startsWith(u"btn") || name.startsWith(u"chk")) {
      // Other buttons and check boxes are named by their caption.
      EXPECT_EQ(button->accessibleName(), button->text()) << name.toStdString();
      ++buttons;
    }
  }
  // The last two: the series archive's commands.
  EXPECT_EQ(buttons, 8 + 5 + 6 + 6 + 2);
}

// Through Qt's accessibility interfaces, as a screen reader meets them: the window as a
// window named by its caption, each spin edit with the value it shows.
TEST_F(FormTest, ScreenReadersMeetTheWindowAndTheValuesOfItsBoxes) {
  // The window itself, as a screen reader meets it: a Window role named by its title.
  TfrmMain &window = ShowWindow();
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  EXPECT_EQ(accessible->text(QAccessible::Name), "Kestrawl");
  // The accessible name is read from the current title, so a changed title is seen at once.
  window.setWindowTitle(QStringLiteral("Kestrawl - 01 / 0% - DL: 1"));
  EXPECT_EQ(accessible->text(QAccessible::Name), "Kestrawl - 01 / 0% - DL: 1");
  EXPECT_GT(accessible->childCount(), 0);

  SetValue("spnAutoAbort", 12);
  SetValue("spn1Finish", 250);
  const auto spins = window.findChildren<SpinEdit *>();
  EXPECT_EQ(spins.size(), 9); // the seven of the series and the two transfer options
  for (SpinEdit *spin : spins) {
    const std::string name = spin->objectName().toStdString();
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(spin);
    ASSERT_NE(box, nullptr) << name;
    ASSERT_NE(box->valueInterface(), nullptr) << name;
    // Each spin edit's accessible value is the value it holds, and its accessible name is the
    // widget's own.
    EXPECT_EQ(box->valueInterface()->currentValue(), QVariant(spin->Value())) << name;
    EXPECT_EQ(box->text(QAccessible::Name), spin->accessibleName()) << name;
  }
  // The 12 set above reaches the interface, and its bounds are the box's design bounds of 5 and
  // 500000.
  QAccessibleValueInterface *autoAbort =
      QAccessible::queryAccessibleInterface(Control<SpinEdit>("spnAutoAbort"))->valueInterface();
  EXPECT_EQ(autoAbort->currentValue(), QVariant(12));
  EXPECT_EQ(autoAbort->minimumValue(), QVariant(5));
  EXPECT_EQ(autoAbort->maximumValue(), QVariant(500000));
}

// Each run button gets its Alt key as a shortcut rather than through a & in its caption, so the
// caption text is unchanged.
TEST_F(FormTest, RunButtonsHaveMnemonicsWithTheirCaptionsUnchanged) {
  MakeWindow();
  const std::vector<std::pair<const char *, const char *>> keys = {
      {"btnStart", "Alt+S"}, {"btnTest", "Alt+R"}, {"btnPause", "Alt+P"}, {"btnAbort", "Alt+A"}};
  for (const auto &[name, key] : keys) {
    auto *button = Control<QAbstractButton>(name);
    EXPECT_EQ(button->shortcut(), QKeySequence(QString::fromUtf8(key))) << name;
    EXPECT_FALSE(button->text().contains(u'&')) << name;
  }
}

// Tab order is checked by walking Qt's focus chain from the tab control until it comes back round.
TEST_F(FormTest, TabOrderFollowsTheLayout) {
  MakeWindow();
  const std::vector<std::string> expected = {"PageControl1",
                                             "edtWebSite",
                                             "spdPaste",
                                             "spdInsertSym",
                                             "spn1Start",
                                             "spn1Finish",
                                             "spn1DigitCount",
                                             "spn2Start",
                                             "spn2Finish",
                                             "spn2DigitCount",
                                             "chk2HasPriority",
                                             "memURLList",
                                             "lblDrovak2",
                                             "cmbAlphas",
                                             "btnViewSequence",
                                             "Memo1",
                                             "chkUseIE",
                                             "chkSkipExisting",
                                             "btnRequestHeaders",
                                             "btnMoreOptions",
                                             "chkAutoAbort",
                                             "spnAutoAbort",
                                             "chkAutoAbortQuiet",
                                             "chkRejectPages",
                                             "spnConnections",
                                             "spnDelayMs",
                                             "chkRetryBusy",
                                             "edtDestFolder",
                                             "spdOpen",
                                             "spdViewFolder",
                                             "edtFilePrefix",
                                             "spdCopySeq1",
                                             "spdCopySeq1LastGood",
                                             "spdCopySeq2",
                                             "spdCopySeq2LastGood",
                                             "memInfo",
                                             "chkShowPreview",
                                             "btnStart",
                                             "btnTest",
                                             "btnPause",
                                             "btnAbort"};
  std::vector<std::string> chain;
  QWidget *start = Control<QWidget>("PageControl1");
  QWidget *widget = start;
  do {
    const std::string name = widget->objectName().toStdString();
    // Only the listed names are kept, so unnamed and internal widgets in the chain are skipped.
    // The order of the kept names is what gets compared.
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) chain.push_back(name);
    widget = widget->nextInFocusChain();
  } while (widget != start && chain.size() < 100);
  EXPECT_EQ(chain, expected);
}

TEST_F(FormTest, TheKeyboardReachesTheCommandsOfTheWindow) {
  ShowWindow();
  // The window must be active before the key clicks, or the Tab presses would not move focus.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto *webSite = Control<QLineEdit>("edtWebSite");
  webSite->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>("spdPaste"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>("spdInsertSym"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QWidget *focused = QApplication::focusWidget();
  // Focus lands on an internal child of the spin edit whose name starts with qt_, so the walk goes
  // up to the named control.
  while (focused != nullptr && focused->objectName().startsWith(u"qt_")) {
    focused = focused->parentWidget();
  }
  EXPECT_EQ(focused, Control<QWidget>("spn1Start"));

  // A mnemonic clicks its button as a short visible press. Without a destination folder the
  // run stops at its first check, with its message.
  Type("edtDestFolder", "");
  // The spy is made before the key press, so it sees the clicked signal.
  QSignalSpy started(Control<QPushButton>("btnStart"), &QPushButton::clicked);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
  // The click may come during the key press or after the short visible press. It counts if it came
  // at once or within two seconds.
  EXPECT_TRUE(started.count() == 1 || started.wait(2000));
  QSignalSpy tested(Control<QPushButton>("btnTest"), &QPushButton::clicked);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
  EXPECT_TRUE(tested.count() == 1 || tested.wait(2000));
  // Both runs stop at the empty destination folder, each with the same message, and nothing else
  // is shown.
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  for (const ShownDialog &box : dialogs_->Shown()) {
    EXPECT_EQ(box.text, "The destination folder could not be created.");
  }
}

// The window on a common laptop screen: it opens at a size that fits, and it can be made as
// small as the screen with every command still in it.
TEST_F(FormTest, FitsA1366By768Screen) {
  // The least size is the one the layout asks for, and both it and the opening size fit the room
  // in kLaptopRoom.
  ShowWindow();
  QApplication::processEvents();
  const QSize minimum = window_->minimumSize();
  EXPECT_EQ(minimum, window_->minimumSizeHint());
  EXPECT_LE(minimum.width(), kLaptopRoom.width());
  EXPECT_LE(minimum.height(), kLaptopRoom.height());
  EXPECT_EQ(window_->size(), kFirstStartSize);
  EXPECT_LE(kFirstStartSize.width(), kLaptopRoom.width());
  EXPECT_LE(kFirstStartSize.height(), kLaptopRoom.height());
}

// What may be on view at once: the defaults, the sequence view, a transfer's progress and the
// paused banner, and the URL list in front.
enum class Scene { Idle, SequenceView, PausedTransfer, URLList };

// A window size and what is on view in it, for LayoutTest.
struct LayoutCase {
  // Empty: as small as the window goes.
  QSize size;
  Scene scene;
};

void PrintTo(const LayoutCase &c, std::ostream *os) {
  *os << c.size.width() << "x" << c.size.height() << " scene " << static_cast<int>(c.scene);
}

// Every visible control lies inside the window and gets at least the room it asks for, and
// every label shows its whole text: a label that wraps is tall enough for its lines at its
// width, one that does not is as wide and as tall as its text. Only the last error is cut,
// with an ellipsis, by design.
class LayoutTest : public MainWindowTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
  // Puts the window into the scene, then lets events run so the layouts settle before any
  // measuring.
  void SetScene(Scene scene) {
    switch (scene) {
    case Scene::Idle:
      break;
    case Scene::SequenceView:
      QTest::mouseClick(Control<QPushButton>("btnViewSequence"), Qt::LeftButton);
      // isVisibleTo the window checks that the view is shown inside it.
      ASSERT_TRUE(Control<QWidget>("Memo1")->isVisibleTo(window_.get()));
      break;
    case Scene::PausedTransfer:
      // A long file line shown together with the paused banner, as during a paused transfer.
      Control<QLabel>("lblCurrFile")->setText(QStringLiteral("Current File: 1048576 of 2097152"));
      Control<QWidget>("lblCurrFile")->show();
      Control<QWidget>("lblPaused")->show();
      break;
    case Scene::URLList:
      // Index 1 is the URL list page.
      Control<QTabWidget>("PageControl1")->setCurrentIndex(1);
      break;
    }
    QApplication::processEvents();
  }

  // Checks every named, visible control against the rules stated above the class. It counts the
  // labels so the test cannot pass with none checked.
  void ExpectNothingIsCutOff() {
    const QRect client = window_->rect();
    int labels = 0;
    for (QWidget *control : window_->findChildren<QWidget *>()) {
      // Controls hidden within the window and Qt's own qt_ children are left out, as are unnamed
      // widgets below.
      if (!control->isVisibleTo(window_.get()) || control->objectName().startsWith(u"qt_")) {
        continue;
      }
      if (control->objectName().isEmpty()) continue;
      const std::string name = control->objectName().toStdString();
      const QRect area(control->mapTo(window_.get(), QPoint(0, 0)), control->size());
      // The control's rectangle, mapped to window coordinates, must lie wholly inside the window.
      EXPECT_TRUE(client.contains(area)) << name;
      auto *label = qobject_cast<QLabel *>(control);
      if (label == nullptr) {
        // A least size set on the control stands in for the one it asks for, as in Qt's
        // layouts.
        const QSize asked = control->minimumSizeHint();
        const QSize set = control->minimumSize();
        // A set minimum size above zero in a direction wins over the hint there; 0 means unset,
        // and the size hint is used.
        EXPECT_GE(control->width(), set.width() > 0 ? set.width() : asked.width()) << name;
        EXPECT_GE(control->height(), set.height() > 0 ? set.height() : asked.height()) << name;
        continue;
      }
      ++labels;
      if (label->wordWrap()) {
        // A wrapping label must be at least as tall as its text needs at the width it was given.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
      } else {
        // lblLastError alone may be narrower than its text, since it is cut with an ellipsis.
        if (name != "lblLastError") {
          EXPECT_GE(label->width(), label->sizeHint().width()) << name;
        }
        EXPECT_GE(label->height(), label->sizeHint().height()) << name;
      }
    }
    // At least 10 labels were checked, so the walk cannot have passed them all by.
    EXPECT_GE(labels, 10);
  }
};

TEST_P(LayoutTest, NothingIsCutOff) {
  const LayoutCase &c = GetParam();
  ShowWindow();
  QApplication::processEvents();
  const QSize smallest = window_->minimumSizeHint();
  // Resizing to 1x1 makes the window stop at its least size. The progress group's height there is
  // the base for the growth check below.
  const int progressAtSmallest = [&] {
    window_->resize(QSize(1, 1));
    QApplication::processEvents();
    return Control<QWidget>("Progress")->height();
  }();
  // The window cannot go below its size hint, so the 1x1 request ends exactly at it.
  EXPECT_EQ(window_->size(), smallest);
  // An empty case size stands for the smallest window, reached again by asking for 1x1.
  window_->resize(c.size.isEmpty() ? QSize(1, 1) : c.size);
  QApplication::processEvents();
  const QSize size = window_->size();
  SetScene(c.scene);
  // Whatever is on view, the window keeps its size and its smallest size: the log and the
  // sequence view give way.
  EXPECT_EQ(window_->minimumSizeHint(), smallest);
  EXPECT_EQ(window_->size(), size);
  ExpectNothingIsCutOff();
  // The log keeps two lines on view at the least, the paused banner shown or not.
  auto *log = Control<QPlainTextEdit>("memInfo");
  // The log's viewport must be at least two line spacings of its font high.
  EXPECT_GE(log->viewport()->height(), 2 * log->fontMetrics().lineSpacing());

  // The progress group takes all the extra room (the sequence view may ask for some too).
  if (c.scene != Scene::SequenceView) {
    // Worked example: at 1280x688 the progress group is its smallest height plus 688 minus the
    // smallest window height. The sequence view is left out because it may take part of that room.
    EXPECT_EQ(Control<QWidget>("Progress")->height(),
              progressAtSmallest + size.height() - smallest.height());
  }
  // The command buttons stay at the bottom right corner.
  const QRect client = window_->rect();
  auto *abort = Control<QWidget>("btnAbort");
  const QPoint abortEnd = abort->mapTo(window_.get(), QPoint(abort->width(), abort->height()));
  // The Abort button's lower right corner must be within 20 pixels of the window's lower right
  // corner.
  EXPECT_LE(client.right() - abortEnd.x(), 20);
  EXPECT_LE(client.bottom() - abortEnd.y(), 20);
}

// The four scenes at the smallest size, the idle and paused scenes at the opening size, and the
// sequence view on a larger 1600x1000 window.
INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest,
                         ::testing::Values(LayoutCase{QSize(), Scene::Idle},
                                           LayoutCase{QSize(), Scene::SequenceView},
                                           LayoutCase{QSize(), Scene::PausedTransfer},
                                           LayoutCase{QSize(), Scene::URLList},
                                           LayoutCase{kFirstStartSize, Scene::Idle},
                                           LayoutCase{kFirstStartSize, Scene::PausedTransfer},
                                           LayoutCase{QSize(1600, 1000), Scene::SequenceView}));

} // namespace
} // namespace kestrawl::test
