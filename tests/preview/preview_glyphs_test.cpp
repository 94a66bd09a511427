/*
 * Checks the icons that PreviewGlyphIcon draws for each PreviewGlyph. Each is rendered at 24
 * logical pixels for pixel ratios 1 and 2, and the test checks the pixmap size, a transparent
 * corner, and the exact colour at a few points of the 24-pixel design. The case table names those
 * points and the colour expected at each: white for the sign, the glyph's own colour for its
 * square.
 */
#include "preview/preview_glyphs.hpp"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace kestrawl {
namespace {

// x and y are in design pixels of the 24-pixel grid; colour is compared exactly, alpha included.
struct Spot {
  int x;
  int y;
  QColor colour;
};

// Points of the 24-pixel design: the sign in white, the square around it, clear corners.
struct GlyphCase {
  const char *name;
  PreviewGlyph glyph;
  std::vector<Spot> spots;
};

void PrintTo(const GlyphCase &c, std::ostream *os) {
  *os << c.name;
}

class GlyphCaseTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphCaseTest, DrawsTheSignOnItsSquare) {
  const GlyphCase &c = GetParam();
  // Both ratios run through one case, and SCOPED_TRACE tags any failure with the ratio in use.
  for (const qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const QPixmap pixmap = PreviewGlyphIcon(c.glyph).pixmap(QSize(24, 24), ratio);
    // Drawn at the screen's pixel density, not blown up from 24 pixels.
    ASSERT_EQ(pixmap.size(), QSize(24, 24) * ratio);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Pixel 0,0 must be fully transparent, whatever the glyph.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    for (const Spot &spot : c.spots) {
      SCOPED_TRACE(testing::Message() << spot.x << "," << spot.y);
      // The point is offset by half a pixel, scaled, then rounded. For spot 13,12 at ratio 1,
      // 13.5,12.5 rounds to 14,13; at ratio 2 it is exactly 27,25.
      const QPoint at = QPointF(QPointF(spot.x + 0.5, spot.y + 0.5) * ratio).toPoint();
      // An exact rgba match, so an antialiased shade at a spot fails the test.
      EXPECT_EQ(image.pixel(at), spot.colour.rgba());
    }
  }
}

// Previous and Next mirror each other's white point, 13 and 10 on row 12. Delete uses orange and
// Placeholder purple, and Placeholder has two white points.
INSTANTIATE_TEST_SUITE_P(Glyphs, GlyphCaseTest,
                         ::testing::Values(GlyphCase{"previous",
                                                     PreviewGlyph::Previous,
                                                     {{13, 12, Qt::white},
                                                      {4, 12, kGlyphGreen},
                                                      {19, 12, kGlyphGreen},
                                                      {3, 3, kGlyphGreen}}},
                                           GlyphCase{"next",
                                                     PreviewGlyph::Next,
                                                     {{10, 12, Qt::white},
                                                      {19, 12, kGlyphGreen},
                                                      {4, 12, kGlyphGreen},
                                                      {20, 20, kGlyphGreen}}},
                                           GlyphCase{"delete",
                                                     PreviewGlyph::Delete,
                                                     {{12, 12, Qt::white},
                                                      {12, 4, kGlyphOrange},
                                                      {4, 12, kGlyphOrange},
                                                      {3, 20, kGlyphOrange}}},
                                           GlyphCase{"placeholder",
                                                     PreviewGlyph::Placeholder,
                                                     {{12, 6, Qt::white},
                                                      {5, 12, Qt::white},
                                                      {14, 13, kGlyphPurple},
                                                      {3, 20, kGlyphPurple}}}));

} // namespace
} // namespace kestrawl
