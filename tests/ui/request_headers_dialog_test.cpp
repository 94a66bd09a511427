// The Request Headers dialog: its controls, OK with its checks, Cancel, the cookies file
// button, and the values it hands the main window.

#include "ui/request_headers_dialog.hpp"

#include "fixtures/temp_dir.hpp"
#include "platform/message_dlg.hpp"
#include "ui/main_window_fixture.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

template <class T> T *Find(QWidget &dialog, const char *name) {
  T *control = dialog.findChild<T *>(QString::fromUtf8(name));
  if (control == nullptr) ADD_FAILURE() << "no control " << name;
  return control;
}

void Fill(QWidget &dialog, const RequestHeaderSettings &values) {
  Find<QLineEdit>(dialog, "edtUserAgent")->setText(QString::fromStdString(values.userAgent));
  Find<QLineEdit>(dialog, "edtReferer")->setText(QString::fromStdString(values.referer));
  Find<QPlainTextEdit>(dialog, "memExtraHeaders")
      ->setPlainText(QString::fromStdString(values.extraHeaders));
  Find<QLineEdit>(dialog, "edtCookiesFile")->setText(QString::fromStdString(values.cookiesFile));
}

void ExpectSame(const RequestHeaderSettings &actual, const RequestHeaderSettings &expected) {
  EXPECT_EQ(actual.userAgent, expected.userAgent);
  EXPECT_EQ(actual.referer, expected.referer);
  EXPECT_EQ(actual.extraHeaders, expected.extraHeaders);
  EXPECT_EQ(actual.cookiesFile, expected.cookiesFile);
}

TEST(RequestHeadersDialog, OpensModalWithTheDesignValuesNamedForAssistiveTechnology) {
  TdlgRequestHeaders dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Request Headers"));
  EXPECT_TRUE(dialog.isModal());
  ExpectSame(dialog.Values(), RequestHeaderSettings{});
  EXPECT_EQ(dialog.Values().userAgent, "Mozilla/3.0 (compatible; Indy Library)");

  struct Row {
    const char *name;
    const char *accessibleName;
    QAccessible::Role role;
  };
  const std::vector<Row> rows = {
      {"edtUserAgent", "User-Agent", QAccessible::EditableText},
      {"edtReferer", "Referer", QAccessible::EditableText},
      {"memExtraHeaders", "Extra headers", QAccessible::EditableText},
      {"edtCookiesFile", "Cookies file", QAccessible::EditableText},
      {"spdCookiesFile", "Choose a cookies file", QAccessible::Button},
      {"btnOK", "OK", QAccessible::Button},
      {"btnCancel", "Cancel", QAccessible::Button},
  };
  std::vector<std::string> expectedOrder;
  for (const Row &row : rows) {
    QWidget *control = Find<QWidget>(dialog, row.name);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr) << row.name;
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), row.accessibleName) << row.name;
    EXPECT_EQ(accessible->role(), row.role) << row.name;
    EXPECT_FALSE(control->toolTip().isEmpty() && row.role == QAccessible::EditableText) << row.name;
    EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0) << row.name;
    expectedOrder.emplace_back(row.name);
  }
  // The Tab key goes from top to bottom, and out of the header lines too.
  EXPECT_TRUE(Find<QPlainTextEdit>(dialog, "memExtraHeaders")->tabChangesFocus());
  std::vector<std::string> chain;
  QWidget *start = Find<QWidget>(dialog, "edtUserAgent");
  QWidget *widget = start;
  do {
    const std::string name = widget->objectName().toStdString();
    if (std::find(expectedOrder.begin(), expectedOrder.end(), name) != expectedOrder.end()) {
      chain.push_back(name);
    }
    widget = widget->nextInFocusChain();
  } while (widget != start && chain.size() < 20);
  EXPECT_EQ(chain, expectedOrder);
  EXPECT_TRUE(Find<QPushButton>(dialog, "btnOK")->isDefault());
}

struct OkCase {
  const char *what;
  RequestHeaderSettings typed;
  // Empty: accepted.
  std::string message;
};

void PrintTo(const OkCase &c, std::ostream *os) {
  *os << c.what;
}

class RequestHeadersOk : public ::testing::TestWithParam<OkCase> {};

TEST_P(RequestHeadersOk, ClosesOnlyOnGoodValuesAndNamesTheFaultOtherwise) {
  const OkCase &c = GetParam();
  const ScriptedDialogs boxes;
  TdlgRequestHeaders dialog(nullptr);
  dialog.show();
  Fill(dialog, c.typed);
  QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
  if (c.message.empty()) {
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    return;
  }
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, c.message);
  EXPECT_EQ(boxes.Shown()[0].type, TMsgDlgType::mtError);
  EXPECT_EQ(boxes.Shown()[0].buttons, mbOK);
  // Still open, with everything as typed, to be put right.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  RequestHeaderSettings kept = c.typed;
  kept.extraHeaders = JoinLinesCRLF(kept.extraHeaders);
  ExpectSame(dialog.Values(), kept);
}

RequestHeaderSettings Typed(std::string userAgent, std::string referer, std::string extra,
                            std::string cookies = "") {
  RequestHeaderSettings typed;
  typed.userAgent = std::move(userAgent);
  typed.referer = std::move(referer);
  typed.extraHeaders = std::move(extra);
  typed.cookiesFile = std::move(cookies);
  return typed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestHeadersOk,
    ::testing::Values(
        OkCase{"design values", RequestHeaderSettings{}, ""},
        OkCase{"all set",
               Typed("Mozilla/5.0", "https://example.org/page.html",
                     "X-One: 1\n\nAccept-Language: de\n"),
               ""},
        OkCase{"nothing sent", Typed("", "", ""), ""},
        OkCase{"no colon", Typed("A", "", "X-One: 1\nFoo bar"),
               "Extra headers, line 2: \"Foo bar\" has no colon"},
        OkCase{"bad name", Typed("A", "", "X One: 1"),
               "Extra headers, line 1: \"X One\" is not a header name: it may hold only letters, "
               "digits and !#$%&'*+-.^_`|~"},
        OkCase{"NUL in a header value", Typed("A", "", std::string("X-One: 1\0 2", 11)),
               "Extra headers, line 1: the value of \"X-One\" holds a NUL character"},
        OkCase{"NUL in the user agent", Typed(std::string("A\0B", 3), "", ""),
               "User-Agent: the value holds a NUL character"},
        OkCase{"referer of another scheme", Typed("A", "file:///etc/passwd", ""),
               "Referer: \"file:///etc/passwd\" is not an http or https address"},
        OkCase{"missing cookies file", Typed("A", "", "", "/nonexistent/cookies.txt"),
               "The cookies file \"/nonexistent/cookies.txt\" cannot be read: there is no such "
               "file"},
        OkCase{"folder as cookies file", Typed("A", "", "", "/tmp"),
               "The cookies file \"/tmp\" cannot be read: it is a folder"}));

TEST(RequestHeadersDialog, ChecksTheCookiesFileItselfAtOk) {
  const TempDir dir;
  const ScriptedDialogs boxes;
  const std::string good = dir.write("cookies.txt", "# Netscape HTTP Cookie File\n"
                                                    "example.org\tFALSE\t/\tFALSE\t0\tid\t42\n");
  const std::string bad = dir.write("notes.txt", "remember the milk\n");
  TdlgRequestHeaders dialog(nullptr);
  dialog.show();
  Fill(dialog, Typed("A", "", "", bad));
  Find<QPushButton>(dialog, "btnOK")->click();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "The cookies file \"" + bad +
                "\" cannot be read: line 1 is not a cookie (7 fields separated by tabs expected, "
                "found 1)");
  EXPECT_TRUE(dialog.isVisible());
  Find<QLineEdit>(dialog, "edtCookiesFile")->setText(QString::fromStdString(good));
  Find<QPushButton>(dialog, "btnOK")->click();
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().cookiesFile, good);
}

TEST(RequestHeadersDialog, TheCookiesButtonAsksTheFileDialogWithTheFileShown) {
  TdlgRequestHeaders dialog(nullptr);
  std::vector<std::string> shown;
  std::optional<std::string> answer = "/home/you/cookies.txt";
  dialog.SetFileDialog([&](QWidget *owner, const std::string &current) {
    EXPECT_EQ(owner, &dialog);
    shown.push_back(current);
    return answer;
  });
  auto *button = Find<QToolButton>(dialog, "spdCookiesFile");
  button->click();
  answer.reset(); // Cancel
  button->click();
  EXPECT_EQ(shown, (std::vector<std::string>{"", "/home/you/cookies.txt"}));
  EXPECT_EQ(dialog.Values().cookiesFile, "/home/you/cookies.txt");
}

TEST(RequestHeadersDialog, ExtraHeaderLinesAreKeptWithCRLFLineEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"A: 1", "A: 1"},
      {"A: 1\nB: 2", "A: 1\r\nB: 2"},
      {"A: 1\r\nB: 2\n", "A: 1\r\nB: 2\r\n"},
      {"\n\nA: 1", "\r\n\r\nA: 1"},
      {"A: 1\rB", "A: 1\rB"},
  };
  for (const auto &[text, joined] : cases) EXPECT_EQ(JoinLinesCRLF(text), joined) << text;

  // Stored lines come into the edit as lines, and go out as they came.
  TdlgRequestHeaders dialog(nullptr);
  dialog.SetValues(Typed("A", "", "X-One: 1\r\nX-Two: 2\r\n"));
  EXPECT_EQ(Find<QPlainTextEdit>(dialog, "memExtraHeaders")->toPlainText(),
            QStringLiteral("X-One: 1\nX-Two: 2\n"));
  EXPECT_EQ(dialog.Values().extraHeaders, "X-One: 1\r\nX-Two: 2\r\n");
}

// --- From the main window ------------------------------------------------------------------

using RequestHeadersWindowTest = MainWindowTest;

TEST_F(RequestHeadersWindowTest, OkKeepsTheValuesAndTheNextOpeningShowsThem) {
  TfrmMain &window = ShowWindow();
  const RequestHeaderSettings typed =
      Typed("Mozilla/5.0 (X11)", "https://example.org/", "X-One: 1\nX-Two: 2");
  WhenDialogOpens([&](QDialog &dialog) {
    EXPECT_EQ(dialog.parentWidget(), &window);
    ExpectSame(static_cast<TdlgRequestHeaders &>(dialog).Values(), RequestHeaderSettings{});
    Fill(dialog, typed);
    QTest::keyClick(Find<QLineEdit>(dialog, "edtReferer"), Qt::Key_Return);
  });
  QTest::mouseClick(Control<QPushButton>("btnRequestHeaders"), Qt::LeftButton);
  RequestHeaderSettings kept = typed;
  kept.extraHeaders = "X-One: 1\r\nX-Two: 2";
  ExpectSame(window.RequestHeaderValues(), kept);

  WhenDialogOpens([&](QDialog &dialog) {
    ExpectSame(static_cast<TdlgRequestHeaders &>(dialog).Values(), kept);
    Find<QPushButton>(dialog, "btnOK")->click();
  });
  Control<QPushButton>("btnRequestHeaders")->click();
  ExpectSame(window.RequestHeaderValues(), kept);
  EXPECT_TRUE(dialogs_->Shown().empty());
}

TEST_F(RequestHeadersWindowTest, CancelEscapeAndRefusedValuesChangeNothing) {
  TfrmMain &window = ShowWindow();
  const RequestHeaderSettings before = window.RequestHeaderValues();
  // Cancel after a refused OK: the message, the dialog still there, then nothing kept.
  WhenDialogOpens([&](QDialog &dialog) {
    Fill(dialog, Typed("", "ftp://example.org/", ""));
    Find<QPushButton>(dialog, "btnOK")->click();
    EXPECT_TRUE(dialog.isVisible());
    Find<QPushButton>(dialog, "btnCancel")->click();
  });
  Control<QPushButton>("btnRequestHeaders")->click();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text,
            "Referer: \"ftp://example.org/\" is not an http or https address");
  ExpectSame(window.RequestHeaderValues(), before);

  WhenDialogOpens([&](QDialog &dialog) {
    Fill(dialog, Typed("changed", "", ""));
    QTest::keyClick(Find<QLineEdit>(dialog, "edtUserAgent"), Qt::Key_Escape);
  });
  Control<QPushButton>("btnRequestHeaders")->click();
  ExpectSame(window.RequestHeaderValues(), before);
}

TEST_F(RequestHeadersWindowTest, TheCookiesButtonUsesTheWindowsFileDialog) {
  TfrmMain &window = ShowWindow();
  const TempDir dir;
  const std::string cookies = dir.write("c.txt", "a.org\tFALSE\t/\tFALSE\t0\tn\tv\n");
  chosenCookiesFile_ = cookies;
  WhenDialogOpens([&](QDialog &dialog) {
    Find<QToolButton>(dialog, "spdCookiesFile")->click();
    Find<QPushButton>(dialog, "btnOK")->click();
  });
  Control<QPushButton>("btnRequestHeaders")->click();
  EXPECT_EQ(cookiesFileDialogs_, 1);
  EXPECT_EQ(shownCookiesFile_, "");
  EXPECT_EQ(window.RequestHeaderValues().cookiesFile, cookies);
  // Saved with the other settings.
  window.SaveSettings();
  EXPECT_EQ(StoredString("CookiesFile"), cookies);
}

} // namespace
} // namespace kestrawl::test
