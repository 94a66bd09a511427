/*
 * Builds, byte by byte, the image files that the tests feed to the readers, so that a header can
 * claim whatever a case needs. Private helpers pack 16-bit big-endian and 32-bit little-endian
 * fields, compute a CRC-32, and pack JPEG entropy-coded bits. The public builders assemble JPEG
 * marker segments, patch the size fields of Qt-written JPEG and PNG files, wrap bytes as an
 * uncompressed gzip member, and place a PNG inside an icon. The JPEG builders are joined in file
 * order: JpegStart, JpegFrameHeader, JpegScanHeader, entropy data, JpegEnd.
 */
#include "lumaren/image_files.hpp"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <utility>

namespace kestrawl::test {
namespace {

// Writes the low 16 bits high byte first, as JPEG lengths and sizes need; any higher bits are
// dropped.
void AppendWord(QByteArray &bytes, int value) {
  bytes += static_cast<char>((value >> 8) & 0xFF);
  bytes += static_cast<char>(value & 0xFF);
}

// Writes the four bytes least significant first, as the gzip trailer and the icon directory need.
void AppendLittle32(QByteArray &bytes, quint32 value) {
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((value >> shift) & 0xFF);
}

// The reflected CRC-32 with polynomial 0xEDB88320, as PNG and gzip use it, worked one bit at a
// time.
quint32 Crc32(const char *data, qsizetype size) {
  quint32 crc = 0xFFFFFFFFu;
  for (qsizetype i = 0; i < size; ++i) {
    crc ^= static_cast<unsigned char>(data[i]);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only then, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

QByteArray Bits(const QByteArray &bits) {
  // Each byte of bits is one bit; whole bytes are padded with ones, and a 0xFF byte is
  // followed by 0x00 as the format stuffs it.
  QByteArray bytes;
  // value gathers the bits of the byte in progress, first bit highest; count is how many bits it
  // holds.
  int value = 0;
  int count = 0;
  auto flush = [&] {
    bytes += static_cast<char>(value);
    if (value == 0xFF) bytes += '\0';
    value = 0;
    count = 0;
  };
  for (const char bit : bits) {
    value = (value << 1) | (bit != 0 ? 1 : 0);
    if (++count == 8) flush();
  }
  // Example: the 15 bits 0 then fourteen 1s give 0x7F, then seven 1s padded with one more 1 make
  // 0xFF, which is followed by a stuffed 0x00.
  if (count > 0) {
    while (count < 8) {
      value = (value << 1) | 1;
      ++count;
    }
    flush();
  }
  return bytes;
}

} // namespace

// Red rises with x, green with y, and blue is x XOR y. x * 255 / width stays below 255 because x <
// width.
QImage Picture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      line[x] = qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF);
    }
  }
  return image;
}

// Whether the file is baseline or progressive is set on the writer before write; the result is
// whatever the writer put into the buffer.
QByteArray JpegOf(const QImage &image, bool progressive) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return bytes;
}

QByteArray WithJpegSize(QByteArray jpeg, int width, int height) {
  // The first 0xFF followed by C0, C1 or C2 is taken as the frame header. Height starts five bytes
  // after the 0xFF, past the marker, the length and the precision byte, and width two bytes later.
  // The bound at + 9 < size keeps the patched bytes inside the array, and break makes sure only
  // the first match is changed.
  for (qsizetype at = 2; at + 9 < jpeg.size(); ++at) {
    const auto code = static_cast<unsigned char>(jpeg[at + 1]);
    if (static_cast<unsigned char>(jpeg[at]) == 0xFF && code >= 0xC0 && code <= 0xC2) {
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height & 0xFF);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  }
  return jpeg;
}

// The length counts its own two bytes and the body but not the marker, so the 65-byte quantisation
// body of JpegStart gets a length of 67.
QByteArray JpegSegment(int code, const QByteArray &body) {
  QByteArray segment;
  segment += static_cast<char>(0xFF);
  segment += static_cast<char>(code);
  AppendWord(segment, static_cast<int>(body.size()) + 2);
  return segment + body;
}

QByteArray JpegStart(int acSymbol) {
  // Start of image, then one quantisation table: the leading zero byte picks 8-bit table 0, and
  // all 64 entries are 1.
  QByteArray start("\xFF\xD8", 2);
  start += JpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
  // Builds DC table 0 (class 0x00) and AC table 0 (class 0x10), each 18 bytes: the class byte, 16
  // code counts by length with only length 1 used, and the one symbol, which gets the code 0.
  for (const auto &[tableClass, symbol] : {std::pair{0x00, 0x00}, std::pair{0x10, acSymbol}}) {
    QByteArray table(1, static_cast<char>(tableClass));
    table += '\1'; // one code of one bit
    table += QByteArray(15, '\0');
    table += static_cast<char>(symbol);
    start += JpegSegment(0xC4, table);
  }
  return start;
}

// Components get ids 1, 2, … in order, with their sampling byte and quantisation table 0. A body
// is 6 bytes plus 3 per component, so 15 bytes for three.
QByteArray JpegFrameHeader(int code, int width, int height, std::initializer_list<int> samplings) {
  QByteArray body(1, '\x08');
  AppendWord(body, height);
  AppendWord(body, width);
  body += static_cast<char>(samplings.size());
  int id = 1;
  for (const int sampling : samplings) {
    body += static_cast<char>(id++);
    body += static_cast<char>(sampling);
    body += '\0';
  }
  return JpegSegment(code, body);
}

// ss 0 to se 63 covers whole blocks in a sequential scan, while 0 to 0 is a progressive DC scan.
// The last byte sets successive approximation to zero.
QByteArray JpegScanHeader(std::initializer_list<int> components, int ss, int se) {
  QByteArray body(1, static_cast<char>(components.size()));
  for (const int component : components) {
    body += static_cast<char>(component);
    body += '\0'; // tables 0 and 0
  }
  body += static_cast<char>(ss);
  body += static_cast<char>(se);
  body += '\0';
  return JpegSegment(0xDA, body);
}

// One zero bit per count, rounded up to whole bytes, so 144 gives 18 bytes. Under JpegStart(0) a
// zero bit codes both DC difference 0 and end of block, so a sequential block needs two bits. That
// is why the 72 blocks of a 64x48 4:2:0 frame are passed as 144.
QByteArray JpegZeroBits(qint64 blocks) {
  return QByteArray(static_cast<qsizetype>((blocks + 7) / 8), '\0');
}

QByteArray JpegBandRuns(qint64 blocks) {
  // The one-bit code of 0xE0, then 14 bits of the run: 2^14 + 16383 = 32767 blocks each.
  QByteArray bits;
  // Each pass writes one 15-bit run. 250000 blocks take 8 passes, since 7 × 32767 = 229369 falls
  // short, which makes 120 bits, or 15 bytes before stuffing.
  for (qint64 left = blocks; left > 0; left -= 32767) {
    bits += '\0';
    bits += QByteArray(14, '\1');
  }
  return Bits(bits);
}

QByteArray JpegEnd() {
  return QByteArray("\xFF\xD9", 2);
}

QByteArray PngWithSize(const QImage &image, quint32 width, quint32 height) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The header chunk follows the 8-byte signature: length, "IHDR", width, height, ..., CRC.
  qToBigEndian(width, png.data() + 16);
  qToBigEndian(height, png.data() + 20);
  // The checksum covers the 4 type bytes and the 13 header bytes, 17 bytes from offset 12, and is
  // stored right after them at 29.
  qToBigEndian(Crc32(png.constData() + 12, 17), png.data() + 29);
  return png;
}

QByteArray Gzip(const QByteArray &bytes) {
  // A fixed 10-byte header, followed by deflate data in stored blocks of at most 65535 bytes.
  QByteArray gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  // The "|| at == 0" test makes empty input still get one final, empty block. Example: 70000 bytes
  // give a block of 65535 with last flag 0, then one of 4465 with flag 1.
  for (qsizetype at = 0; at < bytes.size() || at == 0; at += 65535) {
    const qsizetype length = std::min<qsizetype>(65535, bytes.size() - at);
    gzip += static_cast<char>(at + length >= bytes.size() ? 1 : 0); // last block?
    gzip += static_cast<char>(length & 0xFF);
    gzip += static_cast<char>(length >> 8);
    // Each stored block carries its length in little-endian order, then the one's complement of
    // that length.
    gzip += static_cast<char>(~length & 0xFF);
    gzip += static_cast<char>((~length >> 8) & 0xFF);
    gzip += bytes.mid(at, length);
  }
  // Trailer: the CRC-32 of the uncompressed bytes and their count, both little-endian.
  AppendLittle32(gzip, Crc32(bytes.constData(), bytes.size()));
  AppendLittle32(gzip, static_cast<quint32>(bytes.size()));
  return gzip;
}

QByteArray IconHolding(const QByteArray &png) {
  // Six-byte header: reserved, type, and an image count of one.
  QByteArray icon("\0\0\1\0\1\0", 6);
  // Width and height 0 (256), no palette, reserved, one plane, 32 bits, size, offset.
  icon += QByteArray("\0\0\0\0\1\0\x20\0", 8);
  AppendLittle32(icon, static_cast<quint32>(png.size()));
  // The PNG starts after the 6-byte header and the single 16-byte directory entry, at offset 22.
  AppendLittle32(icon, 22);
  return icon + png;
}

} // namespace kestrawl::test
