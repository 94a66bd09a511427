#include "lumaren/jpeg_frame.hpp"

#include <QIODevice>
#include <algorithm>
#include <vector>

namespace kestrawl {
namespace {

constexpr int kStartOfImage = 0xD8;
constexpr int kEndOfImage = 0xD9;
constexpr int kStartOfScan = 0xDA;
constexpr int64_t kBlockBytes = 64 * 2;

bool ReadBytes(QIODevice &device, unsigned char *bytes, qint64 count) {
  return device.read(reinterpret_cast<char *>(bytes), count) == count;
}

int Word(const unsigned char *bytes) {
  return (bytes[0] << 8) | bytes[1];
}

// The next marker's code, as the decoder finds it: stray bytes before it and fill bytes
// (0xFF) are passed over, and 0xFF 0x00 is no marker. -1 at the end of the file.
int NextMarker(QIODevice &device) {
  unsigned char byte = 0;
  for (;;) {
    do {
      if (!ReadBytes(device, &byte, 1)) return -1;
    } while (byte != 0xFF);
    do {
      if (!ReadBytes(device, &byte, 1)) return -1;
    } while (byte == 0xFF);
    if (byte != 0) return byte;
  }
}

// Frames the decoder here can decode: sequential and progressive, Huffman or arithmetic
// coded. Lossless and hierarchical frames are refused by it before any image data.
bool IsDecodableFrame(int marker) {
  return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

bool IsOtherFrame(int marker) {
  return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC &&
         !IsDecodableFrame(marker);
}

bool IsStandalone(int marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

int64_t RoundUp(int64_t value, int64_t step) {
  return (value + step - 1) / step * step;
}

} // namespace

std::optional<JpegFrame> ReadJpegFrame(QIODevice &device) {
  unsigned char start[2];
  if (!ReadBytes(device, start, 2) || start[0] != 0xFF || start[1] != kStartOfImage) return {};

  std::optional<JpegFrame> frame;
  int componentCount = 0;
  bool progressive = false;
  for (;;) {
    const int marker = NextMarker(device);
    if (marker < 0 || marker == kStartOfImage || marker == kEndOfImage || IsOtherFrame(marker)) {
      return {};
    }
    if (IsStandalone(marker)) continue;
    unsigned char lengthBytes[2];
    if (!ReadBytes(device, lengthBytes, 2)) return {};
    const int length = Word(lengthBytes) - 2;
    if (length < 0) return {};
    if (!IsDecodableFrame(marker) && marker != kStartOfScan) {
      if (device.skip(length) != length) return {};
      continue;
    }
    std::vector<unsigned char> segment(static_cast<size_t>(length));
    if (!ReadBytes(device, segment.data(), length)) return {};

    if (IsDecodableFrame(marker)) {
      // Precision, height, width, the number of components, then three bytes each: the
      // component's id, its sampling factors (horizontal, vertical) and its table.
      if (frame || length < 6) return {};
      componentCount = segment[5];
      if (componentCount < 1 || length < 6 + 3 * componentCount) return {};
      JpegFrame read;
      read.height = Word(&segment[1]);
      read.width = Word(&segment[3]);
      if (read.width == 0 || read.height == 0) return {};
      int maxH = 1;
      int maxV = 1;
      for (int c = 0; c < componentCount; ++c) {
        const int sampling = segment[static_cast<size_t>(6 + 3 * c + 1)];
        if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 ||
            (sampling & 15) > 4) {
          return {};
        }
        maxH = std::max(maxH, sampling >> 4);
        maxV = std::max(maxV, sampling & 15);
      }
      for (int c = 0; c < componentCount; ++c) {
        const int sampling = segment[static_cast<size_t>(6 + 3 * c + 1)];
        const int64_t h = sampling >> 4;
        const int64_t v = sampling & 15;
        const int64_t widthInBlocks = (int64_t{read.width} * h + 8 * maxH - 1) / (8 * maxH);
        const int64_t heightInBlocks = (int64_t{read.height} * v + 8 * maxV - 1) / (8 * maxV);
        read.coefficientBytes +=
            RoundUp(widthInBlocks, h) * RoundUp(heightInBlocks, v) * kBlockBytes;
      }
      progressive = marker == 0xC2 || marker == 0xCA;
      frame = read;
    } else {
      // The first scan: how many components it holds.
      if (!frame || length < 1) return {};
      frame->buffered = progressive || segment[0] < componentCount;
      return frame;
    }
  }
}

} // namespace kestrawl
