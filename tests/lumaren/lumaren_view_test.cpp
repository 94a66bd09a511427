/*
 * Checks how TLumarenView fits, draws, zooms and pans an image by reading back Scale, ImageRect
 * and grabbed pixels of a 228 by 205 view. The helpers turn view positions into wheel and mouse
 * events sent straight to the view, so its own handlers run without a real pointer. The expected
 * numbers all come from one fit rule: the smaller of the width and height ratios, capped at 1,
 * with the image centred.
 */
#include "lumaren/lumaren_view.hpp"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace kestrawl {
namespace {

QImage Filled(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// A view at the preview's design size, shown on the offscreen screen.
class ViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    view.resize(228, 205);
    view.show();
  }

  // RGB32 makes pixel() comparable with qRgb values.
  QImage Shot() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }

  int CountPixels(const QImage &shot, QRgb colour) {
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) count += shot.pixel(x, y) == colour ? 1 : 0;
    }
    return count;
  }

  // The angle is in eighths of a degree, so 120 is one wheel notch.
  void Wheel(QPointF at, int angle) {
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &event);
  }

  void Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
  }

  // The halfway move makes the drag arrive in two steps with the button held.
  void Drag(QPointF from, QPointF to) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }

  TLumarenView view;
};

TEST_F(ViewTest, AnEmptyViewIsAllBlack) {
  const QImage shot = Shot();
  EXPECT_EQ(CountPixels(shot, qRgb(0, 0, 0)), shot.width() * shot.height());
}

TEST_F(ViewTest, ClearLeavesOnlyBlack) {
  view.SetImage(Filled(100, 80, Qt::white));
  ASSERT_GT(CountPixels(Shot(), qRgb(255, 255, 255)), 0);
  view.Clear();
  EXPECT_FALSE(view.HasImage());
  const QImage shot = Shot();
  EXPECT_EQ(CountPixels(shot, qRgb(0, 0, 0)), shot.width() * shot.height());
}

// The width ratio 0.2 is below the height ratio 0.36, giving 228 by 114 placed (205 - 114) / 2 =
// 45.5 down, so rows 10 and 195 fall in black bands.
TEST_F(ViewTest, ALargeImageShrinksToFitCentred) {
  view.SetImage(Filled(1140, 570, Qt::red));
  EXPECT_DOUBLE_EQ(view.Scale(), 0.2);
  EXPECT_EQ(view.ImageRect(), QRectF(0, (205 - 114) / 2.0, 228, 114));
  const QImage shot = Shot();
  EXPECT_EQ(shot.pixel(114, 102), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(114, 10), qRgb(0, 0, 0));
  EXPECT_EQ(shot.pixel(114, 195), qRgb(0, 0, 0));
}

TEST_F(ViewTest, ASmallImageShowsAtItsOwnSize) {
  view.SetImage(Filled(100, 60, Qt::green));
  EXPECT_DOUBLE_EQ(view.Scale(), 1.0);
  // (228 - 100) / 2 = 64 and (205 - 60) / 2 = 72.5.
  EXPECT_EQ(view.ImageRect(), QRectF(64, 72.5, 100, 60));
  const QImage shot = Shot();
  EXPECT_EQ(CountPixels(shot, qRgb(0, 255, 0)), 100 * 60);
}

// 456 by 410 halves exactly, so each shown pixel covers one black and one white column, and
// filtering gives a grey near the middle.
TEST_F(ViewTest, AShrunkImageIsFilteredNotSampled) {
  // Alternating black and white columns: picking pixels would give black and white only.
  QImage stripes(456, 410, QImage::Format_RGB32);
  for (int x = 0; x < stripes.width(); ++x) {
    for (int y = 0; y < stripes.height(); ++y)
      stripes.setPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
  }
  view.SetImage(stripes);
  ASSERT_DOUBLE_EQ(view.Scale(), 0.5);
  const QRgb middle = Shot().pixel(114, 102);
  EXPECT_GT(qGray(middle), 64);
  EXPECT_LT(qGray(middle), 192);
}

// 500 by 400 gives min(0.5, 0.4) = 0.4; a view larger than the image stops at 1.0.
TEST_F(ViewTest, FollowsTheViewSizeWhileFitted) {
  view.SetImage(Filled(1000, 1000, Qt::blue));
  view.resize(500, 400);
  EXPECT_DOUBLE_EQ(view.Scale(), 0.4);
  view.resize(2000, 1500);
  EXPECT_DOUBLE_EQ(view.Scale(), 1.0);
}

// 1140 by 1025 fits at 0.2 both ways. The image point under the pointer must be the same before
// and after a notch, so the rect shifts as the scale grows by 1.25; the opposite notch undoes it.
TEST_F(ViewTest, TheWheelZoomsAroundThePointer) {
  view.SetImage(Filled(1140, 1025, Qt::red));
  const QPointF pointer(50, 60);
  const QRectF before = view.ImageRect();
  const QPointF imagePoint = (pointer - before.topLeft()) / view.Scale();
  Wheel(pointer, 120);
  EXPECT_DOUBLE_EQ(view.Scale(), 0.2 * 1.25);
  const QPointF after = (pointer - view.ImageRect().topLeft()) / view.Scale();
  EXPECT_NEAR(after.x(), imagePoint.x(), 1e-6);
  EXPECT_NEAR(after.y(), imagePoint.y(), 1e-6);
  Wheel(pointer, -120);
  EXPECT_DOUBLE_EQ(view.Scale(), 0.2);
}

// Once zoomed, the image is larger than the view, so a drag moves it by the pointer's offset;
// pushed right twice, its left edge is held at 0 and it still covers the whole view.
TEST_F(ViewTest, DraggingPansAZoomedImageWithinItsEdges) {
  view.SetImage(Filled(1140, 1025, Qt::red));
  view.ZoomAt(QPointF(114, 102.5), 4.0);
  const QRectF zoomed = view.ImageRect();
  Drag(QPointF(100, 100), QPointF(130, 90));
  EXPECT_EQ(view.ImageRect().topLeft(), zoomed.topLeft() + QPointF(30, -10));
  // Dragged far to the right, the image's left edge stops at the view's left edge.
  Drag(QPointF(10, 10), QPointF(220, 10));
  Drag(QPointF(10, 10), QPointF(220, 10));
  EXPECT_DOUBLE_EQ(view.ImageRect().left(), 0.0);
  EXPECT_EQ(CountPixels(Shot(), qRgb(0, 0, 0)), 0);
}

TEST_F(ViewTest, AFittedImageDoesNotMoveWhenDragged) {
  view.SetImage(Filled(100, 60, Qt::green));
  const QRectF fitted = view.ImageRect();
  Drag(QPointF(100, 100), QPointF(150, 150));
  EXPECT_EQ(view.ImageRect(), fitted);
}

TEST_F(ViewTest, ADoubleClickFitsTheImageAgain) {
  view.SetImage(Filled(1140, 1025, Qt::red));
  const QRectF fitted = view.ImageRect();
  view.ZoomAt(QPointF(30, 30), 3.0);
  ASSERT_NE(view.ImageRect(), fitted);
  Mouse(QEvent::MouseButtonDblClick, QPointF(30, 30), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(view.ImageRect(), fitted);
}

// The earlier zoom does not carry over: the new image gets the same rect as in
// ASmallImageShowsAtItsOwnSize.
TEST_F(ViewTest, ANewImageStartsFitted) {
  view.SetImage(Filled(1140, 1025, Qt::red));
  view.ZoomAt(QPointF(30, 30), 3.0);
  view.SetImage(Filled(100, 60, Qt::green));
  EXPECT_DOUBLE_EQ(view.Scale(), 1.0);
  EXPECT_EQ(view.ImageRect(), QRectF(64, 72.5, 100, 60));
}

} // namespace
} // namespace kestrawl
