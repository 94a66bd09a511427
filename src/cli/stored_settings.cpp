/*
 * Reads the settings a program keeps under its key, opened for reading only, into
 * StoredRunSettings. Each value falls back to the window load's default when it is missing. The
 * digit counts, abort count and connections are clamped to their bounds, and an alphabet index out
 * of range is marked -1. StoredSettingsFile names the file behind the same key, so messages point
 * at what was read.
 */
#include "cli/stored_settings.hpp"

#include "engine/run_settings_limits.hpp"
#include "platform/core/more_options_store.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/settings_values.hpp"

#include <algorithm>

namespace kestrawl::cli {

// In the order of the window's load, so that a value that cannot be read is the one the
// window would name too.
std::optional<StoredRunSettings> ReadStoredRunSettings(const std::string &programName) {
  TRegistry registry(TRegAccess::KEY_READ);
  // A key that does not open gives no settings at all, not a set of defaults.
  if (!registry.OpenKey(SettingsKeyFor(programName), false)) return std::nullopt;

  StoredRunSettings stored;
  // Both digit counts default to 4. A stored count outside the box's bounds is clamped to the
  // nearer one, so 0 becomes kMinDigitCount.
  const auto digits = [&registry](const char *name) {
    return std::clamp(ReadRegInt(registry, name, 4), kMinDigitCount, kMaxDigitCount);
  };
  stored.webSite = ReadRegString(registry, "WebSite", "");
  stored.start1 = ReadRegInt(registry, "Start1", 0);
  stored.finish1 = ReadRegInt(registry, "Finish1", 1000);
  stored.digits1 = digits("Digits1");
  stored.start2 = ReadRegInt(registry, "Start2", 0);
  stored.finish2 = ReadRegInt(registry, "Finish2", 1000);
  stored.digits2 = digits("Digits2");
  stored.hasPriority2 = ReadRegBool(registry, "HasPriority2", true);
  stored.destFolder = ReadRegString(registry, "DestFolder", "");
  stored.useIE = ReadRegBool(registry, "UseIE", false);
  stored.filePrefix = ReadRegString(registry, "FilePrefix", "");
  // An index outside the list leaves the window's list with no selection.
  stored.alphaType = ReadRegInt(registry, "AlphaType", 0);
  // Anything below atNumbers or above atAlphaNum becomes -1.
  if (stored.alphaType < atNumbers || stored.alphaType > atAlphaNum) stored.alphaType = -1;
  stored.conciseLog = ReadRegBool(registry, "ConciseLog", false);
  stored.autoAbort = ReadRegBool(registry, "AutoAbort", true);
  stored.abortCount =
      std::clamp(ReadRegInt(registry, "AbortCount", 30), kMinAbortCount, kMaxAbortCount);
  // Zero or a negative number becomes one connection, and a large one becomes kMostConnections.
  stored.connections = std::clamp(ReadRegInt(registry, "Connections", 1), 1, kMostConnections);
  stored.skipExisting = ReadRegBool(registry, "SkipExisting", false);
  // The delay is stored as text, default "0", and read with kMostDelayMs as its ceiling.
  stored.delay = ReadWaitText(ReadRegString(registry, "DelayMs", "0"), kMostDelayMs);
  stored.retryBusy = ReadRegBool(registry, "RetryBusy", false);
  stored.rejectPages = ReadRegBool(registry, "RejectPages", false);
  stored.autoAbortQuiet = ReadRegBool(registry, "AutoAbortQuiet", false);
  // Stored empty, a User-Agent or Referer stays empty: none is sent.
  stored.requestHeaders.userAgent = ReadRegText(registry, "UserAgent", kDesignUserAgent);
  stored.requestHeaders.referer = ReadRegText(registry, "Referer", "");
  stored.requestHeaders.extraHeaders = ReadRegText(registry, "ExtraHeaders", "");
  stored.requestHeaders.cookiesFile = ReadRegText(registry, "CookiesFile", "");
  // Read from the same open key as the values above.
  stored.moreOptions = ReadMoreOptions(registry);
  return stored;
}

std::string StoredSettingsFile(const std::string &programName) {
  return TRegistry::KeyFileName(SettingsKeyFor(programName));
}

} // namespace kestrawl::cli
