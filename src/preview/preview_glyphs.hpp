// The pictures on the preview's buttons: white triangles on green for previous and next, a
// white cross on orange for delete, a white frame struck through on purple for marking a
// placeholder. They are drawn, not bitmaps, so they stay sharp at any
// screen scale.
#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;

namespace kestrawl {

enum class PreviewGlyph { Previous, Next, Delete, Placeholder };

inline constexpr QColor kGlyphGreen{0, 128, 0};
inline constexpr QColor kGlyphOrange{255, 128, 0};
inline constexpr QColor kGlyphPurple{156, 95, 192};

// Draws the glyph filling the square in the middle of rect; the rest stays transparent.
void PaintPreviewGlyph(QPainter &painter, const QRectF &rect, PreviewGlyph glyph);

// An icon that draws the glyph at whatever size and pixel ratio it is asked for.
QIcon PreviewGlyphIcon(PreviewGlyph glyph);

} // namespace kestrawl
