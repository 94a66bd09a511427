/*
 * Tests MessageDlg in two ways: against the real Qt message box, and with ScriptedDialogs
 * answering in its place. For the real box, a BoxDriver is built before the blocking MessageDlg
 * call. Its timer then fires inside the box's own modal loop, records how the box looks, and runs
 * the case's action, such as a button press, Escape, a close or a programmatic end. The answer
 * cases compare what MessageDlg returns with the expected mr value, and the kind cases compare the
 * recorded title, icon, buttons and text format. The ScriptedDialogs tests check queued answers,
 * the record of shown boxes, and which of several live instances answers.
 */
#include "platform/message_dlg.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kestrawl {
namespace {

// Acts on the real box as soon as it is up, so the test never waits on it; should the
// action leave the box open, the box is ended by the program after a second.
class BoxDriver {
public:
  // The timer starts here, so the driver must exist before MessageDlg blocks; the box's modal
  // event loop is what delivers the timeouts to Tick.
  explicit BoxDriver(std::function<void(QMessageBox &)> act) : act_(std::move(act)) {
    // Capturing this is tied to the driver's lifetime: timer_ is a member, so the connection ends
    // when the driver is destroyed.
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }

  // Filled from the box on the first tick that finds it; if no box ever came up, these keep their
  // defaults.
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::TextFormat format = Qt::AutoText;

private:
  // Runs every 5 ms but does nothing while no QMessageBox is the active modal widget, so ticks
  // before the box appears or after it closes are harmless.
  void Tick() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    // A count of -1 means the box has not been acted on yet, so the first tick that finds a box
    // records it and acts once.
    if (ticksSinceAct_ < 0) {
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      format = box->textFormat();
      // Set before act_ runs, so any later tick counts toward the limit instead of recording and
      // acting a second time.
      ticksSinceAct_ = 0;
      act_(*box);
    } else if (++ticksSinceAct_ > 200) {
      ADD_FAILURE() << "the box stayed open";
      // Ending the box with -1 releases the blocked MessageDlg call so the test finishes instead
      // of hanging.
      box->done(-1);
    }
  }

  std::function<void(QMessageBox &)> act_;
  QTimer timer_;
  int ticksSinceAct_ = -1;
};

// ASSERT_NE inside a void helper returns only from Press; a missing button leaves the box open
// until BoxDriver ends it.
void Press(QMessageBox &box, QMessageBox::StandardButton button) {
  QAbstractButton *found = box.button(button);
  ASSERT_NE(found, nullptr);
  QTest::mouseClick(found, Qt::LeftButton);
}

// name labels the case; buttons go to MessageDlg; act runs on the shown box; answer is the
// expected return value.
struct AnswerCase {
  const char *name;
  TMsgDlgButtons buttons;
  std::function<void(QMessageBox &)> act;
  int answer;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const AnswerCase &c, std::ostream *os) {
  *os << c.name;
}

class MessageDlgAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MessageDlgAnswer, GivesTheButtonPressed) {
  const AnswerCase &c = GetParam();
  // Declared before the call because MessageDlg does not return until the box is closed.
  BoxDriver driver(c.act);
  EXPECT_EQ(MessageDlg("Go on?", TMsgDlgType::mtConfirmation, c.buttons), c.answer);
}

// Three ways of closing the box without pressing a button: the Escape key, a window close, and
// done(0), whose result matches no button.
const auto kEscape = [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); };
const auto kClose = [](QMessageBox &box) { box.close(); };
const auto kEndedByProgram = [](QMessageBox &box) { box.done(0); };

// Read from the cases: with Cancel among the buttons, Escape, a close and done(0) all give
// mrCancel; with Yes and No but no Cancel they give mrNone; Escape on a box with OK alone gives
// mrOk.
INSTANTIATE_TEST_SUITE_P(
    Buttons, MessageDlgAnswer,
    ::testing::Values(
        AnswerCase{"Yes", mbYes | mbNo, [](QMessageBox &b) { Press(b, QMessageBox::Yes); }, mrYes},
        AnswerCase{"No", mbYes | mbNo, [](QMessageBox &b) { Press(b, QMessageBox::No); }, mrNo},
        AnswerCase{"OK", mbOK | mbCancel, [](QMessageBox &b) { Press(b, QMessageBox::Ok); }, mrOk},
        AnswerCase{"Cancel", mbOK | mbCancel, [](QMessageBox &b) { Press(b, QMessageBox::Cancel); },
                   mrCancel},
        AnswerCase{"Escape with Cancel", mbOK | mbCancel, kEscape, mrCancel},
        AnswerCase{"Escape with Yes No Cancel", mbYes | mbNo | mbCancel, kEscape, mrCancel},
        // A Yes/No question closed unanswered is neither a Yes nor a No.
        AnswerCase{"Escape with Yes No", mbYes | mbNo, kEscape, mrNone},
        AnswerCase{"Escape with Yes alone", mbYes, kEscape, mrNone},
        AnswerCase{"Escape with OK alone", mbOK, kEscape, mrOk},
        AnswerCase{"Close with Cancel", mbOK | mbCancel, kClose, mrCancel},
        AnswerCase{"Close with Yes No Cancel", mbYes | mbNo | mbCancel, kClose, mrCancel},
        AnswerCase{"Close with Yes No", mbYes | mbNo, kClose, mrNone},
        AnswerCase{"Ended with Cancel", mbOK | mbCancel, kEndedByProgram, mrCancel},
        AnswerCase{"Ended with Yes No", mbYes | mbNo, kEndedByProgram, mrNone}),
    [](const ::testing::TestParamInfo<AnswerCase> &testInfo) {
      // Test names may hold only letters, digits and underscores, so spaces become underscores;
      // for example "Escape with Cancel" becomes Escape_with_Cancel.
      std::string name = testInfo.param.name;
      for (char &ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// type is passed to MessageDlg; icon is the QMessageBox icon expected for it.
struct KindCase {
  TMsgDlgType type;
  QMessageBox::Icon icon;
};

// Prints the kind as its enum's integer value.
void PrintTo(const KindCase &c, std::ostream *os) {
  *os << "kind " << static_cast<int>(c.type);
}

class MessageDlgKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(MessageDlgKind, ShowsTheTitledBoxOfItsKindWithItsButtons) {
  const KindCase &c = GetParam();
  // Pressing Ok only closes the box; the answer is not checked here, only what the driver
  // recorded.
  BoxDriver driver([](QMessageBox &box) { Press(box, QMessageBox::Ok); });
  // The message holds a bold tag, so reading it as rich text would change both the shown text and
  // the format.
  MessageDlg("<b>100%</b> done", c.type, mbOK | mbCancel);
  EXPECT_EQ(driver.title, "Kestrawl");
  EXPECT_EQ(driver.icon, c.icon);
  EXPECT_EQ(driver.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  // The message is shown as written, never read as markup.
  EXPECT_EQ(driver.text, "<b>100%</b> done");
  EXPECT_EQ(driver.format, Qt::PlainText);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageDlgKind,
    ::testing::Values(KindCase{TMsgDlgType::mtWarning, QMessageBox::Warning},
                      KindCase{TMsgDlgType::mtError, QMessageBox::Critical},
                      KindCase{TMsgDlgType::mtInformation, QMessageBox::Information},
                      KindCase{TMsgDlgType::mtConfirmation, QMessageBox::Question}));

TEST(ScriptedDialogs, RecordsEachBoxAndAnswersFromItsQueueInOrder) {
  // The constructor's queue comes first and Queue appends behind it, so mrNo answers the first box
  // and mrYes the second. No real box is shown, so no BoxDriver is needed.
  ScriptedDialogs dialogs({mrNo});
  dialogs.Queue(mrYes);
  EXPECT_EQ(MessageDlg("first", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
  EXPECT_EQ(MessageDlg("second", TMsgDlgType::mtWarning, mbYes | mbNo), mrYes);
  // The queue is used up: the box counts as closed without an answer.
  EXPECT_EQ(MessageDlg("third", TMsgDlgType::mtError, mbOK), mrNone);

  // ASSERT rather than EXPECT, so the indexing below never runs on a shorter list. A call made
  // after the queue ran out is still recorded.
  ASSERT_EQ(dialogs.Shown().size(), 3u);
  EXPECT_EQ(dialogs.Shown()[0].text, "first");
  EXPECT_EQ(dialogs.Shown()[0].type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(dialogs.Shown()[0].buttons, mbYes | mbNo);
  EXPECT_EQ(dialogs.Shown()[2].text, "third");
  EXPECT_EQ(dialogs.Shown()[2].type, TMsgDlgType::mtError);
  EXPECT_EQ(dialogs.Shown()[2].buttons, mbOK);
}

TEST(ScriptedDialogs, TheNewestAnswersAndTheOuterOneTakesOverWhenItGoes) {
  ScriptedDialogs outer({mrOk});
  {
    // The instance made last answers while it lives; after it is destroyed, the outer one answers
    // again.
    ScriptedDialogs inner({mrCancel});
    EXPECT_EQ(MessageDlg("inner", TMsgDlgType::mtInformation, mbOK | mbCancel), mrCancel);
    ASSERT_EQ(inner.Shown().size(), 1u);
    EXPECT_EQ(inner.Shown()[0].text, "inner");
  }
  // The outer instance recorded nothing while the inner one was answering.
  EXPECT_TRUE(outer.Shown().empty());
  EXPECT_EQ(MessageDlg("outer", TMsgDlgType::mtInformation, mbOK | mbCancel), mrOk);
  ASSERT_EQ(outer.Shown().size(), 1u);
  EXPECT_EQ(outer.Shown()[0].text, "outer");
}

TEST(ScriptedDialogs, OneThatGoesOutOfTurnLeavesTheOthersAnswering) {
  auto outer = std::make_unique<ScriptedDialogs>(std::vector<int>{mrYes});
  ScriptedDialogs inner({mrNo});
  // Destroying the older instance first, out of creation order, leaves the newer one answering and
  // recording.
  outer.reset();
  EXPECT_EQ(MessageDlg("asked", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
  EXPECT_EQ(inner.Shown().size(), 1u);
}

} // namespace
} // namespace kestrawl
