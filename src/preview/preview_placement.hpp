// Where the preview window was last: outer size and position, 0 or less meaning "not
// stored". The preview window writes them when it is hidden or closed and applies them when
// shown; the settings store loads and saves them.
#pragma once

#include <cstdint>

namespace kestrawl {

inline int32_t PreviewWidth = 0;
inline int32_t PreviewHeight = 0;
inline int32_t PreviewLeft = 0;
inline int32_t PreviewTop = 0;

} // namespace kestrawl
