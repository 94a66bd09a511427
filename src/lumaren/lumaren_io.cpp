#include "lumaren/lumaren_io.hpp"

#include "lumaren/lumaren_view.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QImageIOHandler>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cmath>

namespace kestrawl {

namespace {

// Video files are never counted as images, whatever a reader plugin may claim.
bool IsVideoExtension(const std::string &extension) {
  static const char *const video[] = {"avi", "mpe", "mpg", "mpeg", "wmv"};
  return std::any_of(std::begin(video), std::end(video),
                     [&](const char *v) { return extension == v; });
}

std::vector<std::string> ReadableFormats() {
  std::vector<std::string> formats;
  const QList<QByteArray> listed = QImageReader::supportedImageFormats();
  formats.reserve(static_cast<size_t>(listed.size()));
  for (const QByteArray &format : listed) formats.push_back(format.toLower().toStdString());
  return formats;
}

} // namespace

std::string ImageExtension(const std::string &fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return {};
  std::string extension = fileName.substr(dot + 1);
  for (char &c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

bool IsKnownImageFile(const std::string &fileName, const std::vector<std::string> &readable) {
  const std::string extension = ImageExtension(fileName);
  if (extension.empty() || IsVideoExtension(extension)) return false;
  return std::find(readable.begin(), readable.end(), extension) != readable.end();
}

bool IsKnownImageFile(const std::string &fileName) {
  // The plugins are found through the application object, so the list is only kept once
  // one exists.
  static std::vector<std::string> cached;
  if (cached.empty()) {
    std::vector<std::string> formats = ReadableFormats();
    if (QCoreApplication::instance() == nullptr) return IsKnownImageFile(fileName, formats);
    cached = std::move(formats);
  }
  return IsKnownImageFile(fileName, cached);
}

QSize FitSize(QSize imageSize, QSize box) {
  if (imageSize.isEmpty() || box.isEmpty()) return imageSize;
  if (imageSize.width() <= box.width() && imageSize.height() <= box.height()) return imageSize;
  const double scale =
      std::min(double(box.width()) / imageSize.width(), double(box.height()) / imageSize.height());
  const int width =
      std::clamp(static_cast<int>(std::lround(imageSize.width() * scale)), 1, box.width());
  const int height =
      std::clamp(static_cast<int>(std::lround(imageSize.height() * scale)), 1, box.height());
  return {width, height};
}

QImage ReadImageSized(const std::string &fileName, QSize box) noexcept {
  try {
    QImageReader reader(QString::fromStdString(fileName));
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && !box.isEmpty()) {
      // The decoder works on the image as stored; a quarter turn swaps what must fit.
      const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
      const QSize storedBox = turned ? box.transposed() : box;
      const QSize target = FitSize(stored, storedBox);
      if (target != stored) reader.setScaledSize(target);
      return reader.read();
    }
    QImage image = reader.read();
    const QSize target = FitSize(image.size(), box);
    if (!image.isNull() && target != image.size()) {
      image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
  } catch (...) {
    return {};
  }
}

bool TLumarenIO::LoadFromFileSized(const std::string &fileName, int width, int height) noexcept {
  try {
    const qreal ratio = view_.devicePixelRatioF();
    const QSize box(static_cast<int>(std::ceil(std::max(width, 0) * ratio)),
                    static_cast<int>(std::ceil(std::max(height, 0) * ratio)));
    QImage image = ReadImageSized(fileName, box);
    if (image.isNull()) {
      view_.Clear();
      return false;
    }
    view_.SetImage(image);
    return true;
  } catch (...) {
    return false;
  }
}

} // namespace kestrawl
