// Finding a name for a new file that no existing file bears.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kestrawl {

// The highest number MakeUniqueFileName tries.
inline constexpr int32_t kLastUniqueNumber = 20000000;

// A digit count above this gives the empty text: no file-name part can be that long.
inline constexpr int32_t kMostUniqueDigits = 255;

// A name for a new file, built from fileName, that no existing file has (a folder of the name
// does not count as a file; a name whose existence cannot be established counts as free).
// Nothing is reserved: another writer may take the name before the caller creates it.
//
// The candidates are tried in increasing order of their number n, from 1 to
// kLastUniqueNumber, with stem = folder part + base name and ext = the extension:
//   - digitCount 0 and n 1: fileName itself;
//   - style "(": stem + " (" + N + ")" + ext;   style "[": stem + " [" + N + "]" + ext;
//   - any other style, the empty one included: stem + style + N + ext;
// where N is n in decimal, zero-padded to digitCount. So with digitCount 0 the first suffix is
// ' (2)', and with a digitCount above 0 fileName itself is never the result.
//
// With a non-empty style, digitCount 0 and fileName taken, a number already at the end of the
// stem is continued: 'pic (7).jpg' gives 'pic (8).jpg', 'pic_4.jpg' with style "_" gives
// 'pic_5.jpg'. The number is what follows the last style character of the stem (the whole
// stem when there is none, or when the style is longer than one character), closing brackets
// left out, read by StrToIntDef; only a number above 0 counts. The name is then cut before the
// last style + number in its file-name part; the folder part is never touched.
//
// The empty text when no candidate up to kLastUniqueNumber is free, or when digitCount is
// above kMostUniqueDigits.
//
// alsoTaken, when given, names further names that count as taken though no file bears them
// yet (files about to be written).
using NameTaken = std::function<bool(const std::string &name)>;
std::string MakeUniqueFileName(const std::string &fileName, const std::string &style,
                               int32_t digitCount, const NameTaken &alsoTaken = {});

} // namespace kestrawl
