#include "lumaren/lumaren_io.hpp"

#include "lumaren/jpeg_frame.hpp"
#include "lumaren/lumaren_view.hpp"
#include "lumaren/timed_file.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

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

// What one image may cost the viewer's thread, so that no file holds the window for more
// than about half a second or takes more than about 100 MiB. Files whose header claims more
// are refused before any decoding.

// Formats decoded whole before they are shrunk (all but JPEG and SVG): 8 Mpx, a 4K screen's
// worth; at most 8 bytes a pixel (16-bit colour), so 64 MiB, and about 0.3 s for a PNG.
constexpr qint64 kMaxWholePixels = qint64{4096} * 2048;
// JPEG, decoded at a reduced size in the decoder: after the data, the work left is about a
// nanosecond a pixel, so 128 Mpx.
constexpr qint64 kMaxJpegPixels = qint64{128} * 1024 * 1024;
// A JPEG that is decoded from a buffer of all its coefficients (a progressive one): 80 MiB of
// them, so a 6000x4000 photograph in the usual 4:2:0 sampling (69 MiB) still shows.
constexpr qint64 kMaxJpegCoefficientBytes = qint64{80} * 1024 * 1024;
// SVG costs by its elements, not its pixels: 256 KiB of text, a few tenths of a second. A
// compressed SVG is refused: its text cannot be measured before it is inflated.
constexpr qint64 kMaxSvgBytes = 256 * 1024;
// The decoders' own allocations, for images no header measures (an icon's embedded picture).
constexpr int kAllocationLimitMiB = 64;
// What costs in the data rather than in the size (scans, text, padding) is cut after this
// much processor time; the decoder's work after its last read is bounded by the sizes above.
constexpr std::chrono::milliseconds kReadTime{400};
// A JPEG decoder may work long on few bytes (a scan of a large image can be a dozen bytes that
// take milliseconds): small portions let the clock cut in between.
constexpr qint64 kJpegReadPortion = 256;

qint64 Pixels(QSize size) {
  return size.isValid() ? qint64{size.width()} * size.height() : 0;
}

// The decoders' allocation limit for one read; it is the process's own, so it is put back.
class AllocationLimit {
public:
  explicit AllocationLimit(int mebibytes) : previous_(QImageReader::allocationLimit()) {
    QImageReader::setAllocationLimit(mebibytes);
  }
  ~AllocationLimit() { QImageReader::setAllocationLimit(previous_); }
  AllocationLimit(const AllocationLimit &) = delete;
  AllocationLimit &operator=(const AllocationLimit &) = delete;

private:
  int previous_;
};

// False when what the file's format or headers claim is beyond the bounds above; for the
// formats decoded whole, their size is looked at once the reader has it. A size no header
// gives is bounded by the allocation limit and the check after decoding.
bool FormatWithinBounds(const std::string &fileName, const QByteArray &format) {
  if (format.isEmpty() || format == "svgz") return false;
  if (format == "svg") return QFileInfo(QString::fromStdString(fileName)).size() <= kMaxSvgBytes;
  if (format != "jpeg") return true;
  // Its own look at the headers, on a file of its own: the decoder's is not to be moved.
  QFile headers(QString::fromStdString(fileName));
  if (!headers.open(QIODevice::ReadOnly)) return false;
  const std::optional<JpegFrame> frame = ReadJpegFrame(headers);
  if (!frame || qint64{frame->width} * frame->height > kMaxJpegPixels) return false;
  return !frame->buffered || frame->coefficientBytes <= kMaxJpegCoefficientBytes;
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
    const AllocationLimit allocationLimit(kAllocationLimitMiB);
    TimedFile file(QString::fromStdString(fileName), kReadTime);
    if (!file.OpenToRead()) return {};
    // The content decides the format (and so the bounds), whatever the name says.
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (!FormatWithinBounds(fileName, format)) return {};
    if (format == "jpeg") file.ReadInPortionsOf(kJpegReadPortion);
    // Asked only now: for some formats the size is known only once the file is parsed.
    const QSize stored = reader.size();
    if (format != "jpeg" && format != "svg" && Pixels(stored) > kMaxWholePixels) return {};

    QImage image;
    if (stored.isValid() && !box.isEmpty() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
      // The decoder works on the image as stored; a quarter turn swaps what must fit.
      const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
      const QSize storedBox = turned ? box.transposed() : box;
      const QSize target = FitSize(stored, storedBox);
      if (target != stored) reader.setScaledSize(target);
      image = reader.read();
    } else {
      image = reader.read();
      // What a header did not tell (an icon's embedded picture) is not shrunk either: the
      // shrinking would take a copy of four bytes a pixel.
      if (Pixels(image.size()) > kMaxWholePixels) return {};
      const QSize target = FitSize(image.size(), box);
      if (!image.isNull() && target != image.size()) {
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      }
    }
    // Cut short for the time it took: what was decoded is not the whole picture.
    if (file.TimeRanOut()) return {};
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
