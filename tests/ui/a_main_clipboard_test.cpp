// The two clipboard commands of the main window on the real clipboard, offscreen: the marker
// insertion, which borrows the clipboard and gives its text back, and the paste; and what
// the user sees when the clipboard cannot be had.

#include "fixtures/qt/system_clipboard.hpp"
#include "platform/clipboard.hpp"
#include "support/desktop/api_clipboard.hpp"
#include "ui/main_window_fixture.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace kestrawl::test {
namespace {

// What the clipboard holds before a command.
enum class Content { Text, EmptyText, Image, Nothing };

// The clipboard is cleared first so each case starts from exactly one kind of content. EmptyText
// stores a null QString, while Nothing leaves the cleared clipboard as it is.
void FillClipboard(Content content, const std::string &text) {
  System().clear();
  switch (content) {
  case Content::Text:
    // An explicit length keeps a NUL byte inside the text, which the 'text up to its zero byte'
    // row needs.
    System().setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    break;
  case Content::EmptyText:
    System().setText(QString());
    break;
  case Content::Image:
    System().setImage(SmallImage());
    break;
  case Content::Nothing:
    break;
  }
}

// The expected file examples, such as '/srv/kestrawl/File_0.jpg', are built on this folder, which
// SetUp types into edtDestFolder.
constexpr const char *kDest = "/srv/kestrawl/";

class ClipboardCommandTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    System().clear();
    ShowWindow();
    Type("edtDestFolder", kDest);
  }
  // The open-clipboard check runs before the base teardown, so a command that leaves the clipboard
  // open fails its own test. Clearing comes last so the next test starts empty.
  void TearDown() override {
    EXPECT_FALSE(IsClipboardOpen()) << "a command left the clipboard open";
    MainWindowTest::TearDown();
    System().clear();
  }

  QLineEdit *WebSite() const { return Control<QLineEdit>("edtWebSite"); }

  // The template with a part selected (length 0: the caret at start).
  void SetTemplate(const std::string &text, int start, int length) {
    Type("edtWebSite", text);
    // With a zero length there is no selection and the caret sits at start, so the command inserts
    // instead of replacing.
    if (length > 0) {
      WebSite()->setSelection(start, length);
    } else {
      WebSite()->deselect();
      WebSite()->setCursorPosition(start);
    }
  }

  void ClickButton(const char *name) {
    QTest::mouseClick(Control<QToolButton>(name), Qt::LeftButton);
  }

  // The template rule and the examples have followed the template.
  void ExpectRuleFollowed(bool chk1, bool chk2, const std::string &example,
                          const std::string &fileExample) {
    EXPECT_EQ(Checked("chk1"), chk1);
    EXPECT_EQ(Checked("chk2"), chk2);
    // Each start spin box must be enabled exactly when its check box is ticked.
    EXPECT_EQ(Enabled("spn1Start"), chk1);
    EXPECT_EQ(Enabled("spn2Start"), chk2);
    EXPECT_EQ(Text("edtExample"), example);
    EXPECT_EQ(Text("edtFileExample"), fileExample);
  }
};

// One insertion row: the template and its selection, the clipboard before, and what is expected
// afterwards for the template, the caret, the clipboard text and the rule.
struct InsertCase {
  const char *name;
  const char *webSite;
  int start;
  int length;
  Content before;
  std::string clipboardText;
  const char *expected;
  int caretAfter;
  std::optional<std::string> clipboardAfter;
  bool chk1;
  bool chk2;
  const char *example;
  const char *fileExample;
};

void PrintTo(const InsertCase &c, std::ostream *os) {
  *os << c.name;
}

class InsertMarkerTest : public ClipboardCommandTest,
                         public ::testing::WithParamInterface<InsertCase> {};

// The selection is replaced by '%s' and the caret lands just after it. The clipboard then holds
// its earlier text again, or '%s' when it held no text before.
TEST_P(InsertMarkerTest, PutsTheMarkerInAndGivesTheClipboardBack) {
  const InsertCase &c = GetParam();
  SetTemplate(c.webSite, c.start, c.length);
  FillClipboard(c.before, c.clipboardText);
  ClickButton("spdInsertSym");

  EXPECT_EQ(Text("edtWebSite"), c.expected);
  EXPECT_EQ(WebSite()->cursorPosition(), c.caretAfter);
  ExpectRuleFollowed(c.chk1, c.chk2, c.example, c.fileExample);
  EXPECT_EQ(SystemText(), c.clipboardAfter);
  // Writing text replaces everything: an image is gone even when it comes to "%s".
  EXPECT_FALSE(HoldsAnyImage());
  // No successful insertion may show a dialog.
  EXPECT_TRUE(dialogs_->Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Clipboards, InsertMarkerTest,
    ::testing::Values(InsertCase{"selection replaced, text given back", "http://h/img.jpg", 9, 3,
                                 Content::Text, "hello", "http://h/%s.jpg", 11, "hello", true,
                                 false, "http://h/0.jpg", "/srv/kestrawl/File_0.jpg"},
                      InsertCase{"at the caret", "http://h/a.jpg", 10, 0, Content::Text,
                                 "two words", "http://h/a%s.jpg", 12, "two words", true, false,
                                 "http://h/a0.jpg", "/srv/kestrawl/File_0.jpg"},
                      InsertCase{"second marker", "http://h/%s/img.jpg", 12, 3, Content::Text, "x",
                                 "http://h/%s/%s.jpg", 14, "x", true, true, "http://h/0/0.jpg",
                                 "/srv/kestrawl/File_0_0.jpg"},
                      InsertCase{"whole template selected", "http://h/1.jpg", 0, 14, Content::Text,
                                 "y", "%s", 2, "y", true, false, "0", "/srv/kestrawl/File_0"},
                      InsertCase{"text outside ASCII given back whole", "http://h/1.jpg", 9, 1,
                                 Content::Text, "h\xC3\xA9llo \xE2\x9C\x93", "http://h/%s.jpg", 11,
                                 "h\xC3\xA9llo \xE2\x9C\x93", true, false, "http://h/0.jpg",
                                 "/srv/kestrawl/File_0.jpg"},
                      InsertCase{"text up to its zero byte", "http://h/1.jpg", 9, 1, Content::Text,
                                 std::string("ab\0cd", 5), "http://h/%s.jpg", 11, "ab", true, false,
                                 "http://h/0.jpg", "/srv/kestrawl/File_0.jpg"},
                      InsertCase{"an image ends as the marker", "http://h/1.jpg", 9, 1,
                                 Content::Image, "", "http://h/%s.jpg", 11, "%s", true, false,
                                 "http://h/0.jpg", "/srv/kestrawl/File_0.jpg"},
                      InsertCase{"nothing ends as the marker", "http://h/1.jpg", 9, 1,
                                 Content::Nothing, "", "http://h/%s.jpg", 11, "%s", true, false,
                                 "http://h/0.jpg", "/srv/kestrawl/File_0.jpg"},
                      InsertCase{"an empty text ends as the marker", "http://h/1.jpg", 9, 1,
                                 Content::EmptyText, "", "http://h/%s.jpg", 11, "%s", true, false,
                                 "http://h/0.jpg", "/srv/kestrawl/File_0.jpg"}));

// Selected with the keyboard, the part is replaced when the command is reached with Tab and
// pressed with Space, as it is when the button is clicked.
TEST_F(ClipboardCommandTest, TheKeyboardReplacesTheSelectionToo) {
  // The Tab and Space presses go to the focus widget, which needs an active window, so the test
  // stops if activation fails.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  for (const char *command : {"spdPaste", "spdInsertSym"}) {
    SCOPED_TRACE(command);
    Type("edtWebSite", "http://h/img.jpg");
    WebSite()->setFocus();
    WebSite()->setCursorPosition(9);
    for (int i = 0; i < 3; ++i) QTest::keyClick(WebSite(), Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(WebSite()->selectedText(), "img");
    // With '%s' on the clipboard, pasting and inserting the marker both give the same template, so
    // one expectation serves both commands.
    System().setText(QStringLiteral("%s"));
    QTest::keyClick(WebSite(), Qt::Key_Tab);
    // The insert button is one Tab further along than the paste button, as the focus assertion
    // below checks.
    if (std::string(command) == "spdInsertSym") {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), Control<QWidget>(command));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(Text("edtWebSite"), "http://h/%s.jpg");
    EXPECT_TRUE(Checked("chk1"));
  }
}

struct PasteCase {
  const char *name;
  const char *webSite;
  int start;
  int length;
  Content before;
  const char *clipboardText;
  const char *expected;
  bool chk1;
  bool chk2;
  const char *example;
  const char *fileExample;
};

void PrintTo(const PasteCase &c, std::ostream *os) {
  *os << c.name;
}

class PasteTest : public ClipboardCommandTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteTest, PastesAtTheCaretInPlaceOfTheSelection) {
  const PasteCase &c = GetParam();
  SetTemplate(c.webSite, c.start, c.length);
  FillClipboard(c.before, c.clipboardText);
  // The clipboard is read after filling so the check below can show that pasting left it
  // unchanged.
  const std::optional<std::string> clipboardBefore = SystemText();
  ClickButton("spdPaste");

  EXPECT_EQ(Text("edtWebSite"), c.expected);
  ExpectRuleFollowed(c.chk1, c.chk2, c.example, c.fileExample);
  // Pasting only reads the clipboard.
  EXPECT_EQ(SystemText(), clipboardBefore);
  EXPECT_EQ(HoldsAnyImage(), c.before == Content::Image);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

// One marker ticks chk1 only and two markers tick both. '%S' and '{~1}' each count as a marker.
// Pasting 'x' over both markers ticks neither, and both examples then read 'ERROR!!!'.
INSTANTIATE_TEST_SUITE_P(
    Clipboards, PasteTest,
    ::testing::Values(
        PasteCase{"marker in place of the selection", "http://h/img.jpg", 9, 3, Content::Text, "%s",
                  "http://h/%s.jpg", true, false, "http://h/0.jpg", "/srv/kestrawl/File_0.jpg"},
        PasteCase{"two markers", "http://h/a.jpg", 9, 1, Content::Text, "p%s_%s",
                  "http://h/p%s_%s.jpg", true, true, "http://h/p0_0.jpg",
                  "/srv/kestrawl/File_0_0.jpg"},
        PasteCase{"at the caret", "http://h/.jpg", 9, 0, Content::Text, "%S", "http://h/%S.jpg",
                  true, false, "http://h/0.jpg", "/srv/kestrawl/File_0.jpg"},
        PasteCase{"markers pasted over", "http://h/%s/%s.jpg", 9, 5, Content::Text, "x",
                  "http://h/x.jpg", false, false, "ERROR!!!", "ERROR!!!"},
        PasteCase{"a whole address", "old", 0, 3, Content::Text, "https://e.org/{~1}.png",
                  "https://e.org/{~1}.png", true, false, "https://e.org/0.png",
                  "/srv/kestrawl/File_0.png"},
        // With no text to paste, the selected part of the template stays.
        PasteCase{"nothing on the clipboard", "http://h/%s.jpg", 9, 2, Content::Nothing, "",
                  "http://h/%s.jpg", true, false, "http://h/0.jpg", "/srv/kestrawl/File_0.jpg"},
        PasteCase{"only an image", "http://h/%s.jpg", 9, 2, Content::Image, "", "http://h/%s.jpg",
                  true, false, "http://h/0.jpg", "/srv/kestrawl/File_0.jpg"}));

struct HeldCase {
  const char *name;
  Content before;
};

void PrintTo(const HeldCase &c, std::ostream *os) {
  *os << c.name;
}

class HeldClipboardTest : public ClipboardCommandTest,
                          public ::testing::WithParamInterface<HeldCase> {};

// Another program holds the clipboard open: reading it (when it offers text) or writing the
// marker (when it offers none) fails, the general error box says so, and nothing after the
// failing step happens. Once the clipboard is free the command works again.
TEST_P(HeldClipboardTest, TheInsertCommandShowsTheErrorAndChangesNothing) {
  const HeldCase &c = GetParam();
  SetTemplate("http://h/img.jpg", 9, 3);
  // 'kept' reaches the clipboard only in the row that offers text. The other row leaves the
  // clipboard empty, so the failure comes when the marker is written.
  FillClipboard(c.before, "kept");
  const std::optional<std::string> clipboardBefore = SystemText();
  {
    // The holder lives only for this click, so the retry below finds the clipboard free.
    ClipboardHolder otherProgram;
    ClickButton("spdInsertSym");
  }
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  const ShownDialog &box = dialogs_->Shown()[0];
  EXPECT_EQ(box.type, TMsgDlgType::mtError);
  EXPECT_EQ(box.buttons, mbOK);
  // The message is built from the system's EACCES code and message text, with CRLF line breaks and
  // a closing full stop.
  EXPECT_EQ(box.text, std::string("APIClipboard: could not open the clipboard.\r\n") +
                          "System error code: " + std::to_string(EACCES) + "\r\n" +
                          "System error message: " + SysErrorMessage(EACCES) + ".");
  EXPECT_EQ(Text("edtWebSite"), "http://h/img.jpg");
  EXPECT_EQ(WebSite()->selectedText(), "img");
  EXPECT_EQ(SystemText(), clipboardBefore);
  EXPECT_FALSE(IsClipboardOpen());

  // The same command now succeeds and adds no second dialog.
  ClickButton("spdInsertSym");
  EXPECT_EQ(Text("edtWebSite"), "http://h/%s.jpg");
  EXPECT_EQ(dialogs_->Shown().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Clipboards, HeldClipboardTest,
                         ::testing::Values(HeldCase{"reading its text", Content::Text},
                                           HeldCase{"writing the marker", Content::Nothing}));

// Another program takes the clipboard while the marker goes in: the template has its marker,
// the text cannot be given back, the error box says so, and the clipboard keeps "%s".
TEST_F(ClipboardCommandTest, AClipboardTakenBeforeTheTextGoesBackLeavesTheMarkerThere) {
  SetTemplate("http://h/img.jpg", 9, 3);
  FillClipboard(Content::Text, "earlier");
  std::unique_ptr<ClipboardHolder> otherProgram;
  // The holder is created on the first text change, after the marker is in the template but before
  // the clipboard text goes back. The null check keeps it to one holder even if the text changes
  // again.
  QObject::connect(WebSite(), &QLineEdit::textChanged, WebSite(), [&otherProgram] {
    if (!otherProgram) otherProgram = std::make_unique<ClipboardHolder>();
  });
  ClickButton("spdInsertSym");
  // The holder is released before the checks, so the reads below and TearDown find the clipboard
  // free.
  otherProgram.reset();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  // rfind from position 0 only checks that the message starts with this line; the system error
  // lines after it are left open.
  EXPECT_EQ(dialogs_->Shown()[0].text.rfind("APIClipboard: could not open the clipboard.\r\n", 0),
            0u);
  EXPECT_EQ(Text("edtWebSite"), "http://h/%s.jpg");
  EXPECT_TRUE(Checked("chk1"));
  // The earlier text is lost, and the marker written for the insertion stays on the clipboard.
  EXPECT_EQ(SystemText(), "%s");
}

// No memory for the marker's block: the error names it and the template stays.
TEST_F(ClipboardCommandTest, NoMemoryForTheMarkerShowsTheErrorAndKeepsTheTemplate) {
  SetTemplate("http://h/img.jpg", 9, 3);
  FillClipboard(Content::Text, "earlier");
  {
    // While noMemory lives, the allocation of the marker's block fails, so the command stops
    // before changing the template.
    const GlobalMemoryFailure noMemory(GlobalMemoryFailure::Alloc);
    ClickButton("spdInsertSym");
  }
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text.rfind(
                "APIClipboard: could not allocate memory for clipboard data.\r\n", 0),
            0u);
  EXPECT_EQ(Text("edtWebSite"), "http://h/img.jpg");
  // The failure must leave no block allocated.
  EXPECT_EQ(GlobalBlockCount(), 0);
}

} // namespace
} // namespace kestrawl::test
