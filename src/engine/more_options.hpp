// The options of the "More Options..." dialog: those a run uses less often than the ones of
// the main window's Options group, shared by the window and kestrawl-cli, kept in the same
// settings store. Each design value keeps a run exactly as it is without the option.
#pragma once

#include <cstdint>

namespace kestrawl {

struct MoreOptions {
  // Limits: the largest file a run keeps, in bytes; 0 sets no limit.
  int64_t maxFileSize = 0;
};

} // namespace kestrawl
