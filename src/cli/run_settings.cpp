/*
 * Builds a command-line run's settings in layers: command-line defaults first, then the window's
 * stored settings when given, then each option the command line sets. After that the addresses and
 * the template are checked. ResolveRunSettings returns either the settings or a usage error that
 * names the option at fault. A list run skips the template checks, whether it comes from a list
 * file or from addresses without a sequence.
 */
#include "cli/run_settings.hpp"

#include "engine/url_template.hpp"

#include <algorithm>
#include <filesystem>

namespace kestrawl::cli {
namespace {

// Only an option given on the command line replaces the setting. An absent one leaves the stored
// or default value.
template <class T> void Take(T &setting, const std::optional<T> &given) {
  if (given) setting = *given;
}

// Empty stored strings for the site, folder and prefix keep the defaults. Every other stored field
// replaces the default outright.
void TakeStored(RunSettings &settings, const StoredRunSettings &stored) {
  if (!stored.webSite.empty()) settings.webSite = stored.webSite;
  settings.start1 = stored.start1;
  settings.finish1 = stored.finish1;
  settings.digits1 = stored.digits1;
  settings.start2 = stored.start2;
  settings.finish2 = stored.finish2;
  settings.digits2 = stored.digits2;
  settings.seq2HasPriority = stored.hasPriority2;
  if (!stored.destFolder.empty()) settings.destFolder = stored.destFolder;
  settings.useIE = stored.useIE;
  if (!stored.filePrefix.empty()) settings.filePrefix = stored.filePrefix;
  settings.alphabet = stored.alphaType;
  settings.conciseLog = stored.conciseLog;
  settings.autoAbort = stored.autoAbort;
  settings.abortCount = stored.abortCount;
  settings.connections = stored.connections;
  settings.skipExisting = stored.skipExisting;
  settings.delay = stored.delay;
  settings.retryBusy = stored.retryBusy;
  settings.rejectPages = stored.rejectPages;
  settings.autoAbortQuiet = stored.autoAbortQuiet;
  settings.requestHeaders = stored.requestHeaders;
  settings.moreOptions = stored.moreOptions;
}

// A file named on the command line, relative to the current folder.
std::string CommandLinePath(const std::string &file, const std::string &currentFolder) {
  std::filesystem::path path(file);
  // Example: "sums.txt" with current folder "/data/run" gives "/data/run/sums.txt", and "../x"
  // gives "/data/x". Normalizing is lexical and never looks at the disk.
  if (path.is_relative()) path = std::filesystem::path(currentFolder) / path;
  return path.lexically_normal().string();
}

void TakeCommandLine(RunSettings &settings, const CommandLine &line,
                     const std::string &currentFolder) {
  // A list file switches list mode on, but its absence never switches it off.
  if (line.listFile) settings.listMode = true;
  Take(settings.webSite, line.webSite);
  Take(settings.start1, line.start1);
  Take(settings.finish1, line.finish1);
  Take(settings.digits1, line.digits1);
  Take(settings.start2, line.start2);
  Take(settings.finish2, line.finish2);
  Take(settings.digits2, line.digits2);
  Take(settings.seq2HasPriority, line.seq2HasPriority);
  Take(settings.alphabet, line.alphabet);
  if (line.destFolder) settings.destFolder = CommandLineFolder(*line.destFolder, currentFolder);
  Take(settings.filePrefix, line.filePrefix);
  // Test mode comes from the command line alone, because TakeStored sets none.
  settings.testMode = line.testMode;
  Take(settings.connections, line.connections);
  // An explicit connection count wins. Parallel alone uses its given maximum, or kMostConnections.
  if (line.parallel && !line.connections) {
    settings.connections = line.parallelMax.value_or(kMostConnections);
  }
  Take(settings.skipExisting, line.skipExisting);
  Take(settings.delay, line.delay);
  Take(settings.retryBusy, line.retryBusy);
  Take(settings.retries, line.retries);
  Take(settings.rejectPages, line.rejectPages);
  // A stop-after count turns automatic abort on with that count, in its quiet form, whatever the
  // stored settings held.
  if (line.stopAfter) {
    settings.autoAbort = true;
    settings.abortCount = *line.stopAfter;
    settings.autoAbortQuiet = true;
  }
  Take(settings.useIE, line.useIE);
  Take(settings.conciseLog, line.conciseLog);
  Take(settings.quiet, line.quiet);
  Take(settings.moreOptions.followRedirects, line.location);
  RequestHeaderSettings &headers = settings.requestHeaders;
  Take(headers.userAgent, line.userAgent);
  Take(headers.referer, line.referer);
  // Given headers replace the stored extra headers entirely, each followed by a line feed.
  if (line.headers) {
    headers.extraHeaders.clear();
    for (const std::string &header : *line.headers) headers.extraHeaders += header + "\n";
  }
  Take(headers.cookiesFile, line.cookiesFile);
  MoreOptions &more = settings.moreOptions;
  if (line.archiveFile) more.archiveFile = CommandLinePath(*line.archiveFile, currentFolder);
  Take(more.archive, line.archive);
  Take(more.onlyNew, line.onlyNew);
  Take(more.checkChanges, line.checkChanges);
  Take(more.minFileSize, line.minFileSize);
  if (line.placeholderFile) {
    more.placeholderFile = CommandLinePath(*line.placeholderFile, currentFolder);
  }
  Take(more.retryFailed, line.retryFailed);
  if (line.untilMissing) {
    more.openEnd = true;
    more.untilMissing = *line.untilMissing;
  }
  // As curl does: credentials written in an address go to its host.
  headers.addressCredentials = true;
  Take(headers.user, line.user);
  Take(settings.moreOptions.maxFileSize, line.maxFileSize);
  Take(more.keepPartial, line.keepPartial);
  Take(more.serverDates, line.remoteTime);
  if (line.checksumsFile) {
    settings.checksumsFile = CommandLinePath(*line.checksumsFile, currentFolder);
  }
  Take(settings.moreOptions.maxPerHost, line.maxPerHost);
  Take(settings.moreOptions.limitRate, line.limitRate);
  if (line.caFile) more.caFile = CommandLinePath(*line.caFile, currentFolder);
  if (line.http2PriorKnowledge) more.http2PriorKnowledge = true;
}

std::optional<UsageError> CheckRange(int32_t start, int32_t finish, const char *fromOption,
                                     const char *toOption) {
  // An equal start and finish pass, as a series of one value.
  if (finish >= start) return std::nullopt;
  return UsageError{toOption, std::to_string(finish) + " is below " + fromOption + " " +
                                  std::to_string(start)};
}

} // namespace

std::string CommandLineFolder(const std::string &folder, const std::string &currentFolder) {
  std::filesystem::path path(folder);
  if (path.is_relative()) path = std::filesystem::path(currentFolder) / path;
  std::string text = path.lexically_normal().string();
  // The result always ends in a slash. Example: "out" in "/data" gives "/data/out/", and "." gives
  // "/data/" with nothing added.
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::variant<RunSettings, UsageError>
ResolveRunSettings(const CommandLine &line, const std::optional<StoredRunSettings> &stored,
                   const std::string &currentFolder) {
  RunSettings settings;
  settings.destFolder = CommandLineFolder(".", currentFolder);
  // A series on the command line counts from 1, as curl's [1-120] does.
  settings.start1 = settings.start2 = kCommandLineStart;
  if (stored) TakeStored(settings, *stored);
  // The program names itself, unless the window's settings hold a User-Agent of the user's.
  if (!stored || stored->requestHeaders.userAgent == kDesignUserAgent) {
    settings.requestHeaders.userAgent = CommandLineUserAgent();
  }
  TakeCommandLine(settings, line, currentFolder);
  // zeroDigits1 counts only when digits1 itself was not given, so the explicit digit count wins.
  if (!line.digits1 && line.zeroDigits1) settings.digits1 = *line.zeroDigits1;
  if (!line.digits2 && line.zeroDigits2) settings.digits2 = *line.zeroDigits2;

  // A list file needs no template, so none of the checks below apply.
  if (settings.listMode) return settings;
  // Addresses without a sequence are fetched as a list of those addresses.
  const bool anySeries =
      std::any_of(line.addresses.begin(), line.addresses.end(), [](const std::string &address) {
        const TemplateSequences inUse = SequencesInTemplate(address);
        return inUse.seq1 || inUse.seq2;
      });
  // Example: two addresses where either holds a sequence are refused, quoting the second and the
  // first. Several addresses without any sequence become a list run of exactly those addresses.
  if (anySeries && line.addresses.size() > 1) {
    return UsageError{"", "one TEMPLATE only, or addresses without %s; '" + line.addresses[1] +
                              "' follows '" + line.addresses[0] + "'"};
  }
  if (!line.addresses.empty() && !anySeries) {
    settings.listMode = true;
    settings.addresses = line.addresses;
    return settings;
  }
  if (settings.webSite.empty()) {
    // The message depends on fromSettings, so the user is pointed at the source the template was
    // expected from.
    return UsageError{"", line.fromSettings ? "no TEMPLATE given, and none in the settings"
                                            : "no TEMPLATE given (or --list FILE)"};
  }
  // The sequences in use, as the window's check boxes follow the template: a bar refuses a
  // sequence whose finish is below its start, which is better said in the options' words.
  if (const std::optional<TemplateFault> fault = FindTemplateFault(settings.webSite)) {
    return UsageError{"TEMPLATE", "'" + fault->text + "' at position " +
                                      std::to_string(fault->position) + " " + fault->problem +
                                      "; a literal % is written %%"};
  }
  const TemplateSequences inUse = SequencesInTemplate(settings.webSite);
  // Without the window's settings a series has no last value of its own: a forgotten --to
  // would otherwise walk on to the window's 1000.
  if ((inUse.seq1 || inUse.seq2) && !stored && !line.finish1) {
    return UsageError{"--to", "a series needs its last value (--from defaults to " +
                                  std::to_string(kCommandLineStart) + ")"};
  }
  if (inUse.seq2 && !stored && !line.finish2) {
    return UsageError{"--to2", "the second sequence needs its own last value (--from2 defaults "
                               "to " +
                                   std::to_string(kCommandLineStart) + ")"};
  }
  // Example: --from 5 --to 3 gives a usage error on --to saying "3 is below --from 5". The second
  // sequence is checked only when the template uses it.
  if (inUse.seq1 || inUse.seq2) {
    if (auto error = CheckRange(settings.start1, settings.finish1, "--from", "--to")) return *error;
  }
  if (inUse.seq2) {
    if (auto error = CheckRange(settings.start2, settings.finish2, "--from2", "--to2")) {
      return *error;
    }
  }
  return settings;
}

} // namespace kestrawl::cli
