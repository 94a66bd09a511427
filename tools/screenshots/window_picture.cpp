/*
 * Grabs a window's own drawing and, for the whole window, paints it under a gray caption strip
 * with the window's icon and bold, elided title; a requested part comes back bare. Both results
 * are RGB32, and SavePicture writes them as PNG, throwing on failure.
 */
#include "window_picture.hpp"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <stdexcept>

namespace kestrawl::screenshots {
namespace {

constexpr int kCaptionHeight = 28;
constexpr int kIconSide = 20;

} // namespace

QImage WindowPicture(QWidget &window, const QRect &part) {
  const QPixmap client = window.grab(part.isEmpty() ? QRect(QPoint(), window.size()) : part);
  if (client.isNull()) throw std::runtime_error("a window could not be drawn");
  if (!part.isEmpty()) return client.toImage().convertToFormat(QImage::Format_RGB32);

  const qreal ratio = client.devicePixelRatio();
  const QSize logical = client.deviceIndependentSize().toSize();
  // The buffer is in device pixels: logical size plus caption, times the ratio, so 800x600 at
  // ratio 2 gives 1600x1256, while the painter below works in logical units.
  QImage picture(QSize(logical.width(), logical.height() + kCaptionHeight) * ratio,
                 QImage::Format_RGB32);
  picture.setDevicePixelRatio(ratio);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(QRect(0, 0, logical.width(), kCaptionHeight), QColor(222, 222, 222));
  painter.fillRect(QRect(0, kCaptionHeight - 1, logical.width(), 1), QColor(170, 170, 170));
  const int iconTop = (kCaptionHeight - kIconSide) / 2;
  painter.drawPixmap(QRect(8, iconTop, kIconSide, kIconSide),
                     window.windowIcon().pixmap(QSize(kIconSide, kIconSide), ratio));
  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(40, 40, 40));
  // Text starts after an 8 px margin, the icon and an 8 px gap (x=36); at width 800 it spans 756
  // px, leaving 8 px at the right.
  const QRect titleArea(8 + kIconSide + 8, 0, logical.width() - kIconSide - 24, kCaptionHeight);
  painter.drawText(
      titleArea, Qt::AlignLeft | Qt::AlignVCenter,
      painter.fontMetrics().elidedText(window.windowTitle(), Qt::ElideRight, titleArea.width()));
  // The grab's own pixel ratio makes it cover exactly its logical size below the caption.
  painter.drawPixmap(QPoint(0, kCaptionHeight), client);
  painter.end();
  return picture;
}

void SavePicture(const QImage &picture, const QString &fileName) {
  // Quality 0 is the PNG writer's strongest compression; the picture itself is unchanged.
  if (!picture.save(fileName, "PNG", 0)) {
    throw std::runtime_error("cannot write " + fileName.toStdString());
  }
}

} // namespace kestrawl::screenshots
