// What a JPEG file's headers tell before any image data is decoded: the frame's size and
// whether, and with how much memory, the decoder holds every coefficient of the image.
#pragma once

#include <cstdint>
#include <optional>

class QIODevice;

namespace kestrawl {

struct JpegFrame {
  int width = 0;
  int height = 0;
  // A progressive file, or one whose first scan leaves components out, is decoded from a
  // buffer of all the image's coefficients, whatever the size it is decoded for.
  bool buffered = false;
  // The size of that buffer as the decoder lays it out (whole MCUs of 64 coefficients of two
  // bytes); counted whether or not the file needs it.
  int64_t coefficientBytes = 0;
};

// Walks the markers from the device's start to the first scan. Nothing when the file is no
// JPEG whose decoding could begin: no start marker, no frame before the first scan, a frame
// of no size (the height left to a later marker), or a header cut short.
std::optional<JpegFrame> ReadJpegFrame(QIODevice &device);

} // namespace kestrawl
