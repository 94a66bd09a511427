// The two kinds of run: their start checks, the running state, the walk of the run plan
// with the progress labels, bars and window title, and the end of the run however it comes.
#pragma once

#include "engine/run_window.hpp"
#include "engine/transfer_service.hpp"

#include <cstdint>
#include <string>

namespace kestrawl {

// One run over the sequences of the address template, or over the lines of the URL list, with
// its transfers on the service; they return when the run has ended. A failed start check throws
// with its message
// ("The destination folder could not be created", "You need to specify a %s in the web site
// URL where you want the number to appear", "You have not specified any URLs"), as does a
// sequence in use whose finish is below its start (the bar refuses it); the window is back
// in its idle state whenever they return or throw.
void RunNumericDownload(RunWindow &window, TransferService &service, bool testMode);
void RunURLListDownload(RunWindow &window, TransferService &service, bool testMode);

// The error suffix of the window title: "- Errors: " + the count when more than two
// identical errors came in a row, else empty.
std::string ErrorSuffix(int32_t consecutiveErrors);

} // namespace kestrawl
