// The main window as created: design texts and states, names for assistive technology,
// keyboard access, and a layout in which nothing is cut off.

#include "platform/progress_bar.hpp"
#include "platform/spin_edit.hpp"
#include "ui/main_window_fixture.hpp"

#include <QAbstractButton>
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

#include <vector>

namespace kestrawl::test {
namespace {

using FormTest = MainWindowTest;

TEST_F(FormTest, DesignTextsAndStates) {
  MakeWindow();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Kestrawl"));
  EXPECT_EQ(window_->size(), QSize(677, 884));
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
  for (const auto &[name, caption] : captions) EXPECT_EQ(Caption(name), caption) << name;
  const std::vector<std::pair<const char *, const char *>> buttons = {
      {"chk1", "First %s Insertion"},
      {"chk2", "Second %s Insertion"},
      {"chk2HasPriority", "This sequence has priority"},
      {"chkUseIE", "Use Internet Explorer for downloading"},
      {"chkAutoAbort", "Abort after"},
      {"chkShowPreview", "Show Preview"},
      {"btnViewSequence", "View Sequence"},
      {"btnStart", "Start"},
      {"btnTest", "Run Test"},
      {"btnPause", "Pause"},
      {"btnAbort", "Abort"},
  };
  for (const auto &[name, caption] : buttons) {
    EXPECT_EQ(Control<QAbstractButton>(name)->text().toStdString(), caption) << name;
  }
  EXPECT_EQ(Text("edtWebSite"), "http://www.example.com/images/image%s.jpg");
  EXPECT_EQ(Text("edtFilePrefix"), "File_");
  EXPECT_EQ(Text("edtDestFolder"),
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString() + "/");
  EXPECT_TRUE(Control<QLineEdit>("edtExample")->isReadOnly());
  EXPECT_TRUE(Control<QLineEdit>("edtFileExample")->isReadOnly());
  EXPECT_EQ(Control<QWidget>("edtExample")->focusPolicy() & Qt::TabFocus, 0);

  auto *alphabets = Control<QComboBox>("cmbAlphas");
  EXPECT_FALSE(alphabets->isEditable());
  ASSERT_EQ(alphabets->count(), 5);
  EXPECT_EQ(alphabets->itemText(4), QStringLiteral("Alpha & Num"));
  EXPECT_EQ(alphabets->currentIndex(), 0);

  auto *pages = Control<QTabWidget>("PageControl1");
  EXPECT_EQ(pages->currentWidget(), Control<QWidget>("tabNumeric"));
  EXPECT_EQ(pages->tabText(0), QStringLiteral("Numeric Download"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("URL List Download"));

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
    EXPECT_FALSE(box->isEnabled()) << name;
  }

  for (const char *name : {"chk1", "chk2", "chkUseIE", "chkAutoAbort", "chkShowPreview"}) {
    EXPECT_FALSE(Checked(name)) << name;
  }
  EXPECT_TRUE(Checked("chk2HasPriority"));
  for (const char *name : {"spdCopySeq1", "spdCopySeq2", "spdCopySeq1LastGood",
                           "spdCopySeq2LastGood", "btnPause", "btnAbort", "pbrSeq1"}) {
    EXPECT_FALSE(Enabled(name)) << name;
  }
  EXPECT_TRUE(Enabled("btnStart"));
  EXPECT_TRUE(Enabled("btnTest"));
  EXPECT_TRUE(Control<QToolButton>("btnPause")->isCheckable());
  for (const char *name : {"Memo1", "lblCurrFile", "lblPaused"}) {
    EXPECT_TRUE(Control<QWidget>(name)->isHidden()) << name;
  }
  EXPECT_EQ(Control<QPlainTextEdit>("memURLList")->lineWrapMode(), QPlainTextEdit::NoWrap);
}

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
  };
  for (const auto &[name, hint] : hints) {
    EXPECT_EQ(Control<QWidget>(name)->toolTip().toStdString(), hint) << name;
  }
}

TEST_F(FormTest, SpeedButtonsShowAPicture) {
  MakeWindow();
  for (const char *name : {"spdPaste", "spdInsertSym", "spdOpen", "spdViewFolder", "spdCopySeq1",
                           "spdCopySeq2LastGood"}) {
    const QIcon icon = Control<QToolButton>(name)->icon();
    EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << name;
  }
}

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
  };
  for (const auto &[name, accessible] : names) {
    EXPECT_EQ(Control<QWidget>(name)->accessibleName().toStdString(), accessible) << name;
  }
  // Buttons and check boxes by their captions, speed buttons by their hints.
  int buttons = 0;
  for (QAbstractButton *button : window_->findChildren<QAbstractButton *>()) {
    const QString name = button->objectName();
    if (name.startsWith(u"spd")) {
      EXPECT_EQ(button->accessibleName(), button->toolTip()) << name.toStdString();
      ++buttons;
    } else if (name.startsWith(u"btn") || name.startsWith(u"chk")) {
      EXPECT_EQ(button->accessibleName(), button->text()) << name.toStdString();
      ++buttons;
    }
  }
  EXPECT_EQ(buttons, 8 + 5 + 6);
}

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
                                             "chkAutoAbort",
                                             "spnAutoAbort",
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
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) chain.push_back(name);
    widget = widget->nextInFocusChain();
  } while (widget != start && chain.size() < 100);
  EXPECT_EQ(chain, expected);
}

TEST_F(FormTest, TheKeyboardReachesTheCommandsOfTheWindow) {
  ShowWindow();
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
  while (focused != nullptr && focused->objectName().startsWith(u"qt_")) {
    focused = focused->parentWidget();
  }
  EXPECT_EQ(focused, Control<QWidget>("spn1Start"));

  // A mnemonic clicks its button as a short visible press. Without a destination folder the
  // run stops at its first check, with its message.
  Type("edtDestFolder", "");
  QSignalSpy started(Control<QPushButton>("btnStart"), &QPushButton::clicked);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(started.count() == 1 || started.wait(2000));
  QSignalSpy tested(Control<QPushButton>("btnTest"), &QPushButton::clicked);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
  EXPECT_TRUE(tested.count() == 1 || tested.wait(2000));
  ASSERT_EQ(dialogs_->Shown().size(), 2u);
  for (const ShownDialog &box : dialogs_->Shown()) {
    EXPECT_EQ(box.text, "The destination folder could not be created.");
  }
}

// The design size and a larger one: every visible control gets at least the room it asks
// for and lies inside the window.
class LayoutTest : public MainWindowTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(LayoutTest, NothingIsCutOff) {
  ShowWindow();
  window_->resize(GetParam());
  QApplication::processEvents();
  const QSize minimum = window_->minimumSizeHint();
  EXPECT_LE(minimum.width(), 677);
  EXPECT_LE(minimum.height(), 884);
  const QRect client = window_->rect();
  for (QWidget *control : window_->findChildren<QWidget *>()) {
    if (!control->isVisibleTo(window_.get()) || control->objectName().startsWith(u"qt_")) continue;
    if (control->objectName().isEmpty()) continue;
    const QWidget *page = control;
    while (page != nullptr && page->objectName() != u"tabURLList") page = page->parentWidget();
    if (page != nullptr) continue; // the hidden page
    const std::string name = control->objectName().toStdString();
    const QRect area(control->mapTo(window_.get(), QPoint(0, 0)), control->size());
    EXPECT_TRUE(client.contains(area)) << name;
    auto *label = qobject_cast<QLabel *>(control);
    const bool shrinks = label != nullptr && (label->wordWrap() || name == "lblLastError");
    if (!shrinks) {
      EXPECT_GE(control->width(), control->minimumSizeHint().width()) << name;
      EXPECT_GE(control->height(), control->minimumSizeHint().height()) << name;
    }
  }
  // The progress group takes the extra room.
  auto *progress = Control<QWidget>("Progress");
  EXPECT_GE(progress->height(), GetParam().height() - 884 + 150);
  // The command buttons stay at the bottom right corner.
  auto *abort = Control<QWidget>("btnAbort");
  const QPoint abortEnd = abort->mapTo(window_.get(), QPoint(abort->width(), abort->height()));
  EXPECT_LE(client.right() - abortEnd.x(), 20);
  EXPECT_LE(client.bottom() - abortEnd.y(), 20);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest, ::testing::Values(QSize(677, 884), QSize(1100, 1000)));

} // namespace
} // namespace kestrawl::test
