// The command line of kestrawl-cli: its options, each with the meaning of a setting of the
// main window, read into a CommandLine that holds only what was given; the help and version
// texts. One table describes every option, so an option is added by one row and one field.
#pragma once

#include "engine/sequence_text.hpp"
#include "engine/wait_range.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrawl::cli {

inline constexpr const char *kProgramName = "kestrawl-cli";

// What the command line says; a value is there only when its option was given.
struct CommandLine {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;

  // The address template (the first argument), or the URL list's file ("-": standard input).
  std::optional<std::string> webSite;
  // Every argument: one template, or addresses without "%s" to fetch as a list.
  std::vector<std::string> addresses;
  std::optional<std::string> listFile;

  std::optional<int32_t> start1, finish1, digits1;
  std::optional<int32_t> start2, finish2, digits2;
  // The digits a first or last value written with leading zeros asks for ("001": 3).
  std::optional<int32_t> zeroDigits1, zeroDigits2;
  // --inner 2 is "This sequence has priority" ticked: sequence 2 changes fastest.
  std::optional<bool> seq2HasPriority;
  std::optional<AlphaType> alphabet;

  std::optional<std::string> destFolder;
  std::optional<std::string> filePrefix;

  bool testMode = false;
  std::optional<int32_t> connections;
  // -Z: several files at once, up to parallelMax unless --connections gives the number.
  std::optional<bool> parallel;
  std::optional<int32_t> parallelMax;
  std::optional<bool> skipExisting;
  std::optional<WaitRange> delay;
  std::optional<bool> retryBusy;
  std::optional<int32_t> retries;
  // -L: the client follows redirections.
  std::optional<bool> location;
  std::optional<bool> rejectPages;
  // --stop-after N: "Abort after" N ticked, and "Stop without asking".
  std::optional<int32_t> stopAfter;
  std::optional<bool> useIE;
  std::optional<bool> conciseLog;
  std::optional<bool> quiet;
  bool fromSettings = false;
  // --no-config: the command line's settings file is left unread (see config_file.hpp).
  bool noConfig = false;

  // The request headers: each one given replaces what the settings hold. --header may come
  // several times; together they are the extra headers.
  std::optional<std::string> userAgent;
  std::optional<std::string> referer;
  std::optional<std::vector<std::string>> headers;
  std::optional<std::string> cookiesFile;

  // The series archive: another database, none at all, and the options that use it.
  std::optional<std::string> archiveFile;
  std::optional<bool> archive;
  std::optional<bool> onlyNew;
  std::optional<bool> checkChanges;
  // --until-missing N: the open end, N missing items in a row.
  std::optional<int32_t> untilMissing;
  std::optional<int64_t> minFileSize;
  std::optional<std::string> placeholderFile;
  std::optional<bool> retryFailed;
  // --report prints the series' record from the archive instead of a run.
  enum class Report { None, Text, Json };
  Report report = Report::None;
  // -u USER[:PASSWORD]: Basic authentication to the host of every address.
  std::optional<std::string> user;
  // --max-filesize SIZE: the largest file a run keeps, in bytes; 0 sets no limit.
  std::optional<int64_t> maxFileSize;

  // Resuming: --no-partial keeps no partial file; -R gives saved files the server's dates;
  // --checksums writes the saved files' digests; --verify checks a list instead of a run.
  std::optional<bool> keepPartial;
  std::optional<bool> remoteTime;
  std::optional<std::string> checksumsFile;
  std::optional<std::string> verifyFile;
  // --max-per-host M: at most M transfers at once to one host.
  std::optional<int32_t> maxPerHost;
  // --limit-rate RATE: the bandwidth cap of the whole run, in bytes a second.
  std::optional<int64_t> limitRate;
  // --cacert FILE: the certificate authorities servers' certificates are checked against.
  std::optional<std::string> caFile;
  // --http2-prior-knowledge: HTTP/2 on plain http addresses, without asking the server.
  bool http2PriorKnowledge = false;
};

// A command line that cannot be used: the option (or argument) at fault, and what is wrong.
struct UsageError {
  std::string option; // empty when no one option is at fault
  std::string problem;
};

struct ParsedCommandLine {
  CommandLine line;
  std::optional<UsageError> error;
};

// Reads the arguments (without the program name) from left to right, stopping at the first
// that cannot be used. "--name value" and "--name=value" both work; a short option takes its
// value as the next argument or joined to it ("-H 'X: 1'", "-H'X: 1'"), and short options
// without a value may be written together ("-qL"); "--" ends the options; "-" is an
// argument. An option given twice takes its last value.
ParsedCommandLine ParseCommandLine(const std::vector<std::string> &arguments);

// The two lines for standard error: "kestrawl-cli: <option>: <problem>" and the hint
// "Try 'kestrawl-cli --help'.", each ending in a line break.
std::string UsageErrorText(const UsageError &error);

// One option as the help shows it.
struct OptionHelp {
  std::string name;      // "--from"
  std::string shortName; // "-H"; empty when it has none
  std::vector<std::string> aliases;
  std::string valueName; // "N"; empty for an option without a value; "[=json]" for a value
                         // that may only follow "=", and may be left out
  std::string help;
};
std::vector<OptionHelp> OptionTable();

std::string HelpText();
std::string VersionText();
// "kestrawl-cli/VERSION": the User-Agent the command line names itself by, as curl and wget
// do, unless -A or the window's settings give another.
std::string CommandLineUserAgent();

// The names --alphabet takes, in the order of the alphabets (AlphaType 0 to 4).
std::vector<std::string> AlphabetNames();

} // namespace kestrawl::cli
