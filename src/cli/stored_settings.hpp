// The settings the Kestrawl window keeps in its store, read as the window's load reads them,
// for a command line that starts from them.
#pragma once

#include "engine/more_options.hpp"
#include "engine/request_headers.hpp"
#include "engine/sequence_text.hpp"
#include "engine/wait_range.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrawl::cli {

// The values a run uses. The three texts are empty when the store has none: the window then
// keeps what its edit holds, which the command line has no copy of. Every other value missing
// or unreadable takes the default of the window's load, and the digit counts and the abort
// count are kept within the bounds of their boxes, as the load sets them.
struct StoredRunSettings {
  std::string webSite;
  int32_t start1 = 0;
  int32_t finish1 = 0;
  int32_t digits1 = 0;
  int32_t start2 = 0;
  int32_t finish2 = 0;
  int32_t digits2 = 0;
  bool hasPriority2 = true;
  std::string destFolder;
  bool useIE = false;
  std::string filePrefix;
  AlphaType alphaType = atNumbers;
  bool conciseLog = false;
  bool autoAbort = false;
  int32_t abortCount = 0;
  int32_t connections = 1;
  bool skipExisting = false;
  WaitRange delay;
  bool retryBusy = false;
  bool rejectPages = false;
  bool autoAbortQuiet = false;
  RequestHeaderSettings requestHeaders;
  MoreOptions moreOptions;
};

// The values under the key of the program file named programName (its base name counts, as
// for the window itself); nothing when the program has no key. Throws ERegistryException
// ("Invalid data type for '<name>'") for a value stored as anything but text.
std::optional<StoredRunSettings> ReadStoredRunSettings(const std::string &programName);

// Where the store of that program lives, for messages.
std::string StoredSettingsFile(const std::string &programName);

} // namespace kestrawl::cli
