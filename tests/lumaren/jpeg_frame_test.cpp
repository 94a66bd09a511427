// ReadJpegFrame: the frame and the decoder's coefficient buffer, as the headers give them.

#include "lumaren/jpeg_frame.hpp"

#include "lumaren/image_files.hpp"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace kestrawl {
namespace {

using namespace kestrawl::test;

// Reads the bytes through a QBuffer because ReadJpegFrame takes a device. bytes is taken by value,
// so the buffer points at an array that outlives the call.
std::optional<JpegFrame> FrameOf(QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadJpegFrame(buffer);
}

// coefficientBytes is the whole image's coefficient storage, 128 bytes a block (64 coefficients of
// two bytes), whether buffered is true or not.
struct FrameCase {
  const char *name;
  QByteArray file;
  int width;
  int height;
  bool buffered;
  int64_t coefficientBytes;
};

void PrintTo(const FrameCase &c, std::ostream *os) {
  *os << c.name;
}

// In these cases buffered is false only for sequential scans covering every component of the
// frame. A first scan of one component of three, a progressive frame (0xC2) or an arithmetic
// progressive one (0xCA) sets it. At 20000x20000 in 4:2:0 there are 2500 × 2500 luma blocks and
// 1250 × 1250 of each chroma. Qt's 64x48 patched to 640x480 gives 80 × 60 and 40 × 30, so Qt wrote
// it as 4:2:0.
class JpegFrameCase : public ::testing::TestWithParam<FrameCase> {};

TEST_P(JpegFrameCase, GivesTheSizeAndTheBuffer) {
  const FrameCase &c = GetParam();
  const std::optional<JpegFrame> frame = FrameOf(c.file);
  // ASSERT stops before the fields of an empty optional would be read.
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->width, c.width);
  EXPECT_EQ(frame->height, c.height);
  EXPECT_EQ(frame->buffered, c.buffered);
  EXPECT_EQ(frame->coefficientBytes, c.coefficientBytes);
}

// 64x48 in 4:2:0: 8x6 luma blocks and 4x3 of each chroma, 128 bytes each. 65x49 rounds each
// component up to whole MCUs (16x16 pixels here): 10x8 luma blocks and 5x4 of each chroma.
INSTANTIATE_TEST_SUITE_P(
    Frames, JpegFrameCase,
    ::testing::Values(
        FrameCase{"sequential, interleaved",
                  JpegStart(0) + JpegFrameHeader(0xC0, 64, 48, {0x22, 0x11, 0x11}) +
                      JpegScanHeader({1, 2, 3}, 0, 63) + JpegZeroBits(144) + JpegEnd(),
                  64, 48, false, (48 + 12 + 12) * 128},
        FrameCase{"sequential, rounded to whole MCUs",
                  JpegStart(0) + JpegFrameHeader(0xC0, 65, 49, {0x22, 0x11, 0x11}) +
                      JpegScanHeader({1, 2, 3}, 0, 63),
                  65, 49, false, (80 + 20 + 20) * 128},
        FrameCase{"sequential, first scan of one component of three",
                  JpegStart(0) + JpegFrameHeader(0xC0, 64, 48, {0x11, 0x11, 0x11}) +
                      JpegScanHeader({1}, 0, 63),
                  64, 48, true, 3 * 48 * 128},
        FrameCase{"sequential, one component alone",
                  JpegStart(0) + JpegFrameHeader(0xC1, 64, 48, {0x11}) + JpegScanHeader({1}, 0, 63),
                  64, 48, false, 48 * 128},
        FrameCase{"progressive",
                  JpegStart(0) + JpegFrameHeader(0xC2, 64, 48, {0x11}) + JpegScanHeader({1}, 0, 0),
                  64, 48, true, 48 * 128},
        FrameCase{"arithmetic progressive",
                  JpegStart(0) + JpegFrameHeader(0xCA, 8, 8, {0x11}) + JpegScanHeader({1}, 0, 0), 8,
                  8, true, 128},
        // Segments before the frame, fill bytes and stray bytes before a marker are passed
        // over as the decoder passes them over.
        FrameCase{"after other segments",
                  JpegStart(0) + JpegSegment(0xE1, QByteArray(60000, 'x')) +
                      QByteArray("\x00\x12\xFF\xFF", 4) +
                      JpegFrameHeader(0xC2, 20000, 20000, {0x22, 0x11, 0x11}) +
                      JpegScanHeader({1, 2, 3}, 0, 0),
                  20000, 20000, true, (2500LL * 2500 + 2 * 1250LL * 1250) * 128},
        FrameCase{"written by Qt, progressive",
                  WithJpegSize(JpegOf(Picture(64, 48), true), 640, 480), 640, 480, true,
                  (80LL * 60 + 2 * 40 * 30) * 128}),
    [](const ::testing::TestParamInfo<FrameCase> &testInfo) {
      // gtest names may hold only letters, digits and underscores, so every other character
      // becomes '_'.
      std::string name = testInfo.param.name;
      for (char &ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Every case must give no frame. A complete frame with no scan header after it is refused too, so
// the first scan header must be read as well. Other refusals: a zero height or width, a second
// frame, lossless (0xC3) or hierarchical (0xC5) coding, sampling factors of 0 or 5, no components,
// or a segment length below the two bytes of the length itself.
TEST(ReadJpegFrame, GivesNothingWhereTheDecoderCouldNotBegin) {
  const QByteArray start = JpegStart(0);
  const QByteArray frame = JpegFrameHeader(0xC0, 64, 48, {0x11});
  const QByteArray scan = JpegScanHeader({1}, 0, 63);
  // Spelled as an initializer_list of pairs, so the structured binding can name each case and its
  // bytes.
  for (const auto &[what, bytes] : std::initializer_list<std::pair<const char *, QByteArray>>{
           {"no JPEG", QByteArray("\x89PNG\r\n\x1a\n", 8) + frame + scan},
           {"empty", QByteArray()},
           {"no frame before the scan", start + scan},
           {"the end before any scan", start + frame + JpegEnd()},
           {"cut in the frame", start + frame.left(frame.size() - 2)},
           {"cut before the scan", start + frame},
           {"height left to a later marker", start + JpegFrameHeader(0xC0, 64, 0, {0x11}) + scan},
           {"no width", start + JpegFrameHeader(0xC0, 0, 48, {0x11}) + scan},
           {"two frames", start + frame + frame + scan},
           {"lossless", start + JpegFrameHeader(0xC3, 64, 48, {0x11}) + scan},
           {"hierarchical", start + JpegFrameHeader(0xC5, 64, 48, {0x11}) + scan},
           {"sampling factor 0", start + JpegFrameHeader(0xC0, 64, 48, {0x01}) + scan},
           {"sampling factor 5", start + JpegFrameHeader(0xC0, 64, 48, {0x51}) + scan},
           {"no components", start + JpegFrameHeader(0xC0, 64, 48, {}) + scan},
           {"segment length below 2", start + QByteArray("\xFF\xE1\x00\x01", 4) + frame + scan},
       }) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(FrameOf(bytes).has_value());
  }
}

} // namespace
} // namespace kestrawl
