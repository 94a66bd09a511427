// How long the preview takes to show a large photograph, against a plain full-size decode
// of the same file in the same run. The preview decodes for its small viewer, so the
// ratio should stay well under 1 (the aim is 0.25 or less).
//
// Prints preview_ms, full_decode_ms and preview_vs_full_decode = <ratio>, each the median
// of several rounds. Optional argument: the number of rounds (default 7).

#include "lumaren/lumaren_io.hpp"
#include "lumaren/lumaren_view.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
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
  const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
  if (!Photograph().save(photo, "JPEG", 90)) {
    std::fputs("preview_bench: cannot write the test photograph\n", stderr);
    return 1;
  }
  const std::string photoName = photo.toStdString();

  kestrawl::TLumarenView view;
  view.resize(kViewWidth, kViewHeight);
  view.show();
  QImage screen(view.size(), QImage::Format_ARGB32_Premultiplied);

  const auto showInViewer = [&] {
    if (!view.IO().LoadFromFileSized(photoName, view.width(), view.height())) return false;
    view.render(&screen);
    return true;
  };
  const auto decodeFullSize = [&] {
    QImageReader reader(photo);
    return !reader.read().isNull();
  };

  // One untimed round of each loads the image plugins and warms the file cache.
  if (!showInViewer() || !decodeFullSize()) {
    std::fputs("preview_bench: the photograph cannot be read back\n", stderr);
    return 1;
  }

  std::vector<double> previewTimes;
  std::vector<double> fullTimes;
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    showInViewer();
    previewTimes.push_back(Milliseconds(timer));
    timer.restart();
    decodeFullSize();
    fullTimes.push_back(Milliseconds(timer));
  }

  const double preview = Median(previewTimes);
  const double full = Median(fullTimes);
  std::printf("preview_ms = %.2f\n", preview);
  std::printf("full_decode_ms = %.2f\n", full);
  std::printf("preview_vs_full_decode = %.4f\n", preview / full);
  return 0;
}
