/*
 * Paints a 480 by 360 harbour picture for a day and photo number and returns it as JPEG bytes.
 * MakePhoto paints the sky, sun and sea that the day selects, then one to three boats whose place
 * and sail colour come from the photo number, then a caption, and encodes the result at quality 85
 * into an in-memory buffer. The drawing depends only on the two numbers; nothing random is used.
 */
#include "photo_maker.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace kestrawl::screenshots {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr int kHorizon = 220;

void PaintSkyAndSea(QPainter &painter, int day) {
  // Morning, noon and evening light for the first three days.
  static const QColor skyTop[] = {QColor(70, 120, 200), QColor(40, 110, 210), QColor(60, 40, 110)};
  static const QColor skyLow[] = {QColor(250, 200, 150), QColor(170, 210, 250),
                                  QColor(250, 140, 80)};
  // Days cycle through the three lights: day 1 gives 0, day 3 gives 2 and day 4 wraps to 0. The
  // day must be at least 1 for the index to stay inside the arrays.
  const int light = (day - 1) % 3;
  QLinearGradient sky(0, 0, 0, kHorizon);
  sky.setColorAt(0, skyTop[light]);
  sky.setColorAt(1, skyLow[light]);
  painter.fillRect(0, 0, kWidth, kHorizon, sky);

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 240, 190));
  // The sun moves left and down with each light: light 0 sits at (360, 70) and light 2 at (180,
  // 190), which is still above the horizon at 220.
  painter.drawEllipse(QPointF(360 - 90 * light, 70 + 60 * light), 26, 26);

  QLinearGradient sea(0, kHorizon, 0, kHeight);
  sea.setColorAt(0, skyTop[light].darker(130));
  sea.setColorAt(1, QColor(10, 40, 70));
  painter.fillRect(0, kHorizon, kWidth, kHeight - kHorizon, sea);
}

void PaintBoat(QPainter &painter, double x, double y, double size, const QColor &sail) {
  QPainterPath hull;
  hull.moveTo(x - size, y);
  hull.lineTo(x + size, y);
  hull.lineTo(x + size * 0.7, y + size * 0.35);
  hull.lineTo(x - size * 0.7, y + size * 0.35);
  hull.closeSubpath();
  painter.setBrush(QColor(60, 40, 30));
  painter.drawPath(hull);
  painter.setBrush(sail);
  painter.drawPolygon(QPolygonF({QPointF(x, y - size * 1.6), QPointF(x, y - size * 0.1),
                                 QPointF(x + size * 0.9, y - size * 0.1)}));
}

} // namespace

std::string MakePhoto(int day, int photo) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PaintSkyAndSea(painter, day);

  static const QColor sails[] = {QColor(250, 250, 245), QColor(230, 80, 60), QColor(250, 200, 60),
                                 QColor(90, 180, 120)};
  // The boat count is 1 + photo % 3, so photo 4 gives two boats and photo 6 gives one.
  for (int boat = 0; boat < 1 + photo % 3; ++boat) {
    // Spreads the boats over the width. Photo 1, boat 0 gives x = 60 + 97 = 157; boat 1 adds 151,
    // giving 60 + 248 = 308. Every x falls between 60 and 419.
    const double x = 60 + ((photo * 97 + boat * 151) % 360);
    const double y = kHorizon + 30 + boat * 40;
    PaintBoat(painter, x, y, 22 + boat * 8, sails[(photo + boat) % 4]);
  }

  QFont font = painter.font();
  font.setPixelSize(26);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(255, 255, 255, 230));
  painter.drawText(QRect(16, kHeight - 48, kWidth - 32, 36), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Day %1 \u00b7 Photo %2").arg(day).arg(photo));
  // Ends painting before the save, so the encoder sees the finished pixels.
  painter.end();

  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes.toStdString();
}

} // namespace kestrawl::screenshots
