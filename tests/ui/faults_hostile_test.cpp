// The window against a hostile server: a status line with control characters and markup
// reaches the log, the last-error label and its tool tip only escaped and as plain text, an
// address's password never shows, and the file of the item's name stays as it was.

#include "fixtures/raw_server.hpp"
#include "ui/fault_fixture.hpp"

#include <QLabel>
#include <QTextDocument>

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

TEST_F(FaultRunTest, AHostileStatusLineIsShownEscapedAndAsPlainText) {
  const std::string status = "HTTP/1.1 404 Not\x1b]0;owned\x07\rok: <b>forged</b>";
  const std::string shownStatus = "HTTP/1.1 404 Not\\x1b]0;owned\\x07\\x0dok: <b>forged</b>";
  RawServer hostile([&status](const std::string &, RawAnswer &answer) {
    answer.Send(status + "\r\nContent-Length: 0\r\n\r\n");
  });
  ShowRunWindow();
  const std::string address =
      "http://user:secretpw@127.0.0.1:" + std::to_string(hostile.port()) + "/f?n=%s";
  SetSequence1(address, 1, 1);
  dest_.write("File_1", "earlier content");
  Click("btnStart");

  const std::string shownAddress =
      "http://user:***@127.0.0.1:" + std::to_string(hostile.port()) + "/f?n=1";
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"", "Downloading: " + shownAddress,
                                                  "To: " + dest_.folder() + "File_1",
                                                  "*** ERROR: " + shownStatus + "***"}));
  EXPECT_EQ(Caption("lblLastError"), "Last Error: " + shownStatus);
  // The tool tip shows the markup as text, not as bold type.
  const QString tip = Control<QLabel>("lblLastError")->toolTip();
  QTextDocument document;
  document.setHtml(tip);
  EXPECT_EQ(document.toPlainText().toStdString(), "Last Error: " + shownStatus);
  EXPECT_EQ(DestContent("File_1"), "earlier content");
  EXPECT_EQ(DestFiles(), std::set<std::string>{"File_1"});
  ExpectIdle();
}

} // namespace
} // namespace kestrawl::test
