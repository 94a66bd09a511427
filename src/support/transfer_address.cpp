/*
 * Percent-encodes control bytes, space and DEL in an address, copying all other bytes unchanged.
 */
#include "support/transfer_address.hpp"

namespace kestrawl {

std::string EncodeBlanksInAddress(const std::string &address) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(address.size());
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      encoded += '%';
      // High nibble first: a tab, 0x09, becomes "%09".
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0xF];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

} // namespace kestrawl
