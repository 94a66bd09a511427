// Reading whole numbers from text, by the one rule the whole program shares.
#pragma once

#include <cstdint>
#include <string>

namespace kestrawl {

// The text as a signed 32-bit integer: leading spaces, an optional "+" or "-", then decimal
// digits, or hexadecimal digits after "$", "x" or "0x" (x in either case). Any other text,
// trailing characters included, or a value outside the signed 32-bit range, gives
// defaultValue.
int32_t StrToIntDef(const std::string &text, int32_t defaultValue);

} // namespace kestrawl
