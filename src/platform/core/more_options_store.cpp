/*
 * Loads and saves the MoreOptions settings as named registry values. Each read falls back to the
 * option's default when the stored value cannot be had or is out of range. Sizes are stored as
 * byte-size text, flags and counts go through the shared settings helpers, and the CA file is
 * stored as plain text. Reading and writing use the same names in the same order.
 */
#include "platform/core/more_options_store.hpp"

#include "engine/host_limits.hpp"
#include "engine/open_end.hpp"
#include "engine/run_settings_limits.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/settings_values.hpp"

#include "support/byte_size.hpp"
#include <algorithm>

namespace kestrawl {
namespace {

int64_t ReadRegSize(const TRegistry &registry, const std::string &name, int64_t defaultValue) {
  // When ParseByteSize yields no value, the default given stands.
  return ParseByteSize(registry.ReadString(name)).value_or(defaultValue);
}

void WriteRegSize(TRegistry &registry, const std::string &name, int64_t value) {
  registry.WriteString(name, FormatByteSize(value));
}

} // namespace

MoreOptions ReadMoreOptions(const TRegistry &registry) {
  MoreOptions options;
  options.maxFileSize = ReadRegSize(registry, "MaxFileSize", options.maxFileSize);
  options.archive = ReadRegBool(registry, "Archive", options.archive);
  options.onlyNew = ReadRegBool(registry, "OnlyNew", options.onlyNew);
  options.checkChanges = ReadRegBool(registry, "CheckChanges", options.checkChanges);
  options.minFileSize = ReadRegSize(registry, "MinFileSize", options.minFileSize);
  options.openEnd = ReadRegBool(registry, "OpenEnd", options.openEnd);
  // An out-of-range count is dropped in favour of the default rather than clamped: a stored
  // UntilMissing below kMinUntilMissing leaves options.untilMissing as it was.
  const int32_t untilMissing = ReadRegInt(registry, "UntilMissing", options.untilMissing);
  if (untilMissing >= kMinUntilMissing && untilMissing <= kMaxUntilMissing) {
    options.untilMissing = untilMissing;
  }
  options.followRedirects = ReadRegBool(registry, "FollowRedirects", options.followRedirects);
  options.keepPartial = ReadRegBool(registry, "KeepPartial", options.keepPartial);
  const int32_t retryBroken = ReadRegInt(registry, "RetryBroken", options.retryBroken);
  // RetryBroken and MaxPerHost accept 0 up to their limits; a stored RetryBroken of -1 keeps the
  // default.
  if (retryBroken >= 0 && retryBroken <= kMostRetryCount) options.retryBroken = retryBroken;
  options.serverDates = ReadRegBool(registry, "ServerDates", options.serverDates);
  const int32_t perHost = ReadRegInt(registry, "MaxPerHost", options.maxPerHost);
  if (perHost >= 0 && perHost <= kMostPerHost) options.maxPerHost = perHost;
  // Sizes are not range-checked here; any value ParseByteSize accepts is taken.
  options.limitRate = ReadRegSize(registry, "LimitRate", options.limitRate);
  options.caFile = ReadRegText(registry, "CaFile", options.caFile);
  return options;
}

void WriteMoreOptions(TRegistry &registry, const MoreOptions &options) {
  // Writing checks no ranges; a count written out of range is ignored at the next read.
  WriteRegSize(registry, "MaxFileSize", options.maxFileSize);
  WriteRegBool(registry, "Archive", options.archive);
  WriteRegBool(registry, "OnlyNew", options.onlyNew);
  WriteRegBool(registry, "CheckChanges", options.checkChanges);
  WriteRegSize(registry, "MinFileSize", options.minFileSize);
  WriteRegBool(registry, "OpenEnd", options.openEnd);
  WriteRegInt(registry, "UntilMissing", options.untilMissing);
  WriteRegBool(registry, "FollowRedirects", options.followRedirects);
  WriteRegBool(registry, "KeepPartial", options.keepPartial);
  WriteRegInt(registry, "RetryBroken", options.retryBroken);
  WriteRegBool(registry, "ServerDates", options.serverDates);
  WriteRegInt(registry, "MaxPerHost", options.maxPerHost);
  WriteRegSize(registry, "LimitRate", options.limitRate);
  // The CA file is written as a plain string, with no helper around it.
  registry.WriteString("CaFile", options.caFile);
}

} // namespace kestrawl
