// The settings of one command-line run: the window's design values, then the values of its
// store when asked for, then the options of the command line, which win.
#pragma once

#include "cli/cli_options.hpp"
#include "cli/stored_settings.hpp"
#include "engine/more_options.hpp"
#include "engine/request_headers.hpp"
#include "engine/run_settings_limits.hpp"
#include "engine/sequence_text.hpp"
#include "engine/wait_range.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrawl::cli {

// Where a sequence starts when neither the command line nor the window's settings say.
inline constexpr int32_t kCommandLineStart = 1;

struct RunSettings {
  bool listMode = false;
  // The addresses given as arguments without a sequence, fetched as a list.
  std::vector<std::string> addresses;
  std::string webSite;
  int32_t start1 = kDesignStart;
  int32_t finish1 = kDesignFinish;
  int32_t digits1 = kDesignDigitCount;
  int32_t start2 = kDesignStart;
  int32_t finish2 = kDesignFinish;
  int32_t digits2 = kDesignDigitCount;
  bool seq2HasPriority = true;
  AlphaType alphabet = atNumbers;
  std::string destFolder;
  std::string filePrefix = kDesignFilePrefix;
  bool testMode = false;
  int32_t connections = 1;
  bool skipExisting = false;
  WaitRange delay;
  bool retryBusy = false;
  // --retry N: transient failures are asked again up to N times, with a growing wait.
  int32_t retries = 0;
  bool rejectPages = false;
  bool autoAbort = false;
  int32_t abortCount = kDesignAbortCount;
  bool autoAbortQuiet = false;
  bool useIE = false;
  bool conciseLog = false;
  // Only the errors: failed items and the end of the run, on standard error.
  bool quiet = false;
  RequestHeaderSettings requestHeaders;
  MoreOptions moreOptions;
  // --checksums: where the digests of the saved files go; empty: nowhere.
  std::string checksumsFile;
};

// The folder given on the command line as the run takes it: relative to currentFolder, with
// a "/" at its end. Absolute, so that a short relative name is made like any other.
std::string CommandLineFolder(const std::string &folder, const std::string &currentFolder);

// The run's settings, or why they cannot make a run: no template and no list, a template that
// no item can expand (FindTemplateFault, named by its position), a template among other
// addresses, a sequence in use without its last value (unless the store gives it), or a sequence
// in use whose last value is below its first (named by its options).
std::variant<RunSettings, UsageError>
ResolveRunSettings(const CommandLine &line, const std::optional<StoredRunSettings> &stored,
                   const std::string &currentFolder);

} // namespace kestrawl::cli
