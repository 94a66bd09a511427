// The "More Options..." values in the settings store, read and written by one routine for the
// window's load and save and for kestrawl-cli, which starts from the window's settings.
#pragma once

#include "engine/more_options.hpp"

namespace kestrawl {

class TRegistry;

// Each value missing, unreadable or out of its bounds takes its design value, so a damaged
// store never stops a run; a value stored as anything but text raises the store's "Invalid
// data type for '<name>'", as every other value does.
MoreOptions ReadMoreOptions(const TRegistry &registry);

void WriteMoreOptions(TRegistry &registry, const MoreOptions &options);

} // namespace kestrawl
