// Image files made by the tests, byte for byte, to claim what a header may claim: JPEG files
// built marker by marker (a frame of any size and sampling, Huffman tables of a single code,
// scans of given components and bands), a JPEG or PNG written by Qt with its size patched,
// a gzip member, and an icon holding a PNG.
#pragma once

#include <QByteArray>
#include <QImage>
#include <initializer_list>

namespace kestrawl::test {

// A picture with some detail in it, so that the encoders have real work to do.
QImage Picture(int width, int height);

// The picture as a JPEG file written by Qt, baseline or progressive.
QByteArray JpegOf(const QImage &image, bool progressive);
// The file with the size in its frame header replaced.
QByteArray WithJpegSize(QByteArray jpeg, int width, int height);

// One marker segment: 0xFF, the code, the length, the body.
QByteArray JpegSegment(int code, const QByteArray &body);
// Start of image, a quantisation table and two Huffman tables of one one-bit code each: DC
// difference 0, and the AC symbol given (0x00 ends a block, 0xE0 a run of up to 32767 blocks).
QByteArray JpegStart(int acSymbol);
// A frame header (code 0xC0 sequential, 0xC2 progressive, ...) of 8-bit precision with one
// component for each sampling byte (horizontal factor in the high nibble).
QByteArray JpegFrameHeader(int code, int width, int height, std::initializer_list<int> samplings);
// A scan header over the components (by index from 1) and the spectral band ss..se.
QByteArray JpegScanHeader(std::initializer_list<int> components, int ss, int se);
// Entropy-coded data of all-zero bits, enough for the blocks given at one bit each.
QByteArray JpegZeroBits(qint64 blocks);
// Entropy-coded data of end-of-band runs covering the blocks given (the AC symbol 0xE0).
QByteArray JpegBandRuns(qint64 blocks);
QByteArray JpegEnd();

// The picture as a PNG file written by Qt, with the size in its header replaced and the
// header's checksum made right.
QByteArray PngWithSize(const QImage &image, quint32 width, quint32 height);

// The bytes as a gzip member, stored without compression.
QByteArray Gzip(const QByteArray &bytes);

// An icon file whose directory holds one 256x256 entry, the picture given as PNG.
QByteArray IconHolding(const QByteArray &png);

} // namespace kestrawl::test
