/*
 * Tests TdlgPreview, the tool window that shows one file at a time from a list. It has Previous,
 * Next and Delete buttons and an optional Mark as placeholder button. The fixture writes small
 * images of one colour into a temporary folder, so the colour at the centre of the viewer tells
 * which file is on view. ExpectState checks the list, the index, the current file and the caption
 * together. Beeps are counted for presses that have nothing to act on. PreviewWidth,
 * PreviewHeight, PreviewLeft and PreviewTop are shared globals that the window applies when shown
 * and fills when closed or when StorePlacement is called, so the fixture clears them around each
 * test.
 */
#include "preview/u_preview.hpp"

#include "lumaren/lumaren_view.hpp"
#include "platform/beep.hpp"
#include "preview/preview_placement.hpp"

#include "fixtures/temp_dir.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

using test::TempDir;
using Names = std::vector<std::string>;

// Takes width and height before left and top, unlike a QRect.
void SetPlacement(int32_t width, int32_t height, int32_t left, int32_t top) {
  PreviewWidth = width;
  PreviewHeight = height;
  PreviewLeft = left;
  PreviewTop = top;
}

// Rebuilds the stored values as a QRect of left, top, width and height, to compare with
// frameGeometry.
QRect StoredPlacement() {
  return {PreviewLeft, PreviewTop, PreviewWidth, PreviewHeight};
}

// The full primary-screen size, against which the stored placement is judged.
QSize ScreenSize() {
  return QGuiApplication::primaryScreen()->geometry().size();
}

class PreviewTest : public ::testing::Test {
protected:
  // All zeros means nothing is stored, so each test starts from the design placement and leaves
  // none for the next.
  void SetUp() override { SetPlacement(0, 0, 0, 0); }
  void TearDown() override { SetPlacement(0, 0, 0, 0); }

  // A small image file of one colour, so that the test can tell which one is on view.
  std::string Image(const std::string &name, QColor colour) {
    // RGB32 has no alpha, so a file holds just the one colour.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    const std::string file = dir.folder() + name;
    // EXPECT rather than ASSERT: if saving fails, the name is still returned and the test goes on.
    EXPECT_TRUE(image.save(QString::fromStdString(file)));
    return file;
  }

  // The colour in the middle of the viewer.
  QRgb Shown() {
    const QImage shot = dlg->lmPreview->grab().toImage();
    // The alpha byte is masked off, so red compares as 0xFF0000.
    return shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF;
  }

  std::string Caption() { return dlg->windowTitle().toStdString(); }

  // The list, index and current file hold together as they must after every step.
  void ExpectState(const Names &list, int32_t index) {
    EXPECT_EQ(dlg->FileList(), list);
    EXPECT_EQ(dlg->FileIndex(), index);
    // An index of -1 means an empty list, with no current file and the bare caption. Otherwise the
    // caption ends in the file name, for example "Preview - a.png".
    if (index < 0) {
      EXPECT_EQ(dlg->CurrentFile(), "");
      EXPECT_EQ(Caption(), "Preview");
    } else {
      // ASSERT inside a helper returns only from ExpectState, so the indexing below is skipped on
      // a bad index.
      ASSERT_LT(static_cast<size_t>(index), list.size());
      EXPECT_EQ(dlg->CurrentFile(), list[static_cast<size_t>(index)]);
      EXPECT_EQ(Caption(), "Preview - " + std::filesystem::path(list[index]).filename().string());
    }
  }

  // Members are built in this order and destroyed in reverse. Destroying owner deletes the window
  // as its child, so the window is gone before the beep counter and the temporary folder.
  TempDir dir;
  CountedBeeps beeps;
  QWidget owner;
  // Owned by owner through Qt parenting; tests that delete it must set the pointer again.
  TdlgPreview *dlg = new TdlgPreview(&owner);
};

TEST_F(PreviewTest, IsDesignedAsACloseOnlyToolWindow) {
  EXPECT_TRUE(dlg->isWindow());
  EXPECT_EQ(dlg->parentWidget(), &owner);
  EXPECT_EQ(dlg->windowType(), Qt::Tool);
  const Qt::WindowFlags flags = dlg->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(dlg->objectName(), "dlgPreview");
  // The design size and position, and the window starts hidden.
  EXPECT_EQ(dlg->size(), QSize(228, 205));
  EXPECT_EQ(dlg->pos(), QPoint(100, 100));
  EXPECT_TRUE(dlg->isHidden());
  EXPECT_EQ(dlg->lmPreview->objectName(), "lmPreview");
  EXPECT_FALSE(dlg->lmPreview->HasImage());
  ExpectState({}, -1);
}

TEST_F(PreviewTest, ButtonsSitOnTheViewerWithTheirHints) {
  struct Button {
    QToolButton *button;
    const char *name;
    const char *hint;
  };
  for (const Button &b : {Button{dlg->spdPrevious, "spdPrevious", "Previous image"},
                          Button{dlg->spdNext, "spdNext", "Next Image"},
                          Button{dlg->spdDelete, "spdDelete", "Delete this file"}}) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.button->objectName(), b.name);
    // The buttons are children of the viewer, laid over the image rather than beside it.
    EXPECT_EQ(b.button->parentWidget(), dlg->lmPreview);
    EXPECT_EQ(b.button->toolTip(), b.hint);
    EXPECT_EQ(b.button->accessibleName(), b.hint);
    EXPECT_TRUE(b.button->autoRaise());
    EXPECT_EQ(b.button->size(), QSize(30, 30));
    EXPECT_EQ(b.button->iconSize(), QSize(24, 24));
    EXPECT_FALSE(b.button->icon().isNull());
  }
}

TEST_F(PreviewTest, ButtonsKeepToTheLowerRightCorner) {
  dlg->show();
  const auto lefts = [&] {
    return std::vector<int>{dlg->spdPrevious->x(), dlg->spdNext->x(), dlg->spdDelete->x()};
  };
  // Each 30-pixel button starts 31 pixels after the last. At 228 by 205, the last spans 195..224
  // and the row spans 172..201, 3 pixels in from the right and bottom.
  EXPECT_EQ(lefts(), (std::vector<int>{133, 164, 195}));
  for (QToolButton *button : {dlg->spdPrevious, dlg->spdNext, dlg->spdDelete}) {
    EXPECT_EQ(button->y(), 172);
  }
  // At 400 by 300 the viewer fills the window, and the buttons keep the same 3-pixel margins: 367
  // + 30 = 397 and 267 + 30 = 297.
  dlg->resize(400, 300);
  EXPECT_EQ(dlg->lmPreview->geometry(), QRect(0, 0, 400, 300));
  EXPECT_EQ(lefts(), (std::vector<int>{305, 336, 367}));
  for (QToolButton *button : {dlg->spdPrevious, dlg->spdNext, dlg->spdDelete}) {
    EXPECT_EQ(button->y(), 267);
  }
}

TEST_F(PreviewTest, StepsBackAndForthThroughWhatItWasGiven) {
  dlg->show();
  const std::string a = Image("a.png", Qt::red);
  const std::string b = Image("b.png", Qt::green);
  const std::string c = Image("c.png", Qt::blue);
  // Each added file goes to the end of the list and becomes the one on view.
  dlg->AddFile(a);
  ExpectState({a}, 0);
  EXPECT_EQ(Shown(), 0xFF0000u);
  dlg->AddFile(b);
  dlg->AddFile(c);
  ExpectState({a, b, c}, 2);
  EXPECT_EQ(Shown(), 0x0000FFu);

  dlg->spdPrevious->click();
  ExpectState({a, b, c}, 1);
  EXPECT_EQ(Shown(), 0x00FF00u);
  dlg->spdPrevious->click();
  ExpectState({a, b, c}, 0);
  EXPECT_EQ(Shown(), 0xFF0000u);
  EXPECT_EQ(beeps.Count(), 0);
  // Previous at the first entry beeps and stays; Next at the last one does the same.
  dlg->spdPrevious->click();
  EXPECT_EQ(beeps.Count(), 1);
  ExpectState({a, b, c}, 0);
  dlg->spdNext->click();
  ExpectState({a, b, c}, 1);
  EXPECT_EQ(Shown(), 0x00FF00u);
  dlg->spdNext->click();
  dlg->spdNext->click();
  EXPECT_EQ(beeps.Count(), 2);
  ExpectState({a, b, c}, 2);
}

TEST_F(PreviewTest, AFileThatIsNoImageOnlyBringsBackTheNewest) {
  const std::string a = Image("a.png", Qt::red);
  const std::string b = Image("b.png", Qt::green);
  const std::string c = Image("c.png", Qt::blue);
  for (const std::string &file : {a, b, c}) dlg->AddFile(file);
  dlg->spdPreviousClick();
  ExpectState({a, b, c}, 1);
  // Text, a video and an empty name are not added to the list, but each brings the view back to
  // the newest entry, index 2.
  dlg->AddFile(dir.write("notes.txt", "some text"));
  ExpectState({a, b, c}, 2);
  EXPECT_EQ(Shown(), 0x0000FFu);
  dlg->AddFile(dir.write("clip.avi", "RIFF"));
  dlg->AddFile("");
  ExpectState({a, b, c}, 2);
}

TEST_F(PreviewTest, DeleteRemovesTheFileAndShowsTheNextOne) {
  dlg->show();
  const std::string a = Image("a.png", Qt::red);
  const std::string b = Image("b.png", Qt::green);
  const std::string c = Image("c.png", Qt::blue);
  for (const std::string &file : {a, b, c}) dlg->AddFile(file);
  dlg->spdPreviousClick();

  // Deleting b, in the middle, removes it from disk and shows c, the entry that moves into its
  // index.
  dlg->spdDelete->click();
  EXPECT_FALSE(std::filesystem::exists(b));
  ExpectState({a, c}, 1);
  EXPECT_EQ(Shown(), 0x0000FFu);

  // Deleting the last entry shows the one before it.
  dlg->spdDeleteClick();
  EXPECT_FALSE(std::filesystem::exists(c));
  ExpectState({a}, 0);
  EXPECT_EQ(Shown(), 0xFF0000u);

  // Deleting the only entry empties the list, and the empty viewer shows black at its centre.
  dlg->spdDeleteClick();
  EXPECT_FALSE(std::filesystem::exists(a));
  ExpectState({}, -1);
  EXPECT_FALSE(dlg->lmPreview->HasImage());
  EXPECT_EQ(Shown(), 0x000000u);
  EXPECT_EQ(beeps.Count(), 0);

  dlg->spdDeleteClick();
  EXPECT_EQ(beeps.Count(), 1);
  ExpectState({}, -1);
}

// Mark as Placeholder shows only with its owner's command and hands it the file on view; the
// files the owner deletes later leave the list, the next one taking the place of the one on view.
TEST_F(PreviewTest, MarkAsPlaceholderHandsTheFileOnViewToItsOwner) {
  dlg->show();
  // Hidden until SetPlaceholderCommand is called.
  EXPECT_FALSE(dlg->spdPlaceholder->isVisible());
  EXPECT_EQ(dlg->spdPlaceholder->accessibleName(), "Mark as placeholder");
  const std::string a = Image("a.png", Qt::red);
  const std::string b = Image("b.png", Qt::green);
  const std::string c = Image("c.png", Qt::blue);
  const std::string d = Image("d.png", Qt::yellow);
  for (const std::string &file : {a, b, c, d}) dlg->AddFile(file);
  std::vector<std::string> given;
  dlg->SetPlaceholderCommand([&](const std::string &file) { given.push_back(file); });
  EXPECT_TRUE(dlg->spdPlaceholder->isVisible());
  // Beside the three buttons of the list, a little apart.
  EXPECT_EQ(dlg->spdPlaceholder->y(), dlg->spdPrevious->y());
  // right() + 1 is the first x past the button, so this needs at least one pixel of gap before
  // Previous.
  EXPECT_LT(dlg->spdPlaceholder->geometry().right() + 1, dlg->spdPrevious->x());
  // Two steps back from d, at index 3, bring b, at index 1, into view.
  dlg->spdPreviousClick();
  dlg->spdPreviousClick();
  dlg->spdPlaceholder->click();
  EXPECT_EQ(given, (Names{b}));
  ExpectState({a, b, c, d}, 1);
  // A name that is not in the list is ignored. With b removed, index 1 now points at c, which is
  // shown.
  dlg->RemoveFiles({b, d, "/elsewhere/e.png"});
  ExpectState({a, c}, 1);
  EXPECT_EQ(Shown(), 0x0000FFu);
  // Nothing of the list deleted (the user said No): the list and the entry on view stay.
  dlg->spdPlaceholderClick();
  EXPECT_EQ(given, (Names{b, c}));
  dlg->RemoveFiles({});
  ExpectState({a, c}, 1);
  EXPECT_EQ(Shown(), 0x0000FFu);
  EXPECT_EQ(beeps.Count(), 0);
}

TEST_F(PreviewTest, DeleteFromTheMiddleLeavesTheFilesAround) {
  const std::string a = Image("a.png", Qt::red);
  const std::string b = Image("b.png", Qt::green);
  const std::string c = Image("c.png", Qt::blue);
  for (const std::string &file : {a, b, c}) dlg->AddFile(file);
  // Only the file on view, b, is deleted from disk.
  dlg->spdPreviousClick();
  dlg->spdDeleteClick();
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_TRUE(std::filesystem::exists(c));
}

TEST_F(PreviewTest, ANewWindowHasNothingToDo) {
  // On an empty window each of the three buttons beeps once and changes nothing.
  dlg->spdNext->click();
  dlg->spdPrevious->click();
  dlg->spdDelete->click();
  EXPECT_EQ(beeps.Count(), 3);
  ExpectState({}, -1);
}

TEST_F(PreviewTest, TheSameNameTwiceStandsTwice) {
  const std::string a = Image("a.png", Qt::red);
  // Names are not checked for duplicates, so a appears twice.
  dlg->AddFile(a);
  dlg->AddFile(a);
  ExpectState({a, a}, 1);
  // The file is deleted along with one entry, and the remaining entry names a file that is gone,
  // so nothing is shown.
  dlg->spdDeleteClick();
  EXPECT_FALSE(std::filesystem::exists(a));
  ExpectState({a}, 0);
  EXPECT_FALSE(dlg->lmPreview->HasImage());
}

TEST_F(PreviewTest, FilesThatWereNeverWrittenAreListedAndNamed) {
  // These names are listed though no file exists. .jpg and upper-case .PNG count as images and
  // .mpg does not; deleting a missing file removes its entry without a beep.
  const std::string first = dir.folder() + "never1.jpg";
  const std::string second = dir.folder() + "never2.PNG";
  dlg->AddFile(first);
  dlg->AddFile(dir.folder() + "never.mpg");
  dlg->AddFile(second);
  ExpectState({first, second}, 1);
  EXPECT_EQ(Caption(), "Preview - never2.PNG");
  EXPECT_FALSE(dlg->lmPreview->HasImage());
  dlg->spdPreviousClick();
  ExpectState({first, second}, 0);
  dlg->spdDeleteClick();
  ExpectState({second}, 0);
  EXPECT_EQ(beeps.Count(), 0);
}

TEST_F(PreviewTest, ABigImageIsLoadedForTheViewerSize) {
  dlg->show();
  QImage big(3000, 2000, QImage::Format_RGB32);
  big.fill(Qt::yellow);
  const std::string file = dir.folder() + "big.jpg";
  ASSERT_TRUE(big.save(QString::fromStdString(file)));
  dlg->AddFile(file);
  ASSERT_TRUE(dlg->lmPreview->HasImage());
  // The 3000 by 2000 image is loaded at the viewer's width keeping its 3:2 shape: 228 by 2000 *
  // 228 / 3000 = 152.
  EXPECT_EQ(dlg->lmPreview->Image().size(), QSize(228, 152));
}

TEST_F(PreviewTest, TheCloseBoxOnlyHidesAndStoresThePlacement) {
  // A QPointer becomes null if the window is deleted, so this shows that closing does not destroy
  // it.
  QPointer<TdlgPreview> alive(dlg);
  const std::string a = Image("a.png", Qt::red);
  dlg->show();
  dlg->AddFile(a);
  dlg->move(140, 130);
  dlg->resize(300, 260);
  EXPECT_TRUE(dlg->close());
  ASSERT_FALSE(alive.isNull());
  EXPECT_TRUE(dlg->isHidden());
  // What is stored is the outer frame geometry, not the client area.
  EXPECT_EQ(StoredPlacement(), dlg->frameGeometry());
  EXPECT_EQ(StoredPlacement().topLeft(), QPoint(140, 130));
  const std::string b = Image("b.png", Qt::green);
  // A hidden window still takes files.
  dlg->AddFile(b);
  ExpectState({a, b}, 1);
}

TEST_F(PreviewTest, StoresTheOuterSizeAndPosition) {
  dlg->show();
  dlg->move(210, 190);
  dlg->resize(320, 240);
  dlg->StorePlacement();
  EXPECT_EQ(StoredPlacement(), dlg->frameGeometry());
  // dlg->width() is 320 here, so the stored width exceeds the client width by exactly the frame's
  // extra width.
  EXPECT_EQ(PreviewWidth - dlg->width(), dlg->frameGeometry().width() - 320);
}

TEST_F(PreviewTest, AWindowMadeAgainComesBackWhereTheLastOneWas) {
  dlg->show();
  dlg->AddFile(Image("a.png", Qt::red));
  dlg->move(250, 180);
  dlg->resize(310, 270);
  const QRect before = dlg->frameGeometry();
  dlg->StorePlacement();
  // The file list dies with the window, but the placement globals remain.
  delete dlg;
  dlg = new TdlgPreview(&owner);
  dlg->show();
  // Only the placement carries over: same frame geometry, client size 310 by 270, and an empty
  // list.
  EXPECT_EQ(dlg->frameGeometry(), before);
  EXPECT_EQ(dlg->size(), QSize(310, 270));
  ExpectState({}, -1);
}

TEST_F(PreviewTest, ThePlacementIsAppliedEachTimeItIsShown) {
  dlg->show();
  dlg->close();
  // Closing stores the window's placement, so new values are set after close. The zero size keeps
  // the design size, and 333,222 is applied at the next show.
  SetPlacement(0, 0, 333, 222);
  dlg->show();
  EXPECT_EQ(dlg->frameGeometry().topLeft(), QPoint(333, 222));
}

// Each stored value is applied only under its own test, against the primary screen.
TEST_F(PreviewTest, AppliesEachStoredValueOnlyUnderItsOwnTest) {
  // The design outer size is measured with nothing stored, as the baseline for the expected
  // rectangles.
  const QSize screen = ScreenSize();
  dlg->show();
  const QSize designOuter = dlg->frameGeometry().size();
  ASSERT_EQ(dlg->frameGeometry().topLeft(), QPoint(100, 100));
  delete dlg;
  // Set to null so no later code uses the deleted window; deleting a child also removes it from
  // owner.
  dlg = nullptr;

  struct Case {
    const char *what;
    QRect stored; // left, top, width, height
    QRect expected;
  };
  const int w = screen.width();
  const int h = screen.height();
  const int dw = designOuter.width();
  const int dh = designOuter.height();
  // Read from the cases: a width or height is applied only when above 0 and below the screen's.
  // Left and top are applied only when above 0 and below the screen size plus 50, so w + 49 is
  // kept and w + 50 falls back to 100.
  const Case cases[] = {
      {"nothing stored", {0, 0, 0, 0}, {100, 100, dw, dh}},
      {"all applied", {150, 120, 300, 250}, {150, 120, 300, 250}},
      {"width of the screen", {0, 0, w, 0}, {100, 100, dw, dh}},
      {"width just under the screen", {0, 0, w - 1, 0}, {100, 100, w - 1, dh}},
      {"height of the screen", {0, 0, 0, h}, {100, 100, dw, dh}},
      {"height just under the screen", {0, 0, 0, h - 1}, {100, 100, dw, h - 1}},
      {"negative size", {0, 0, -300, -200}, {100, 100, dw, dh}},
      {"left edge 0, top applied", {0, 300, 0, 0}, {100, 300, dw, dh}},
      {"left edge left of the screen", {-40, 0, 0, 0}, {100, 100, dw, dh}},
      {"top edge 0, left applied", {260, 0, 0, 0}, {260, 100, dw, dh}},
      {"left 49 past the screen", {w + 49, 0, 0, 0}, {w + 49, 100, dw, dh}},
      {"left 50 past the screen", {w + 50, 0, 0, 0}, {100, 100, dw, dh}},
      {"top 49 past the screen", {0, h + 49, 0, 0}, {100, h + 49, dw, dh}},
      {"top 50 past the screen", {0, h + 50, 0, 0}, {100, 100, dw, dh}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Pulled out of the QRect in SetPlacement's order of width, height, left, top.
    SetPlacement(c.stored.width(), c.stored.height(), c.stored.left(), c.stored.top());
    // A fresh window per case, built after the values are set and shown so the placement is
    // applied. Being a local, it is destroyed at the end of each pass.
    TdlgPreview window(&owner);
    window.show();
    EXPECT_EQ(window.frameGeometry(), c.expected);
  }
}

} // namespace
} // namespace kestrawl
