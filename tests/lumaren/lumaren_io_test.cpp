#include "lumaren/lumaren_io.hpp"
#include "lumaren/lumaren_view.hpp"

#include "fixtures/temp_dir.hpp"

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kestrawl {
namespace {

using test::TempDir;

// A picture with some detail in it, so that the encoders have real work to do.
QImage Picture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      line[x] = qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF);
  }
  return image;
}

std::string SaveImage(const TempDir &dir, const std::string &name, const QImage &image,
                      const char *format = nullptr) {
  const std::string file = dir.folder() + name;
  if (!image.save(QString::fromStdString(file), format)) ADD_FAILURE() << "cannot write " << file;
  return file;
}

bool Readable(const char *format) {
  return QImageReader::supportedImageFormats().contains(QByteArray(format));
}

struct KnownCase {
  const char *name;
  bool known;
};

void PrintTo(const KnownCase &c, std::ostream *os) {
  *os << '"' << c.name << '"';
}

class KnownImageCase : public ::testing::TestWithParam<KnownCase> {};

TEST_P(KnownImageCase, GoesByTheExtensionAlone) {
  EXPECT_EQ(IsKnownImageFile(GetParam().name), GetParam().known);
}

// None of these files exists: only the name is looked at.
INSTANTIATE_TEST_SUITE_P(
    Names, KnownImageCase,
    ::testing::Values(KnownCase{"/dl/photo.jpg", true}, KnownCase{"/dl/PHOTO.JPG", true},
                      KnownCase{"/dl/photo.JpEg", true}, KnownCase{"/dl/a.png", true},
                      KnownCase{"/dl/a.gif", true}, KnownCase{"/dl/a.bmp", true},
                      KnownCase{"/dl/clip.avi", false}, KnownCase{"/dl/clip.MPEG", false},
                      KnownCase{"/dl/clip.mpg", false}, KnownCase{"/dl/clip.Mpe", false},
                      KnownCase{"/dl/clip.wmv", false}, KnownCase{"/dl/notes.txt", false},
                      KnownCase{"/dl/image", false}, KnownCase{"/dl/image.", false},
                      KnownCase{"/dl/pictures.jpg/image", false},
                      KnownCase{"/dl/archive.jpg.zip", false}, KnownCase{"", false}));

TEST(KnownImage, WebpCountsWhereItCanBeRead) {
  EXPECT_EQ(IsKnownImageFile("/dl/a.webp"), Readable("webp"));
  EXPECT_EQ(IsKnownImageFile("/dl/a.WEBP"), Readable("webp"));
}

TEST(KnownImage, FollowsTheGivenFormatsButNeverVideo) {
  const std::vector<std::string> readable = {"png", "avi", "wmv", "xyz"};
  EXPECT_TRUE(IsKnownImageFile("a.XYZ", readable));
  EXPECT_FALSE(IsKnownImageFile("a.jpg", readable));
  EXPECT_FALSE(IsKnownImageFile("a.avi", readable));
  EXPECT_FALSE(IsKnownImageFile("a.WMV", readable));
}

TEST(KnownImage, DoesNotLookAtTheContent) {
  TempDir dir;
  EXPECT_TRUE(IsKnownImageFile(dir.write("text.png", "not a picture")));
  EXPECT_FALSE(IsKnownImageFile(SaveImage(dir, "real.dat", Picture(4, 4), "PNG")));
}

struct FitCase {
  QSize image;
  QSize box;
  QSize fitted;
};

void PrintTo(const FitCase &c, std::ostream *os) {
  *os << c.image.width() << "x" << c.image.height() << " in " << c.box.width() << "x"
      << c.box.height();
}

class FitSizeCase : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitSizeCase, ShrinksKeepingTheAspectRatio) {
  EXPECT_EQ(FitSize(GetParam().image, GetParam().box), GetParam().fitted);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FitSizeCase,
                         ::testing::Values(FitCase{{6000, 4000}, {228, 205}, {228, 152}},
                                           FitCase{{4000, 6000}, {228, 205}, {137, 205}},
                                           FitCase{{400, 400}, {228, 205}, {205, 205}},
                                           FitCase{{100, 80}, {228, 205}, {100, 80}},
                                           FitCase{{228, 205}, {228, 205}, {228, 205}},
                                           FitCase{{10000, 2}, {100, 100}, {100, 1}},
                                           FitCase{{500, 500}, {0, 0}, {500, 500}}));

TEST(ReadImageSized, DecodesABigJpegAtTheDisplaySize) {
  TempDir dir;
  const std::string file = SaveImage(dir, "big.jpg", Picture(3000, 2000));
  const QImage image = ReadImageSized(file, QSize(228, 205));
  EXPECT_EQ(image.size(), QSize(228, 152));
}

TEST(ReadImageSized, KeepsASmallImageAtItsOwnSize) {
  TempDir dir;
  const std::string file = SaveImage(dir, "small.png", Picture(60, 40));
  EXPECT_EQ(ReadImageSized(file, QSize(228, 205)).size(), QSize(60, 40));
}

TEST(ReadImageSized, ShrinksFormatsWithoutReducedDecoding) {
  TempDir dir;
  const std::string file = SaveImage(dir, "wide.png", Picture(1000, 250));
  const QImage image = ReadImageSized(file, QSize(228, 205));
  EXPECT_EQ(image.size(), QSize(228, 57));
}

TEST(ReadImageSized, WithoutABoxDecodesFullSize) {
  TempDir dir;
  const std::string file = SaveImage(dir, "full.bmp", Picture(300, 200));
  EXPECT_EQ(ReadImageSized(file, QSize()).size(), QSize(300, 200));
}

TEST(ReadImageSized, GivesNothingForWhatCannotBeRead) {
  TempDir dir;
  EXPECT_TRUE(ReadImageSized(dir.folder() + "missing.jpg", QSize(100, 100)).isNull());
  EXPECT_TRUE(ReadImageSized(dir.write("text.jpg", "plain text"), QSize(100, 100)).isNull());
  EXPECT_TRUE(ReadImageSized(dir.write("empty.png"), QSize(100, 100)).isNull());
  EXPECT_TRUE(ReadImageSized(dir.folder(), QSize(100, 100)).isNull());
}

TEST(LumarenIO, LoadsIntoItsViewer) {
  TempDir dir;
  const std::string file = SaveImage(dir, "photo.jpg", Picture(2000, 1000));
  TLumarenView view;
  view.resize(200, 150);
  EXPECT_TRUE(view.IO().LoadFromFileSized(file, 200, 150));
  ASSERT_TRUE(view.HasImage());
  EXPECT_EQ(view.Image().size(), QSize(200, 100));
  EXPECT_EQ(&view.IO(), &view.IO());
}

TEST(LumarenIO, AFailedLoadLeavesTheViewerEmpty) {
  TempDir dir;
  TLumarenView view;
  view.resize(200, 150);
  ASSERT_TRUE(view.IO().LoadFromFileSized(SaveImage(dir, "a.png", Picture(50, 50)), 200, 150));
  EXPECT_FALSE(view.IO().LoadFromFileSized(dir.write("broken.png", "\x89PNG broken"), 200, 150));
  EXPECT_FALSE(view.HasImage());
  EXPECT_FALSE(view.IO().LoadFromFileSized(dir.folder() + "gone.jpg", 200, 150));
  EXPECT_FALSE(view.HasImage());
}

} // namespace
} // namespace kestrawl
