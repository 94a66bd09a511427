// The text that reaches the log, the labels and the terminal from outside (status lines,
// header values, addresses, file names) against its properties: nothing a terminal takes as
// a command survives (C0, DEL, C1 controls, stray bytes), the result is well-formed UTF-8 and
// stays the same when shown again, text with nothing to escape is kept as it is, and every
// escape reads back as the bytes it stands for. Addresses keep no password when shown and no
// user information when named.

#include "fuzz_support.hpp"
#include "support/address_parts.hpp"
#include "support/shown_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using kestrawl::fuzz::Shown;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the shown text back into the bytes it came from: an escape is "\x" and two lower-case
// hex digits for a byte, "\u00" and two for a C1 control; any other byte stands for itself.
// A backslash followed by anything else is a backslash of the text.
std::string Unescaped(std::string_view shown) {
  std::string bytes;
  for (size_t i = 0; i < shown.size();) {
    if (shown.substr(i).starts_with("\\x") && i + 3 < shown.size() && HexValue(shown[i + 2]) >= 0 &&
        HexValue(shown[i + 3]) >= 0) {
      bytes += static_cast<char>(HexValue(shown[i + 2]) * 16 + HexValue(shown[i + 3]));
      i += 4;
    } else if (shown.substr(i).starts_with("\\u00") && i + 5 < shown.size() &&
               HexValue(shown[i + 4]) >= 0 && HexValue(shown[i + 5]) >= 0) {
      bytes += '\xc2';
      bytes += static_cast<char>(HexValue(shown[i + 4]) * 16 + HexValue(shown[i + 5]));
      i += 6;
    } else {
      bytes += shown[i++];
    }
  }
  return bytes;
}

// True when the text is well-formed UTF-8 with no control character at all.
bool SafeForATerminal(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (byte < 0x80) {
      ++i;
      continue;
    }
    size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || byte > 0xF4 || i + length > text.size()) return false;
    uint32_t code = byte & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    if (code >= 0x80 && code <= 0x9F) return false;
    i += length;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::string shown = kestrawl::ShownText(text);
  FUZZ_CHECK(SafeForATerminal(shown), Shown(text) + " -> " + Shown(shown));
  FUZZ_CHECK(kestrawl::ShownText(shown) == shown, Shown(text) + " -> " + Shown(shown));
  if (SafeForATerminal(text)) FUZZ_CHECK(shown == text, Shown(text) + " -> " + Shown(shown));
  // Only a text that held no backslash reads back for certain: its own backslashes could
  // look like escapes.
  if (text.find('\\') == std::string_view::npos) {
    FUZZ_CHECK(Unescaped(shown) == text, Shown(text) + " -> " + Shown(shown));
  }

  const std::string masked = kestrawl::WithMaskedPassword(text);
  const std::string bare = kestrawl::WithoutUserInfo(text);
  FUZZ_CHECK(masked.size() <= text.size() + 3, Shown(text) + " -> " + Shown(masked));
  FUZZ_CHECK(bare.size() <= text.size(), Shown(text) + " -> " + Shown(bare));
  // Neither leaves an "@" in the authority, nor changes what follows it.
  FUZZ_CHECK(kestrawl::WithoutUserInfo(bare) == bare, Shown(text) + " -> " + Shown(bare));
  FUZZ_CHECK(kestrawl::WithMaskedPassword(masked) == masked, Shown(text) + " -> " + Shown(masked));
  FUZZ_CHECK(kestrawl::WithoutUserInfo(masked) == bare, Shown(text) + " -> " + Shown(masked));
  const std::string shownAddress = kestrawl::ShownAddress(text);
  FUZZ_CHECK(SafeForATerminal(shownAddress), Shown(text) + " -> " + Shown(shownAddress));
  return 0;
}
