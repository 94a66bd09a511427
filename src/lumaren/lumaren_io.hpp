// Loading image files for the viewer: the test of which files are images it can read, and
// a load that decodes for the size the image will be shown at.
#pragma once

#include <QImage>
#include <QSize>
#include <string>
#include <vector>

namespace kestrawl {

class TLumarenView;

// The extension of a file name in lower case (ASCII letters folded), without its dot: the
// text after the last dot of the part after the last "/"; empty when there is none.
std::string ImageExtension(const std::string &fileName);

// True when the file name's extension, without regard to case, is one of the readable
// formats (lower case, as Qt lists them); video extensions (avi, mpe, mpg, mpeg, wmv) never
// are. Only the name is looked at.
bool IsKnownImageFile(const std::string &fileName, const std::vector<std::string> &readable);

// The same against the formats the image readers installed here can read.
bool IsKnownImageFile(const std::string &fileName);

// The size an image of imageSize takes when it is shrunk, keeping its aspect ratio, to fit
// in box; an image that fits already, or an empty box, keeps its size.
QSize FitSize(QSize imageSize, QSize box);

// Reads an image file decoded to fit in box (device pixels), at reduced size in the decoder
// itself where the format allows (JPEG); turned upright as its orientation tag says. The
// format is told by the content. A null image when the file cannot be read, and when reading
// it would cost the window more than a preview may (any file is shown or refused in about half
// a second, with less than 100 MiB): an image whose header claims more pixels, or for JPEG
// more decoder memory, than the bounds allow; a large or compressed SVG; a file whose data
// keeps the decoder busy too long. Never throws.
QImage ReadImageSized(const std::string &fileName, QSize box) noexcept;

// The loader attached to one viewer.
class TLumarenIO {
public:
  explicit TLumarenIO(TLumarenView &view) : view_(view) {}

  // Loads the file into the viewer, decoded for a display of width x height view pixels,
  // and shows it; true on success. A file that cannot be read leaves the viewer empty
  // rather than showing an older image under a new name. Never throws.
  bool LoadFromFileSized(const std::string &fileName, int width, int height) noexcept;

private:
  TLumarenView &view_;
};

} // namespace kestrawl
