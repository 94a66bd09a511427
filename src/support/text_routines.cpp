#include "support/text_routines.hpp"

#include <algorithm>
#include <cstddef>
#include <cwctype>
#include <vector>

namespace kestrawl {
namespace {

char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One character of a UTF-8 text, upper-cased through the C locale. A byte that does not
// begin a well-formed sequence stands for itself, as a value no character can take, so it
// only ever matches the same byte.
struct FoldedChar {
  uint32_t value;
  size_t length;
};

FoldedChar DecodeFolded(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const FoldedChar raw{0x110000u + lead, 1};
  size_t length = 0;
  uint32_t value = 0;
  uint32_t smallest = 0;
  if (lead < 0x80) {
    return {static_cast<uint32_t>(std::towupper(static_cast<wint_t>(lead))), 1};
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, smallest = 0x10000;
  } else {
    return raw;
  }
  if (at + length > text.size()) return raw;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return raw;
    value = (value << 6) | (byte(at + i) & 0x3Fu);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return raw;
  return {static_cast<uint32_t>(std::towupper(static_cast<wint_t>(value))), length};
}

std::string ReplaceExact(const std::string &text, const std::string &oldPart,
                         const std::string &newPart) {
  std::string result;
  size_t copied = 0;
  for (size_t at = text.find(oldPart); at != std::string::npos; at = text.find(oldPart, copied)) {
    result.append(text, copied, at - copied).append(newPart);
    copied = at + oldPart.size();
  }
  return result.append(text, copied);
}

std::string ReplaceFolded(const std::string &text, const std::string &oldPart,
                          const std::string &newPart) {
  std::vector<uint32_t> wanted;
  for (size_t at = 0; at < oldPart.size();) {
    const FoldedChar c = DecodeFolded(oldPart, at);
    wanted.push_back(c.value);
    at += c.length;
  }
  std::vector<uint32_t> chars;
  std::vector<size_t> offsets;
  for (size_t at = 0; at < text.size();) {
    const FoldedChar c = DecodeFolded(text, at);
    chars.push_back(c.value);
    offsets.push_back(at);
    at += c.length;
  }
  offsets.push_back(text.size());

  std::string result;
  size_t copied = 0;
  size_t k = 0;
  while (k + wanted.size() <= chars.size()) {
    if (std::equal(wanted.begin(), wanted.end(), chars.begin() + static_cast<std::ptrdiff_t>(k))) {
      result.append(text, copied, offsets[k] - copied).append(newPart);
      k += wanted.size();
      copied = offsets[k];
    } else {
      ++k;
    }
  }
  return result.append(text, copied);
}

} // namespace

CharSet MakeCharSet(std::string_view members) {
  CharSet set;
  for (const char c : members) set.set(static_cast<unsigned char>(c));
  return set;
}

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

std::string DropLeft(const std::string &text, int32_t count) {
  if (count <= 0) return text;
  if (static_cast<size_t>(count) >= text.size()) return {};
  return text.substr(static_cast<size_t>(count));
}

std::string KeepLeft(const std::string &text, int32_t count) {
  if (count == 0) return {};
  if (count < 0 || static_cast<size_t>(count) >= text.size()) return text;
  return text.substr(0, static_cast<size_t>(count));
}

std::string ReplaceText(const std::string &text, const std::string &oldPart,
                        const std::string &newPart, bool caseSensitive) {
  if (oldPart.empty()) return text;
  return caseSensitive ? ReplaceExact(text, oldPart, newPart)
                       : ReplaceFolded(text, oldPart, newPart);
}

size_t FindText(std::string_view text, std::string_view part, size_t from) {
  if (part.empty() || part.size() > text.size()) return std::string_view::npos;
  for (size_t at = from; at + part.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < part.size() && FoldAscii(text[at + i]) == FoldAscii(part[i])) ++i;
    if (i == part.size()) return at;
  }
  return std::string_view::npos;
}

std::string TextBefore(const std::string &text, const std::string &part, bool emptyIfMissing) {
  const size_t at = FindText(text, part);
  if (at == std::string::npos) return emptyIfMissing ? std::string() : text;
  return text.substr(0, at);
}

std::string TextAfter(const std::string &text, const std::string &part, bool emptyIfMissing) {
  const size_t at = FindText(text, part);
  if (at == std::string::npos) return emptyIfMissing ? std::string() : text;
  return text.substr(at + part.size());
}

std::string DefaultIfEmpty(const std::string &text, const std::string &defaultText) {
  return text.empty() ? defaultText : text;
}

bool ContainsText(const std::string &part, const std::string &text) {
  return FindText(text, part) != std::string::npos;
}

int32_t CountText(const std::string &part, const std::string &text) {
  int32_t count = 0;
  for (size_t at = FindText(text, part); at != std::string::npos;
       at = FindText(text, part, at + 1)) {
    ++count;
  }
  return count;
}

std::string TrimCharSet(const std::string &text, const CharSet &set, bool fromLeft,
                        bool fromRight) {
  const auto inSet = [&](char c) { return set.test(static_cast<unsigned char>(c)); };
  size_t first = 0;
  size_t last = text.size();
  if (fromLeft) {
    while (first < last && inSet(text[first])) ++first;
  }
  if (fromRight) {
    while (last > first && inSet(text[last - 1])) --last;
  }
  return text.substr(first, last - first);
}

std::string TrimCharSetRight(const std::string &text, const CharSet &set) {
  return TrimCharSet(text, set, false, true);
}

std::string TrimCharSetBoth(const std::string &text, const CharSet &set) {
  return TrimCharSet(text, set, true, true);
}

std::string TrimText(const std::string &text) {
  static const CharSet blanks = [] {
    CharSet set;
    for (size_t c = 0; c <= 32; ++c) set.set(c);
    return set;
  }();
  return TrimCharSetBoth(text, blanks);
}

} // namespace kestrawl
