// Sizes in bytes as people type them: a whole number, optionally followed by K, M or G (either
// letter case, 1024 to the next unit), as curl spells its size options ("500K", "2M", "1G").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrawl {

// The size the text names, or nothing when it is not a size: blanks around it are allowed,
// anything else (a sign, a fraction, another suffix, a value beyond 2^63 - 1) is not.
std::optional<int64_t> ParseByteSize(std::string_view text);

// The size in the shortest form ParseByteSize reads back: "2M" for 2 MiB, "1500" for 1500.
std::string FormatByteSize(int64_t bytes);

} // namespace kestrawl
