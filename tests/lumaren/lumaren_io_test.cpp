/*
 * Tests the viewer's image loading from file name to shown picture. IsKnownImageFile judges a path
 * by its extension, and FitSize shrinks a size into a box. ReadImageSized decodes at the fitted
 * size or gives a null image, and TLumarenView loads through its IO object. The BoundedFile suites
 * write files built by image_files, some claiming huge sizes or costing much time or memory. Each
 * must be either shown at its fitted size or refused by both ReadImageSized and the viewer, with
 * the viewer emptied and QImageReader's allocation limit unchanged.
 */
#include "lumaren/lumaren_io.hpp"
#include "lumaren/lumaren_view.hpp"

#include "fixtures/temp_dir.hpp"
#include "lumaren/image_files.hpp"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

namespace kestrawl {
namespace {

using namespace kestrawl::test;

// Records a non-fatal failure but still returns the path when saving fails. A null format lets Qt
// choose the format by the file's suffix.
std::string SaveImage(const TempDir &dir, const std::string &name, const QImage &image,
                      const char *format = nullptr) {
  const std::string file = dir.folder() + name;
  if (!image.save(QString::fromStdString(file), format)) ADD_FAILURE() << "cannot write " << file;
  return file;
}

// True where the installed Qt image plugins can read the format, so webp expectations follow the
// build.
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

// Case in the extension is ignored and video extensions are not images. Only the last extension of
// the final path part counts, so "pictures.jpg/image" and "archive.jpg.zip" are not images.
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

// With a list given, only its extensions count, matched without regard to case, and avi and wmv
// stay refused even when listed.
TEST(KnownImage, FollowsTheGivenFormatsButNeverVideo) {
  const std::vector<std::string> readable = {"png", "avi", "wmv", "xyz"};
  EXPECT_TRUE(IsKnownImageFile("a.XYZ", readable));
  EXPECT_FALSE(IsKnownImageFile("a.jpg", readable));
  EXPECT_FALSE(IsKnownImageFile("a.avi", readable));
  EXPECT_FALSE(IsKnownImageFile("a.WMV", readable));
}

TEST(KnownImage, DoesNotLookAtTheContent) {
  TempDir dir;
  // Text named ".png" counts while a real PNG saved as ".dat" does not, since the content is never
  // read.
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

// Traces: 6000x4000 scales by the smaller of 228/6000 and 205/4000, 0.038, to give 228x152.
// 4000x6000 scales by 205/6000 to a width of 136.7, rounded to 137. Sizes already inside the box
// are kept. A side shrunk below one pixel stays 1, so 10000x2 gives 100x1. An empty box leaves the
// size unchanged.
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
  // Matches what FitSize gives for 3000x2000 in this box.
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
  // PNG has no reduced decoding, yet the result is still scaled: 1000x250 times 0.228 is 228x57.
  EXPECT_EQ(image.size(), QSize(228, 57));
}

TEST(ReadImageSized, WithoutABoxDecodesFullSize) {
  TempDir dir;
  const std::string file = SaveImage(dir, "full.bmp", Picture(300, 200));
  // An empty QSize means no box, so nothing is shrunk.
  EXPECT_EQ(ReadImageSized(file, QSize()).size(), QSize(300, 200));
}

TEST(ReadImageSized, GivesNothingForWhatCannotBeRead) {
  TempDir dir;
  // A missing file, text named .jpg, an empty file and a folder all give a null image.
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
  // 2000x1000 into 200x150 gives 200x100.
  EXPECT_EQ(view.Image().size(), QSize(200, 100));
  // IO() must hand back the same object each time.
  EXPECT_EQ(&view.IO(), &view.IO());
}

TEST(LumarenIO, AFailedLoadLeavesTheViewerEmpty) {
  TempDir dir;
  TLumarenView view;
  view.resize(200, 150);
  // The first load must succeed, so that the failed ones are seen to clear an image that was
  // there.
  ASSERT_TRUE(view.IO().LoadFromFileSized(SaveImage(dir, "a.png", Picture(50, 50)), 200, 150));
  EXPECT_FALSE(view.IO().LoadFromFileSized(dir.write("broken.png", "\x89PNG broken"), 200, 150));
  EXPECT_FALSE(view.HasImage());
  EXPECT_FALSE(view.IO().LoadFromFileSized(dir.folder() + "gone.jpg", 200, 150));
  EXPECT_FALSE(view.HasImage());
}

// A 1-bit picture: small as a file, large once decoded and shrunk (four bytes a pixel).
QByteArray MonoPng(int width, int height) {
  // Every third pixel of every seventh row is set. At four bytes a pixel, 4000x3000 decodes to
  // 48,000,000 bytes.
  QImage image(width, height, QImage::Format_Mono);
  image.fill(0);
  for (int y = 0; y < height; y += 7) {
    for (int x = 0; x < width; x += 3) image.setPixel(x, y, 1);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

QByteArray Svg(int width, int height, int shapes) {
  QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                   QByteArray::number(width) + "\" height=\"" + QByteArray::number(height) +
                   "\">\n";
  for (int i = 0; i < shapes; ++i) {
    // Rectangles are placed by i modulo the size. The colour is 0x100000 plus i * 37 modulo
    // 0xEFFFFF, so it runs from 0x100000 to 0xFFFFFE and always has six hex digits.
    svg += "<rect x=\"" + QByteArray::number(i % width) + "\" y=\"" +
           QByteArray::number(i % height) + "\" width=\"20\" height=\"10\" fill=\"#" +
           QByteArray::number(0x100000 + i * 37 % 0xEFFFFF, 16) + "\"/>\n";
  }
  return svg + "</svg>\n";
}

// A progressive 4000x4000 grey JPEG (16 Mpx, 32 MB of coefficients, within bounds) of a
// thousand scans, each a few bytes that make the decoder visit all 250,000 blocks.
QByteArray JpegOfManyScans() {
  // One component sampled 1x1 at 4000 pixels has 4000 / 8 = 500 blocks each way.
  const qint64 blocks = 500 * 500;
  // JpegStart(0xE0) makes the one-bit AC code an end-of-band run. The DC scan gives each block one
  // zero bit, the code of DC difference 0.
  QByteArray jpeg = JpegStart(0xE0) + JpegFrameHeader(0xC2, 4000, 4000, {0x11}) +
                    JpegScanHeader({1}, 0, 0) + JpegZeroBits(blocks);
  const QByteArray scan = JpegScanHeader({1}, 1, 63) + JpegBandRuns(blocks);
  // Each AC scan over band 1..63 is a 10-byte header plus about 15 bytes of runs, so the file
  // stays small even though every scan covers all 250000 blocks.
  for (int i = 0; i < 4000; ++i) jpeg += scan;
  return jpeg + JpegEnd();
}

struct FileCase {
  const char *name;
  const char *fileName;
  // make builds the file's bytes when the test runs. fileName sets the name; the cases below show
  // that the extension does not decide which reader is used.
  std::function<QByteArray()> make;
  QSize shown; // the size shown in a 228x205 box; empty when refused
};

void PrintTo(const FileCase &c, std::ostream *os) {
  *os << c.name;
}

// gtest names may hold only letters, digits and underscores, so every other character becomes '_'.
std::string CaseName(const ::testing::TestParamInfo<FileCase> &testInfo) {
  std::string name = testInfo.param.name;
  for (char &ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

class BoundedFile : public ::testing::TestWithParam<FileCase> {};

// Refused files leave the viewer empty, as any file that cannot be read does; the rest show.
TEST_P(BoundedFile, IsShownOrRefusedAsItsHeadersAndDataAllow) {
  const FileCase &c = GetParam();
  TempDir dir;
  // toStdString keeps the array's full size, so zero bytes in the binary data are written too.
  const std::string file = dir.write(c.fileName, c.make().toStdString());
  // Taken before reading, so the test can require the global limit to be unchanged afterwards.
  const int allocationLimit = QImageReader::allocationLimit();

  const QImage image = ReadImageSized(file, QSize(228, 205));
  EXPECT_EQ(image.isNull(), c.shown.isEmpty());
  if (!image.isNull()) {
    EXPECT_EQ(image.size(), c.shown);
  }
  EXPECT_EQ(QImageReader::allocationLimit(), allocationLimit);

  TLumarenView view;
  view.resize(228, 205);
  // A picture is loaded first, so that a refused file is seen to clear it and not just add
  // nothing.
  ASSERT_TRUE(view.IO().LoadFromFileSized(SaveImage(dir, "before.png", Picture(50, 50)), 228, 205));
  // The load must report success exactly when the case expects the file to be shown.
  EXPECT_EQ(view.IO().LoadFromFileSized(file, 228, 205), !c.shown.isEmpty());
  EXPECT_EQ(view.HasImage(), !c.shown.isEmpty());
  if (view.HasImage()) {
    EXPECT_EQ(view.Image().size(), c.shown);
  }
}

// Each case must leave ReadImageSized null and the viewer empty. Claims of 20000x20000 and more
// are refused whether baseline or progressive and whatever the file is named. The icon's directory
// claims 256x256, while the PNG inside is 4000x3000. SVG is refused above 256 KiB, and compressed
// SVG even when small.
INSTANTIATE_TEST_SUITE_P(
    Refused, BoundedFile,
    ::testing::Values(
        // A few kilobytes that would take gigabytes and seconds.
        FileCase{"progressive JPEG claiming 20000x20000",
                 "claim.jpg",
                 [] { return WithJpegSize(JpegOf(Picture(64, 64), true), 20000, 20000); },
                 {}},
        FileCase{"progressive JPEG claiming 30000x30000",
                 "claim.jpg",
                 [] { return WithJpegSize(JpegOf(Picture(64, 64), true), 30000, 30000); },
                 {}},
        FileCase{"the same named as a PNG",
                 "claim.png",
                 [] { return WithJpegSize(JpegOf(Picture(64, 64), true), 20000, 20000); },
                 {}},
        FileCase{"baseline JPEG claiming 20000x20000",
                 "claim.jpg",
                 [] { return WithJpegSize(JpegOf(Picture(64, 64), false), 20000, 20000); },
                 {}},
        FileCase{"JPEG whose first scan holds one component of three",
                 "scans.jpg",
                 [] {
                   // Three components at 1x1 over 8000x8000 give 1000 × 1000 blocks each, so
                   // keeping all three for a first scan of one component would take 3 × 1,000,000
                   // × 128 = 384,000,000 bytes.
                   return JpegStart(0) + JpegFrameHeader(0xC0, 8000, 8000, {0x11, 0x11, 0x11}) +
                          JpegScanHeader({1}, 0, 63) + JpegZeroBits(64) + JpegEnd();
                 },
                 {}},
        // Within every size bound: only the time its data takes stops it.
        FileCase{"progressive JPEG of thousands of scans", "scans.jpg", JpegOfManyScans, {}},
        FileCase{"1-bit PNG of 4000x3000", "mono.png", [] { return MonoPng(4000, 3000); }, {}},
        FileCase{"PNG claiming 100000x100000",
                 "claim.png",
                 [] { return PngWithSize(Picture(16, 16), 100000, 100000); },
                 {}},
        // The directory says 256x256; the picture inside is larger.
        FileCase{"icon holding a PNG of 4000x3000",
                 "icon.ico",
                 [] { return IconHolding(MonoPng(4000, 3000)); },
                 {}},
        FileCase{"SVG of over 256 KiB", "big.svg", [] { return Svg(400, 200, 6000); }, {}},
        FileCase{"compressed SVG", "small.svgz", [] { return Gzip(Svg(400, 200, 10)); }, {}}),
    CaseName);

// 3000x2000 and 600x400 both fit as 228x152, and the JPEG named .png is still read as JPEG.
// 2000x1000 and the 400x200 SVG give 228x114. A 2000x1000 1-bit PNG, 8,000,000 bytes once decoded,
// is shown, while the 4000x3000 one is refused.
INSTANTIATE_TEST_SUITE_P(
    Shown, BoundedFile,
    ::testing::Values(FileCase{"progressive JPEG of 3000x2000", "photo.jpg",
                               [] { return JpegOf(Picture(3000, 2000), true); }, QSize(228, 152)},
                      FileCase{"JPEG named as a PNG", "photo.png",
                               [] { return JpegOf(Picture(600, 400), false); }, QSize(228, 152)},
                      FileCase{"1-bit PNG of 2000x1000", "mono.png",
                               [] { return MonoPng(2000, 1000); }, QSize(228, 114)},
                      FileCase{"small SVG", "small.svg", [] { return Svg(400, 200, 10); },
                               QSize(228, 114)}),
    CaseName);

} // namespace
} // namespace kestrawl
