// How long the preview takes to show a large photograph, against a plain full-size decode
// of the same file in the same run, for the photograph saved as a baseline and as a
// progressive JPEG. The preview decodes for its small viewer, so the ratio should stay well
// under 1 (the aim is 0.25 or less); a progressive JPEG costs more, since its decoder holds
// and works through every coefficient whatever the size it decodes for. And how long the
// preview takes to turn away a file of a few kilobytes that claims 20000x20000 pixels.
//
// Prints preview_ms, full_decode_ms, preview_vs_full_decode, then the same three with
// "_progressive", and preview_refused_ms, each the median of several rounds. Optional
// argument: the number of rounds (default 7).

#include "lumaren/lumaren_io.hpp"
#include "lumaren/lumaren_view.hpp"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
// The preview window's viewer at its designed size.
constexpr int kViewWidth = 228;
constexpr int kViewHeight = 205;

// Smooth gradients with fine texture, so that the JPEG holds detail at every scale as a
// photograph does.
QImage Photograph() {
  QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
  for (int y = 0; y < kPhotoHeight; ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < kPhotoWidth; ++x) {
      const int texture = ((x * 7) ^ (y * 13)) & 0x1F;
      line[x] = qRgb((x * 255 / kPhotoWidth + texture) & 0xFF,
                     (y * 255 / kPhotoHeight + texture) & 0xFF, ((x + y) / 47 * 9) & 0xFF);
    }
  }
  return image;
}

// A small progressive JPEG whose header claims 20000x20000 pixels: decoded, it would take
// over a gigabyte and seconds.
QByteArray ClaimingJpeg() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  writer.write(Photograph().scaled(64, 64));
  for (qsizetype at = 2; at + 9 < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) == 0xFF &&
        static_cast<unsigned char>(bytes[at + 1]) == 0xC2) {
      bytes[at + 5] = bytes[at + 7] = static_cast<char>(20000 >> 8);
      bytes[at + 6] = bytes[at + 8] = static_cast<char>(20000 & 0xFF);
      break;
    }
  }
  return bytes;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Milliseconds(const QElapsedTimer &timer) {
  return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  QApplication app(argc, argv);

  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fputs("preview_bench: cannot make a temporary folder\n", stderr);
    return 1;
  }
  const QImage photograph = Photograph();
  const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
  const QString progressive = folder.filePath(QStringLiteral("progressive.jpg"));
  QImageWriter progressiveWriter(progressive, "jpeg");
  progressiveWriter.setQuality(90);
  progressiveWriter.setProgressiveScanWrite(true);
  if (!photograph.save(photo, "JPEG", 90) || !progressiveWriter.write(photograph)) {
    std::fputs("preview_bench: cannot write the test photograph\n", stderr);
    return 1;
  }
  const QString claiming = folder.filePath(QStringLiteral("claiming.jpg"));
  {
    QFile file(claiming);
    if (!file.open(QIODevice::WriteOnly) || file.write(ClaimingJpeg()) <= 0) {
      std::fputs("preview_bench: cannot write the claiming file\n", stderr);
      return 1;
    }
  }

  kestrawl::TLumarenView view;
  view.resize(kViewWidth, kViewHeight);
  view.show();
  QImage screen(view.size(), QImage::Format_ARGB32_Premultiplied);

  const auto showInViewer = [&](const QString &file) {
    if (!view.IO().LoadFromFileSized(file.toStdString(), view.width(), view.height())) {
      return false;
    }
    view.render(&screen);
    return true;
  };
  const auto decodeFullSize = [&](const QString &file) {
    QImageReader reader(file);
    return !reader.read().isNull();
  };

  // One untimed round of each loads the image plugins and warms the file cache; the file
  // that claims too much must be turned away.
  for (const QString &file : {photo, progressive}) {
    if (!showInViewer(file) || !decodeFullSize(file)) {
      std::fprintf(stderr, "preview_bench: %s cannot be read back\n", qPrintable(file));
      return 1;
    }
  }
  if (showInViewer(claiming)) {
    std::fputs("preview_bench: the file claiming 20000x20000 pixels was shown\n", stderr);
    return 1;
  }

  const auto figures = [&](const QString &file, const char *suffix) {
    std::vector<double> previewTimes;
    std::vector<double> fullTimes;
    for (int round = 0; round < rounds; ++round) {
      QElapsedTimer timer;
      timer.start();
      showInViewer(file);
      previewTimes.push_back(Milliseconds(timer));
      timer.restart();
      decodeFullSize(file);
      fullTimes.push_back(Milliseconds(timer));
    }
    const double preview = Median(previewTimes);
    const double full = Median(fullTimes);
    std::printf("preview_ms%s = %.2f\n", suffix, preview);
    std::printf("full_decode_ms%s = %.2f\n", suffix, full);
    std::printf("preview_vs_full_decode%s = %.4f\n", suffix, preview / full);
  };
  figures(photo, "");
  figures(progressive, "_progressive");

  std::vector<double> refusedTimes;
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    showInViewer(claiming);
    refusedTimes.push_back(Milliseconds(timer));
  }
  std::printf("preview_refused_ms = %.2f\n", Median(refusedTimes));
  return 0;
}
