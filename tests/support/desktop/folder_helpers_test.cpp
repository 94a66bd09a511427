/*
 * Tests the desktop folder and file helpers with a temporary folder and scripted message boxes.
 * ForceFolder creates every missing level, can ask first, and can warn on failure. EnsureFolder
 * accepts an existing folder, the root included, and otherwise creates the folder.
 * SafeDirectoryExists, DeleteFileIfExists and HasText answer single questions about paths and
 * text. ShellOpen is checked through a recorded shell that accepts or refuses, and ShowHourglass
 * through shared handles whose last reference restores the cursor.
 */
#include "support/desktop/folder_helpers.hpp"

#include "fixtures/temp_dir.hpp"
#include "platform/message_dlg.hpp"
#include "platform/screen_cursor.hpp"
#include "platform/shell.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;

// Start of every creation warning; the tests append the folder text and a full stop.
const std::string kCreateWarning = "An error was encountered whilst trying to create the folder, ";

// Every test answers the boxes from a script; none ever shows a real one.
class FolderHelpers : public ::testing::Test {
protected:
  // Each test gets a fresh folder and dialog script, so boxes shown by one test are not seen by
  // another.
  test::TempDir dir;
  ScriptedDialogs dialogs;
};

TEST_F(FolderHelpers, EnsureFolderOfAnExistingFolderCreatesAndShowsNothing) {
  EXPECT_TRUE(EnsureFolder(dir.folder(), true));
  EXPECT_TRUE(EnsureFolder(dir.path().string(), true));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // The root exists, although it is too short for ForceFolder to try.
  EXPECT_TRUE(EnsureFolder("/", true));
  // ForceFolder rejects "/" by its length before looking at whether it exists, so it gives false
  // where EnsureFolder gives true.
  EXPECT_FALSE(ForceFolder("/", false, true));
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(FolderHelpers, TextsOfThreeCharactersOrFewerGiveFalseWithoutAnything) {
  // Each text has three characters or fewer, so ForceFolder gives false before asking, creating or
  // warning. The last check shows that "ab/" did not create a folder in the working directory.
  for (const char *folder : {"", "/", "/ab", "ab/"}) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(ForceFolder(folder, true, true));
  }
  EXPECT_FALSE(EnsureFolder("", true));
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_FALSE(fs::exists("ab"));
}

TEST_F(FolderHelpers, ForceFolderCreatesEveryMissingLevel) {
  const fs::path deepest = dir.path() / "one" / "two";
  // A trailing separator is accepted, and both levels are created.
  EXPECT_TRUE(ForceFolder(deepest.string() + "/", false, true));
  EXPECT_TRUE(fs::is_directory(deepest));
  EXPECT_TRUE(EnsureFolder((dir.path() / "three" / "four").string(), true));
  EXPECT_TRUE(fs::is_directory(dir.path() / "three" / "four"));
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(FolderHelpers, AFileInTheWayGivesFalseAndTheWarningNamesTheFolder) {
  const std::string file = dir.write("taken");
  // A file blocks the folder whether it is the folder itself, carries a trailing separator, or
  // sits above deeper levels. Each case gives one warning with the folder text as passed, trailing
  // separator included.
  for (const std::string &folder : {file, file + "/", file + "/sub/deeper"}) {
    SCOPED_TRACE(folder);
    // A script for each case keeps Shown to this case's single box.
    ScriptedDialogs boxes;
    EXPECT_FALSE(ForceFolder(folder, false, true));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, kCreateWarning + folder + ".");
    EXPECT_EQ(boxes.Shown()[0].type, TMsgDlgType::mtWarning);
    EXPECT_EQ(boxes.Shown()[0].buttons, mbOK);
  }
  EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(FolderHelpers, WithoutWarningAFailureShowsNothing) {
  const std::string file = dir.write("taken");
  EXPECT_FALSE(ForceFolder(file, false, false));
  EXPECT_FALSE(EnsureFolder(file + "/sub", false));
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(FolderHelpers, TheFolderTextIsShownAsItStands) {
  const std::string file = dir.write("100%s done");
  // The percent signs in the name and in "%d" appear unchanged, so the folder text is not treated
  // as a format.
  EXPECT_FALSE(ForceFolder(file + "/%d", false, true));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, kCreateWarning + file + "/%d.");
}

TEST_F(FolderHelpers, AskFirstCreatesOnlyAfterOK) {
  const std::string folder = (dir.path() / "new" / "inner").string();
  // Answers other than OK, here Cancel and mrNone, leave the folder uncreated and add no warning
  // after the question.
  for (const int answer : {int{mrCancel}, int{mrNone}}) {
    SCOPED_TRACE(answer);
    ScriptedDialogs boxes({answer});
    EXPECT_FALSE(ForceFolder(folder, true, true));
    // Only the question: no warning after it.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text,
              "The folder, " + folder + ", does not exist.  Would you like to create it?");
    EXPECT_EQ(boxes.Shown()[0].type, TMsgDlgType::mtInformation);
    EXPECT_EQ(boxes.Shown()[0].buttons, mbOK | mbCancel);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  // With OK the folder is created, and the question stays the only box shown.
  dialogs.Queue(mrOk);
  EXPECT_TRUE(ForceFolder(folder, true, true));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(FolderHelpers, AskFirstDoesNotAskAboutAFolderThatExists) {
  EXPECT_TRUE(ForceFolder(dir.path().string(), true, true));
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(FolderHelpers, SafeDirectoryExistsIsTrueForFoldersOnly) {
  const std::string file = dir.write("file.txt");
  EXPECT_TRUE(SafeDirectoryExists(dir.path().string()));
  EXPECT_TRUE(SafeDirectoryExists(dir.folder()));
  EXPECT_FALSE(SafeDirectoryExists(file));
  EXPECT_FALSE(SafeDirectoryExists(file + "/"));
  EXPECT_FALSE(SafeDirectoryExists(file + "/below"));
  EXPECT_FALSE(SafeDirectoryExists((dir.path() / "missing").string()));
  EXPECT_FALSE(SafeDirectoryExists(""));
}

TEST_F(FolderHelpers, DeleteFileIfExistsWithNothingToDeleteChangesNothing) {
  const std::string file = dir.write("kept.txt", "data");
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  // An empty name, a missing file, a folder with or without a trailing separator, and a path below
  // a file all count as nothing to delete and give true.
  for (const std::string &name : {std::string(), (dir.path() / "missing.jpg").string(),
                                  folder.string(), folder.string() + "/", file + "/below"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(DeleteFileIfExists(name));
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(test::ReadWholeFile(file), "data");
}

TEST_F(FolderHelpers, DeleteFileIfExistsDeletesAFile) {
  const std::string file = dir.write("image.jpg", "data");
  EXPECT_TRUE(DeleteFileIfExists(file));
  EXPECT_FALSE(fs::exists(file));
  // A link goes, not what it points to.
  const std::string target = dir.write("target.jpg", "data");
  const fs::path link = dir.path() / "link.jpg";
  fs::create_symlink(target, link);
  EXPECT_TRUE(DeleteFileIfExists(link.string()));
  // symlink_status checks the link itself, since exists would follow it to the target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(target));
}

TEST_F(FolderHelpers, DeleteFileIfExistsGivesFalseWhenTheSystemRefuses) {
  // The kernel's own files cannot be deleted, not even by root.
  ASSERT_TRUE(fs::is_regular_file("/proc/version"));
  EXPECT_FALSE(DeleteFileIfExists("/proc/version"));
  EXPECT_TRUE(fs::exists("/proc/version"));
}

TEST_F(FolderHelpers, DeleteFileIfExistsGivesFalseInAReadOnlyFolder) {
  // Root may unlink in a folder without write permission, so the check only means something for
  // other users.
  if (geteuid() == 0) {
    GTEST_SKIP() << "root may delete in a read-only folder; the refusal is covered by "
                    "DeleteFileIfExistsGivesFalseWhenTheSystemRefuses";
  }
  const std::string file = dir.write("locked/image.jpg", "data");
  // Removing write permission on the folder blocks unlinking, while the file stays readable.
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(DeleteFileIfExists(file));
  EXPECT_EQ(test::ReadWholeFile(file), "data");
}

TEST_F(FolderHelpers, HasTextIsTrueForAnyCharacter) {
  EXPECT_FALSE(HasText(""));
  EXPECT_TRUE(HasText(" "));
  // A single NUL counts as text; only the length matters.
  EXPECT_TRUE(HasText(std::string(1, '\0')));
}

TEST_F(FolderHelpers, ShellOpenHandsTheTargetToTheDesktop) {
  RecordedShell shell(true);
  // A null parent is accepted, and each target reaches the shell exactly as given.
  ShellOpen(nullptr, "https://www.example.com/");
  ShellOpen(nullptr, dir.folder());
  ASSERT_EQ(shell.Opened().size(), 2u);
  EXPECT_EQ(shell.Opened()[0], "https://www.example.com/");
  EXPECT_EQ(shell.Opened()[1], dir.folder());
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(FolderHelpers, ShellOpenWarnsWhenTheDesktopRefuses) {
  RecordedShell shell(false);
  ShellOpen(nullptr, dir.folder());
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "Error encountered launching your web browser");
  EXPECT_EQ(dialogs.Shown()[0].type, TMsgDlgType::mtWarning);
  EXPECT_EQ(dialogs.Shown()[0].buttons, mbOK);
}

// True only while an override cursor is set and has the wait shape; with no override the normal
// cursor shows.
bool BusyCursorShows() {
  const QCursor *cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

TEST(ShowHourglass, TheBusyCursorLastsUntilTheLastReferenceGoes) {
  ASSERT_EQ(ScreenCursor(), crDefault);
  auto first = ShowHourglass();
  // The copy shares the handle, so the busy cursor stays until both are reset.
  auto copy = first;
  EXPECT_EQ(ScreenCursor(), crHourGlass);
  EXPECT_TRUE(BusyCursorShows());
  first.reset();
  EXPECT_TRUE(BusyCursorShows());
  copy.reset();
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_FALSE(BusyCursorShows());
}

TEST(ShowHourglass, OverlappingHandlersReturnToTheFirstCursorInReverseOrder) {
  auto outer = ShowHourglass();
  auto inner = ShowHourglass();
  // Releasing the inner handle first keeps the busy cursor, because the outer one still holds it.
  inner.reset();
  EXPECT_TRUE(BusyCursorShows());
  outer.reset();
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_FALSE(BusyCursorShows());
}

TEST(ShowHourglass, TheCursorComesBackAfterAnError) {
  try {
    // The handle is destroyed while the stack unwinds, so the cursor is back before the catch
    // block runs.
    const auto hourglass = ShowHourglass();
    throw std::runtime_error("run failed");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_FALSE(BusyCursorShows());
}

} // namespace
} // namespace kestrawl
