// Text the user typed as the destination folder goes to the desktop as one file URL, never
// through a shell: shell syntax in it is part of the path and runs nothing.

#include "support/desktop/folder_helpers.hpp"

#include "fixtures/temp_dir.hpp"
#include "platform/message_dlg.hpp"
#include "platform/shell.hpp"

#include <QByteArray>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;

TEST(ShellOpenOfTypedText, ShellSyntaxStaysPartOfOnePathAndRunsNothing) {
  const test::TempDir dir;
  ScriptedDialogs dialogs; // a refusal of the offscreen desktop warns into the script
  const std::string marker = dir.folder() + "ran";
  const std::vector<std::string> names = {
      "a; touch " + marker + "1",
      "$(touch " + marker + "2)",
      "`touch " + marker + "3`",
      "x' && touch " + marker + "4 && echo '",
      "\" | touch " + marker + "5 \"",
      "b\ntouch " + marker + "6",
      "c > " + marker + "7 & # 50% ? * {x,y} ^ \\ <in>",
  };
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    const std::string target = dir.folder() + name;
    fs::create_directories(target); // an existing folder, so the desktop is really asked

    const QUrl url = ShellTargetUrl(target);
    EXPECT_TRUE(url.isLocalFile());
    // The path comes back exactly: nothing is cut at "#", "?" or a blank, nothing added.
    EXPECT_EQ(url.toLocalFile().toStdString(), target);
    // Blanks, quotes, redirections and the like go out percent-encoded.
    const QByteArray encoded = url.toEncoded();
    for (const char c : encoded) {
      EXPECT_TRUE(c > ' ' && c < 127 && std::string("\"`<>|\\^{}#?").find(c) == std::string::npos)
          << encoded.toStdString();
    }

    ShellOpen(nullptr, target);
  }
  for (int i = 1; i <= 7; ++i) {
    EXPECT_FALSE(fs::exists(marker + std::to_string(i))) << i;
  }
}

} // namespace
} // namespace kestrawl
