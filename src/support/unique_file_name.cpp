#include "support/unique_file_name.hpp"

#include "support/integer_text.hpp"
#include "support/paths.hpp"
#include "support/text_routines.hpp"

#include <filesystem>
#include <system_error>

namespace kestrawl {
namespace {

// True when the name is taken by anything but a folder. A link that leads nowhere is taken:
// writing through it would create a file somewhere else.
bool FileExists(const std::string &name) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status own = fs::symlink_status(name, error);
  if (error || !fs::exists(own)) return false;
  if (fs::is_symlink(own)) {
    const fs::file_status target = fs::status(name, error);
    return error || !fs::is_directory(target);
  }
  return !fs::is_directory(own);
}

std::string NumberText(int64_t number, int32_t digitCount) {
  std::string text = std::to_string(number);
  if (digitCount > 0 && static_cast<size_t>(digitCount) > text.size()) {
    text.insert(0, static_cast<size_t>(digitCount) - text.size(), '0');
  }
  return text;
}

size_t FindLastText(const std::string &text, const std::string &part) {
  size_t last = std::string::npos;
  for (size_t at = FindText(text, part); at != std::string::npos;
       at = FindText(text, part, at + 1)) {
    last = at;
  }
  return last;
}

} // namespace

std::string MakeUniqueFileName(const std::string &fileName, const std::string &style,
                               int32_t digitCount, const NameTaken &alsoTaken) {
  if (digitCount > kMostUniqueDigits) return {};
  const auto taken = [&alsoTaken](const std::string &name) {
    return FileExists(name) || (alsoTaken && alsoTaken(name));
  };
  const bool bracketed = style == "(" || style == "[";
  // The folder part always ends in "/" here, so it is kept exactly as it stands: trimming
  // it would move a relative name that begins with a blank into another folder.
  std::string stem = ExtractFilePath(fileName) + ExtractFileBaseName(fileName);
  const std::string extension = ExtractFileExt(fileName);

  int64_t first = 1;
  if (!style.empty() && digitCount == 0 && taken(fileName)) {
    size_t numberStart = 0;
    if (style.size() == 1) {
      const size_t mark = stem.rfind(style[0]);
      if (mark != std::string::npos) numberStart = mark + 1;
    }
    std::string number;
    for (const char c : stem.substr(numberStart)) {
      if ((style == "(" && c == ')') || (style == "[" && c == ']')) continue;
      number.push_back(c);
    }
    const int32_t existing = StrToIntDef(number, 0);
    if (existing > 0) {
      first = int64_t{existing} + 1;
      // Only the file-name part is cut: the same text found in the folder part (the number
      // read with its closing brackets left out can stand there) would move the name out of
      // its folder.
      const size_t folderLength = ExtractFilePath(fileName).size();
      const size_t cut = FindLastText(stem.substr(folderLength), style + number);
      if (cut != std::string::npos) stem.erase(folderLength + cut);
      if (bracketed) stem = TrimCharSetRight(stem, MakeCharSet(" "));
    }
  }

  for (int64_t n = first; n <= kLastUniqueNumber; ++n) {
    std::string candidate;
    if (digitCount == 0 && n == 1) {
      candidate = fileName;
    } else if (style == "(") {
      candidate = stem + " (" + NumberText(n, digitCount) + ")" + extension;
    } else if (style == "[") {
      candidate = stem + " [" + NumberText(n, digitCount) + "]" + extension;
    } else {
      candidate = stem + style + NumberText(n, digitCount) + extension;
    }
    if (!taken(candidate)) return candidate;
  }
  return {};
}

} // namespace kestrawl
