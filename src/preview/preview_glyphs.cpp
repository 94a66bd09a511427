/*
 * Vector icons for the preview buttons. PaintPreviewGlyph draws a coloured rounded square with a
 * white sign, laid out on a 24-unit grid scaled to the largest square centred in the given
 * rectangle. GlyphEngine wraps that painter call in a QIconEngine. A QIcon can then render the
 * glyph at any requested size and mode, without stored bitmaps.
 */
#include "preview/preview_glyphs.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace kestrawl {
namespace {

// Keeps only the glyph kind; every size is painted on demand.
class GlyphEngine : public QIconEngine {
public:
  explicit GlyphEngine(PreviewGlyph glyph) : glyph_(glyph) {}

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    painter->save();
    // A disabled button gets the same drawing at reduced opacity, so no separate image is needed.
    if (mode == QIcon::Disabled) painter->setOpacity(0.4);
    PaintPreviewGlyph(*painter, rect, glyph_);
    painter->restore();
  }

  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // Filled transparent first, so the area outside the centred square stays clear.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(), size), mode, state);
    return pixmap;
  }

  QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override {
    // A 32×20 request reports 20×20, the square actually drawn.
    const int side = std::min(size.width(), size.height());
    return {side, side};
  }

  // QIcon uses this when it copies its engine, so the clone must carry the glyph.
  QIconEngine *clone() const override { return new GlyphEngine(glyph_); }
  QString key() const override { return QStringLiteral("kestrawl-preview-glyph"); }

private:
  PreviewGlyph glyph_;
};

} // namespace

void PaintPreviewGlyph(QPainter &painter, const QRectF &rect, PreviewGlyph glyph) {
  const double side = std::min(rect.width(), rect.height());
  if (side <= 0) return;
  // For a 40×24 rect, side is 24 and the square spans x 8..32.
  const QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  // Proportions of a 24-pixel design: a square one pixel in from the edge with rounded
  // corners, and the white sign in its middle.
  const double unit = side / 24.0;
  // Saved and restored so that the pen, brush and antialiasing set here do not leak to the caller.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(glyph == PreviewGlyph::Delete        ? kGlyphOrange
                   : glyph == PreviewGlyph::Placeholder ? kGlyphPurple
                                                        : kGlyphGreen);
  // Inset by one unit on each side, with corners of two units radius.
  painter.drawRoundedRect(square.adjusted(unit, unit, -unit, -unit), 2 * unit, 2 * unit);

  // Maps a point on the 24-unit grid to device coordinates inside the square.
  const auto at = [&](double x, double y) { return square.topLeft() + QPointF(x, y) * unit; };
  if (glyph == PreviewGlyph::Placeholder) {
    QPen pen(Qt::white, 2 * unit);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(at(6, 7), at(18, 17)));
    painter.drawLine(at(6, 17), at(18, 7));
  } else if (glyph == PreviewGlyph::Delete) {
    QPen pen(Qt::white, 3 * unit, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(at(7, 7), at(17, 17));
    painter.drawLine(at(17, 7), at(7, 17));
  } else {
    QPainterPath triangle;
    // Previous points left with its tip at x 7; next points right with its tip at x 17. Both are
    // centred on y 12.
    if (glyph == PreviewGlyph::Previous) {
      triangle.moveTo(at(16, 6));
      triangle.lineTo(at(16, 18));
      triangle.lineTo(at(7, 12));
    } else {
      triangle.moveTo(at(8, 6));
      triangle.lineTo(at(8, 18));
      triangle.lineTo(at(17, 12));
    }
    triangle.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(triangle);
  }
  painter.restore();
}

QIcon PreviewGlyphIcon(PreviewGlyph glyph) {
  // QIcon takes ownership of the engine.
  return QIcon(new GlyphEngine(glyph));
}

} // namespace kestrawl
