// The text forms in which the settings store keeps its booleans.
#pragma once

#include <string>

namespace kestrawl {

// "True" or "False", so capitalised.
std::string BoolToText(bool value);

// true for "True", "Yes" or "-1", false for "False", "No" or "0", each with ASCII letter case
// ignored; any other text, the empty one and "1" included, gives defaultValue.
bool TextToBool(const std::string &text, bool defaultValue);

} // namespace kestrawl
