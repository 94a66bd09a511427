// Pictures of the program's windows: the window as it draws itself, under a plain caption bar
// with its own title and icon (a virtual display has no window manager to draw one), and
// saved as a small PNG file.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

namespace kestrawl::screenshots {

// The window's picture with its caption bar. An empty part means the whole window, else only
// that part of it (in the window's own coordinates) is taken, without the caption bar.
QImage WindowPicture(QWidget &window, const QRect &part = QRect());

// Saves the picture as PNG at the strongest compression; throws when it cannot.
void SavePicture(const QImage &picture, const QString &fileName);

} // namespace kestrawl::screenshots
