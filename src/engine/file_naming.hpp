// The destination file names of a run's items.
#pragma once

#include "engine/sequence_text.hpp"
#include "support/unique_file_name.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrawl {

// What the name of a numeric item depends on, as the main window reads it for each item:
// edtDestFolder, edtFilePrefix, the index of cmbAlphas, spn1DigitCount, spn2DigitCount, chk1
// and chk2.
struct SequenceNameSettings {
  std::string destFolder;
  std::string filePrefix;
  AlphaType alphabet = atNumbers;
  int32_t digitCount1 = 1;
  int32_t digitCount2 = 1;
  bool chk1 = false;
  bool chk2 = false;
};

// The longest full file name the system can open; a name that would be longer is not made.
inline constexpr size_t kMaxFileNameLength = 4095;

// The full file name of a numeric item: AddTrailingSlash(destFolder) + filePrefix (as typed)
// + the value text of value1, then with chk2 "_" + the value text of value2, then for the two
// alphabets with both letter cases (atAllAlphabet, atAlphaNum) the case suffix "_" + value1 in
// plain decimal (and with chk2 "_" + value2), then the extension. With only chk1 the value2
// parts are left out; with neither, for a name longer than kMaxFileNameLength, and for a name
// whose file part is ".." (an empty value text with the prefix "." and the extension "."), the
// result is the empty text. The name is not made unique.
std::string BuildSequenceFileName(const SequenceNameSettings &settings, int32_t value1,
                                  int32_t value2, const std::string &extension);

// The full file name of a URL-list item: AddTrailingSlash(destFolder) + filePrefix + the last
// part of the address, made unique with MakeUniqueFileName(name, "(", 0). The last part is what
// follows the last "/", "\" or ":" of the address (on every platform), so it never names
// another folder; it is empty for an address that ends in one of them. NUL bytes are left out
// of it (no file name can hold one), and a last part of "." or ".." counts as empty too (like
// an address ending in "/", it names no file). When the prefix and the last part together are
// "..", which would name the folder above, the result is the empty text. Names alsoTaken
// gives count as taken too (those of items about to be written). With a folderName, an
// address that ends in "/" takes it as its last part (wget's "index.html").
std::string BuildListFileName(const std::string &destFolder, const std::string &filePrefix,
                              const std::string &address, const NameTaken &alsoTaken = {},
                              const std::string &folderName = {});

// The name BuildListFileName starts from, before it is made unique; empty where it gives the
// empty text for the folder above.
std::string ListFileNameBeforeUnique(const std::string &destFolder, const std::string &filePrefix,
                                     const std::string &address,
                                     const std::string &folderName = {});

// The extension a numeric item's file gets from its address: the text from the last "." to
// the end, query included ('/get.php?id=5' gives '.php?id=5'), or the empty text when there
// is no "." or a "/", "\", ":" or NUL byte stands after it, so that it never leads into another
// folder or cuts the name short.
std::string ExtractURLExtension(const std::string &address);

} // namespace kestrawl
