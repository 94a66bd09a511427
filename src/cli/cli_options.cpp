/*
 * Holds the single table of command-line options, together with the code that reads arguments
 * against it, prints help from it and exports it. Each row pairs names, a value placeholder and
 * help text with an Apply function, which stores the value in a CommandLine field or returns a
 * problem text. Factories such as Whole, Bound, Text, AddLine, Flag and OneLine build those
 * functions. ParseCommandLine looks rows up by long name, alias or letter, collects the options of
 * one argument, then applies them in order and stops at the first problem. HelpText and
 * OptionTable walk the same rows, so the table's order is also the order of the help.
 */
#include "cli/cli_options.hpp"

#include "engine/host_limits.hpp"
#include "engine/open_end.hpp"
#include "engine/request_headers.hpp"
#include "engine/run_items.hpp"
#include "engine/run_settings_limits.hpp"
#include "engine/transfer_service.hpp"
#include "support/byte_size.hpp"
#include "support/integer_text.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#ifndef KESTRAWL_VERSION
#error "KESTRAWL_VERSION is set by the build"
#endif

namespace kestrawl::cli {
namespace {

// Applies an option's value to the command line; the problem when the value cannot be used.
using Apply = std::function<std::optional<std::string>(CommandLine &, const std::string &value)>;

// One row of the option table. HelpText starts a new heading whenever section differs from the
// previous row's, so rows of one section must stay together.
struct OptionRow {
  const char *section;
  const char *name;
  const char *valueName; // nullptr: the option takes no value
  std::string help;
  // Called once each time the option is given. It receives the empty string when the option takes
  // no value or when its optional value was left out.
  Apply apply;
  // The letter of its short form ("-H"), as curl or wget spell it; 0 when it has none.
  char letter = 0;
  // Other long names it answers to, as wget spells it.
  std::vector<std::string> aliases = {};
};

// Indexed by AlphaType from atNumbers to atAlphaNum in the --alphabet row, so the names must
// follow that enumeration's order, one for each value.
const char *const kAlphabetNames[] = {"numbers", "lower", "upper", "all", "alnum"};

// A whole number by the program's one rule (StrToIntDef): decimal, or hexadecimal after "$"
// or "0x"; nothing when the text does not read as one.
std::optional<int32_t> ReadWhole(const std::string &text) {
  // Reads the text twice with different defaults. A default can come back only when the text does
  // not read as a number, so the two results agree only for real numbers. Example: "12" gives 12
  // both times; "abc" gives 0 and then 1, hence nothing.
  const int32_t value = StrToIntDef(text, 0);
  if (value != StrToIntDef(text, 1)) return std::nullopt;
  return value;
}

// The returned Apply stores the number only when it lies in lowest..highest, both ends included. A
// rejected value leaves the field as it was.
Apply Whole(std::optional<int32_t> CommandLine::*field, int32_t lowest, int32_t highest) {
  return [field, lowest, highest](CommandLine &line,
                                  const std::string &value) -> std::optional<std::string> {
    const std::optional<int32_t> number = ReadWhole(value);
    if (!number) return "not a whole number: '" + value + "'";
    // Example: Whole(&CommandLine::connections, 1, kMostConnections) refuses 0 with the message
    // "not between 1 and ...".
    if (*number < lowest || *number > highest) {
      return "not between " + std::to_string(lowest) + " and " + std::to_string(highest) + ": '" +
             value + "'";
    }
    line.*field = *number;
    return std::nullopt;
  };
}

// A number of milliseconds as Whole reads it, or a range "LOW-HIGH" of them, within 0..most.
Apply WaitMs(std::optional<WaitRange> CommandLine::*field, int32_t most) {
  return [field, most](CommandLine &line, const std::string &value) -> std::optional<std::string> {
    // A range is tried first. Only when that fails is a plain number N read, and it becomes the
    // range N to N.
    std::optional<WaitRange> wait = ParseWaitSpan(value);
    if (!wait) {
      const std::optional<int32_t> number = ReadWhole(value);
      if (!number) return "not a whole number or a range such as 500-1500: '" + value + "'";
      wait = WaitRange::Exactly(*number);
    }
    // Only the low end is checked against 0 and the high end against most.
    if (wait->lowMs < 0 || wait->highMs > most) {
      return "not between 0 and " + std::to_string(most) + ": '" + value + "'";
    }
    line.*field = *wait;
    return std::nullopt;
  };
}

Apply AnyWhole(std::optional<int32_t> CommandLine::*field) {
  // The whole int32 range is allowed, so this checks only that the text reads as a number.
  return Whole(field, INT32_MIN, INT32_MAX);
}

// A first or last value: a whole number, which written with leading zeros ("001") also gives
// the least number of digits, as curl's [001-120] does.
Apply Bound(std::optional<int32_t> CommandLine::*field,
            std::optional<int32_t> CommandLine::*zeroDigits) {
  return [field, zeroDigits](CommandLine &line,
                             const std::string &value) -> std::optional<std::string> {
    // The number is stored first. If it fails, the problem is returned before any digit count is
    // touched.
    if (std::optional<std::string> problem = AnyWhole(field)(line, value)) return problem;
    // Leading zeros count only in plain decimal text longer than one character: "001" gives 3
    // digits, while "0", "1" and "0x10" give none.
    const bool zeros = value.size() > 1 && value[0] == '0' &&
                       value.find_first_not_of("0123456789") == std::string::npos;
    if (zeros) {
      // --from and --to of one sequence share zeroDigits, so "01" and "0001" together keep the
      // larger count, 4. A count above kMaxDigitCount is cut down to it.
      const int32_t digits = std::min<int32_t>(static_cast<int32_t>(value.size()), kMaxDigitCount);
      line.*zeroDigits = std::max(digits, (line.*zeroDigits).value_or(0));
    }
    return std::nullopt;
  };
}

Apply Text(std::optional<std::string> CommandLine::*field) {
  return [field](CommandLine &line, const std::string &value) -> std::optional<std::string> {
    line.*field = value;
    return std::nullopt;
  };
}

Apply AddLine(std::optional<std::vector<std::string>> CommandLine::*field) {
  return [field](CommandLine &line, const std::string &value) -> std::optional<std::string> {
    std::optional<std::vector<std::string>> &lines = line.*field;
    // The list is created at the first use and then grows with each use, in the order given, so
    // --header may be repeated.
    if (!lines) lines.emplace();
    lines->push_back(value);
    return std::nullopt;
  };
}

// A value that goes into a request header on one line: a line break would end the header
// and start another one, and a NUL would cut it.
Apply OneLine(Apply apply) {
  return [apply = std::move(apply)](CommandLine &line,
                                    const std::string &value) -> std::optional<std::string> {
    // Checked before the wrapped Apply runs, so a refused value never reaches the field.
    if (value.find_first_of("\r\n") != std::string::npos) return std::string("holds a line break");
    if (value.find('\0') != std::string::npos) return std::string("holds a NUL character");
    return apply(line, value);
  };
}

Apply Flag(std::optional<bool> CommandLine::*field) {
  // Sets the field to true; the value text is ignored, since these options take none.
  return [field](CommandLine &line, const std::string &) -> std::optional<std::string> {
    line.*field = true;
    return std::nullopt;
  };
}

const std::vector<OptionRow> &Rows() {
  // Built once, on the first call, and kept for the rest of the program. FindRow and FindLetter
  // therefore hand out pointers into this vector.
  static const std::vector<OptionRow> rows = [] {
    // Shared help text for --digits and --digits2, built from the digit-count constants.
    const std::string digits = std::to_string(kMinDigitCount) + " to " +
                               std::to_string(kMaxDigitCount) + " (" +
                               std::to_string(kDesignDigitCount) + ")";
    // Row order is help order. A section name that came back after another section would get a
    // second heading.
    std::vector<OptionRow> table = {
        {"Series", "--from", "N",
         "first value of sequence 1 (1); leading zeros (001) set the least number of digits",
         Bound(&CommandLine::start1, &CommandLine::zeroDigits1)},
        {"Series", "--to", "N", "last value of sequence 1; a series needs it",
         Bound(&CommandLine::finish1, &CommandLine::zeroDigits1)},
        {"Series", "--digits", "N",
         "least number of digits of sequence 1, " + digits + "; it wins over leading zeros",
         Whole(&CommandLine::digits1, kMinDigitCount, kMaxDigitCount)},
        {"Series", "--from2", "N",
         "first value of sequence 2 (1); sequence 2 is in use when TEMPLATE holds a second %s "
         "or {~2}",
         Bound(&CommandLine::start2, &CommandLine::zeroDigits2)},
        {"Series", "--to2", "N", "last value of sequence 2; needed when it is in use",
         Bound(&CommandLine::finish2, &CommandLine::zeroDigits2)},
        {"Series", "--digits2", "N", "least number of digits of sequence 2, " + digits,
         Whole(&CommandLine::digits2, kMinDigitCount, kMaxDigitCount)},
        {"Series", "--inner", "1|2", "the sequence that changes fastest (2)",
         [](CommandLine &line, const std::string &value) -> std::optional<std::string> {
           // An unreadable value compares unequal to both 1 and 2, so it gets the same message. A
           // value of 1 makes seq2HasPriority false and 2 makes it true.
           const std::optional<int32_t> number = ReadWhole(value);
           if (number != 1 && number != 2) return "not 1 or 2: '" + value + "'";
           line.seq2HasPriority = number == 2;
           return std::nullopt;
         }},
        {"Series", "--alphabet", "NAME",
         "how the values are written: numbers, lower, upper, all (A-Z then a-z) or alnum (0-9, "
         "A-Z, a-z) (numbers)",
         [](CommandLine &line, const std::string &value) -> std::optional<std::string> {
           // The value must match a name exactly, case included. The loop tries the names in
           // enumeration order.
           for (AlphaType type = atNumbers; type <= atAlphaNum; ++type) {
             if (value == kAlphabetNames[type]) {
               line.alphabet = type;
               return std::nullopt;
             }
           }
           return "not one of numbers, lower, upper, all, alnum: '" + value + "'";
         }},
        {"Series",
         "--list",
         "FILE",
         "download the addresses of FILE, one a line, in place of a series; - reads standard "
         "input",
         Text(&CommandLine::listFile),
         'i',
         {"--input-file"}},
        {"Destination",
         "--dir",
         "DIR",
         "save the files in DIR, made when it is missing (the current folder)",
         [](CommandLine &line, const std::string &value) -> std::optional<std::string> {
           // An empty folder is refused rather than stored.
           if (value.empty()) return "no folder given";
           line.destFolder = value;
           return std::nullopt;
         },
         'P',
         {"--directory-prefix"}},
        {"Destination", "--prefix", "TEXT",
         std::string("put TEXT before every file name (") + kDesignFilePrefix + ")",
         Text(&CommandLine::filePrefix)},
        {"Run", "--test", nullptr, "walk the series and write its log, fetching nothing",
         [](CommandLine &line, const std::string &) -> std::optional<std::string> {
           line.testMode = true;
           return std::nullopt;
         }},
        {"Run", "--connections", "N",
         "download up to N files at the same time, 1 to " + std::to_string(kMostConnections) +
             " (1)",
         Whole(&CommandLine::connections, 1, kMostConnections)},
        {"Run", "--parallel", nullptr,
         "download several files at the same time, up to --parallel-max; --connections "
         "gives the number itself",
         Flag(&CommandLine::parallel), 'Z'},
        {"Run", "--parallel-max", "N",
         "the number of files --parallel downloads at the same time, 1 to " +
             std::to_string(kMostConnections) + " (" + std::to_string(kMostConnections) + ")",
         Whole(&CommandLine::parallelMax, 1, kMostConnections)},
        {"Run", "--max-per-host", "M",
         "download at most M files at the same time from one host, 1 to " +
             std::to_string(kMostPerHost) + " (as many as --connections)",
         Whole(&CommandLine::maxPerHost, 1, kMostPerHost)},
        {"Run", "--limit-rate", "RATE",
         "receive at most RATE bytes a second, with K, M or G for KiB, MiB or GiB, shared by "
         "all the files under way; 0 sets no limit (0)",
         [](CommandLine &line, const std::string &value) -> std::optional<std::string> {
           // Any size ParseByteSize accepts is stored, 0 included, which the help describes as no
           // limit.
           const std::optional<int64_t> rate = ParseByteSize(value);
           if (!rate) return "not a rate such as 500K or 2M: '" + value + "'";
           line.limitRate = *rate;
           return std::nullopt;
         }},
        {"Run", "--skip-existing", nullptr, "leave out an item whose file is already there",
         Flag(&CommandLine::skipExisting)},
        {"Run", "--delay", "MS",
         "let at least MS milliseconds pass between the starts of two requests, 0 to " +
             std::to_string(kMostDelayMs) +
             " (0); a range such as 500-1500 draws each wait "
             "from it at random",
         WaitMs(&CommandLine::delay, kMostDelayMs)},
        {"Run", "--retry-busy", nullptr,
         "ask a busy server again (status 429 or 503, or a dropped connection), up to " +
             std::to_string(kMostRetries) + " times",
         Flag(&CommandLine::retryBusy)},
        {"Run", "--location", nullptr,
         "follow redirections, up to " + std::to_string(kMostClientRedirections) +
             ", keeping the cookies; without it a redirection fails its item",
         Flag(&CommandLine::location), 'L'},
        {"Run", "--retry", "N",
         "ask again up to N times, 0 to " + std::to_string(kMostRetryCount) +
             " (0), after a busy answer (429, 503), a 500, 502 or 504, or a broken connection, "
             "waiting 1, 2, 4 ... up to 60 seconds, or as long as Retry-After asks",
         Whole(&CommandLine::retries, 0, kMostRetryCount)},
        {"Run", "--reject-pages", nullptr, "count a web page sent in place of the file as an error",
         Flag(&CommandLine::rejectPages)},
        {"Run", "--stop-after", "N",
         "end the run, without asking, after N identical errors in a row",
         Whole(&CommandLine::stopAfter, 1, kMaxAbortCount)},
        {"Run", "--system-download", nullptr,
         "fetch with the second back-end (\"Use Internet Explorer for downloading\"): it "
         "follows redirections and uses the proxy of the environment",
         Flag(&CommandLine::useIE)},
        {"Run", "--concise", nullptr, "log one line per item", Flag(&CommandLine::conciseLog)},
        {"Run", "--quiet", nullptr,
         "print only errors: the items that fail, on standard error, and why the run ended",
         Flag(&CommandLine::quiet), 'q'},
        {"Run", "--max-filesize", "SIZE",
         "fail an item whose file would be larger than SIZE bytes, with K, M or G for KiB, MiB "
         "or GiB; 0 sets no limit (0)",
         [](CommandLine &line, const std::string &value) -> std::optional<std::string> {
           const std::optional<int64_t> size = ParseByteSize(value);
           if (!size) return "not a size such as 500K, 20M or 2G: '" + value + "'";
           line.maxFileSize = *size;
           return std::nullopt;
         }},
        {"Run", "--from-settings", nullptr,
         "start from the settings the Kestrawl window keeps; options given here win",
         [](CommandLine &line, const std::string &) -> std::optional<std::string> {
           line.fromSettings = true;
           return std::nullopt;
         }},
        {"Requests", "--user-agent", "TEXT",
         "send TEXT as the User-Agent; empty sends none (" + CommandLineUserAgent() + ")",
         OneLine(Text(&CommandLine::userAgent)), 'A'},
        {"Requests", "--referer", "URL", "send URL, an http or https address, as the Referer",
         OneLine(Text(&CommandLine::referer)), 'e'},
        {"Requests", "--header", "'NAME: VALUE'",
         "send this header too; may be given several times",
         OneLine(AddLine(&CommandLine::headers)), 'H'},
        {"Requests", "--cookies", "FILE",
         "send the cookies of FILE, a Netscape cookies.txt, where they belong; it is read once "
         "and never written",
         Text(&CommandLine::cookiesFile), 'b'},
        {"Requests", "--user", "USER[:PASSWORD]",
         "send USER and PASSWORD to the host of every address (Basic authentication); without "
         "PASSWORD it is asked for on the terminal. A user and password written in an address "
         "go to its host too",
         Text(&CommandLine::user), 'u'},
        {"Requests", "--cacert", "FILE",
         "check servers' certificates against the certificate authorities of FILE, a PEM "
         "file, in place of the system's bundle",
         [](CommandLine &line, const std::string &value) -> std::optional<std::string> {
           if (value.empty()) return "no file given";
           line.caFile = value;
           return std::nullopt;
         }},
        {"Requests", "--http2-prior-knowledge", nullptr,
         "speak HTTP/2 to plain http addresses too, without asking the server first (over "
         "https it is used wherever the server offers it)",
         [](CommandLine &line, const std::string &) -> std::optional<std::string> {
           line.http2PriorKnowledge = true;
           return std::nullopt;
         }},
        {"Archive", "--archive", "FILE",
         "record the run in the series archive FILE instead of the user's own",
         Text(&CommandLine::archiveFile)},
        {"Archive", "--no-archive", nullptr, "record nothing in the series archive",
         [](CommandLine &line, const std::string &) -> std::optional<std::string> {
           // Clears archive. No row in this table sets it back to true.
           line.archive = false;
           return std::nullopt;
         }},
        {"Archive", "--only-new", nullptr,
         "leave out an item the archive records as saved whose file is still there",
         Flag(&CommandLine::onlyNew)},
        {"Archive", "--check-changes", nullptr,
         "ask for a recorded item only if it changed since (ETag, Last-Modified)",
         Flag(&CommandLine::checkChanges)},
        {"Archive", "--until-missing", "N",
         "go on past the last value until N items in a row are missing (404, 410, a "
         "placeholder), " +
             std::to_string(kMinUntilMissing) + " to " + std::to_string(kMaxUntilMissing),
         Whole(&CommandLine::untilMissing, kMinUntilMissing, kMaxUntilMissing)},
        {"Archive", "--min-size", "SIZE",
         "count a body smaller than SIZE (bytes, or with K, M or G) as missing, not saved",
         [](CommandLine &line, const std::string &value) -> std::optional<std::string> {
           const std::optional<int64_t> size = ParseByteSize(value);
           if (!size) return "not a size: '" + value + "'";
           line.minFileSize = *size;
           return std::nullopt;
         }},
        {"Archive", "--placeholder", "FILE",
         "count a body with the bytes of FILE as missing; they are kept as a placeholder of the "
         "series",
         Text(&CommandLine::placeholderFile)},
        {"Archive", "--retry-failed", nullptr,
         "visit only the items the archive records as failed (not missing), in order",
         Flag(&CommandLine::retryFailed)},
        {"Archive", "--report", "[=json]",
         "print the series' counts and its missing and failed values from the archive, "
         "as text or JSON, and download nothing",
         [](CommandLine &line, const std::string &value) -> std::optional<std::string> {
           // The value is optional, so both --report and --report= arrive here empty and select
           // text. Only json is accepted after '='.
           if (value.empty()) {
             line.report = CommandLine::Report::Text;
           } else if (value == "json") {
             line.report = CommandLine::Report::Json;
           } else {
             return "takes json or nothing: '" + value + "'";
           }
           return std::nullopt;
         }},
        {"Resuming", "--no-partial", nullptr,
         "leave nothing of a transfer that breaks; by default its bytes stay in NAME.part, "
         "recorded in the archive, and a later try or run asks only for the rest",
         [](CommandLine &line, const std::string &) -> std::optional<std::string> {
           // Clears keepPartial. No row in this table sets it back to true.
           line.keepPartial = false;
           return std::nullopt;
         }},
        {"Resuming", "--remote-time", nullptr,
         "give each saved file the server's Last-Modified date as its modification time",
         Flag(&CommandLine::remoteTime), 'R'},
        {"Resuming", "--checksums", "FILE",
         "write the SHA-256 of every file the run saves to FILE, as sha256sum -c reads it",
         Text(&CommandLine::checksumsFile)},
        {"Resuming", "--verify", "FILE",
         "check the files a list in sha256sum's form names (from the list's folder), print "
         "NAME: OK or NAME: FAILED for each, and download nothing; exit status 1 on a mismatch",
         Text(&CommandLine::verifyFile)},
        {"Program", "--no-config", nullptr,
         "leave the options of $XDG_CONFIG_HOME/kestrawl/cli.conf unread",
         [](CommandLine &line, const std::string &) -> std::optional<std::string> {
           line.noConfig = true;
           return std::nullopt;
         }},
        {"Program", "--help", nullptr, "show this help and end",
         [](CommandLine &line, const std::string &) -> std::optional<std::string> {
           line.action = CommandLine::Action::Help;
           return std::nullopt;
         },
         'h'},
        {"Program", "--version", nullptr, "show the version and end",
         [](CommandLine &line, const std::string &) -> std::optional<std::string> {
           line.action = CommandLine::Action::Version;
           return std::nullopt;
         }},
    };
    return table;
  }();
  return rows;
}

const OptionRow *FindRow(const std::string &name) {
  // A linear search, row by row, over the name and then the aliases. The first match wins, so a
  // name used twice would only ever reach its first row.
  for (const OptionRow &row : Rows()) {
    if (name == row.name) return &row;
    for (const std::string &alias : row.aliases) {
      if (name == alias) return &row;
    }
  }
  return nullptr;
}

const OptionRow *FindLetter(char letter) {
  for (const OptionRow &row : Rows()) {
    // The letter != 0 test keeps a NUL character inside an argument from matching the rows that
    // have no short form.
    if (row.letter != 0 && row.letter == letter) return &row;
  }
  return nullptr;
}

// The name an option is known by in messages: "-H/--header", or "--from".
std::string ShownName(const OptionRow &row) {
  // Rows without a letter give only the long name, as in "--from".
  return row.letter != 0 ? std::string("-") + row.letter + "/" + row.name : row.name;
}

// The help of an option starts in this column and ends before kHelpWidth.
constexpr size_t kHelpColumn = 24;
// The limit of a help line: Wrapped moves a word to the next line when it would reach this column.
constexpr size_t kHelpWidth = 80;

// The text broken between words into lines that fit between the two columns.
std::string Wrapped(const std::string &text) {
  std::string wrapped;
  size_t lineLength = 0;
  size_t start = 0;
  while (start < text.size()) {
    // Splits at every single space, so two spaces in a row give an empty word, which still adds a
    // space to the line.
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // Breaks before a word when the column, the line so far, one space and the word would reach
    // 80. Example: at a length of 40, a 16-letter word needs 24 + 40 + 1 + 16 = 81, so it starts a
    // new line indented to column 24. The first word of a line is never moved, so an overlong word
    // runs past the width.
    if (lineLength > 0 && kHelpColumn + lineLength + 1 + word.size() >= kHelpWidth) {
      wrapped += "\n" + std::string(kHelpColumn, ' ');
      lineLength = 0;
    } else if (lineLength > 0) {
      wrapped += ' ';
      ++lineLength;
    }
    wrapped += word;
    lineLength += word.size();
    // Steps past the space. After the last word, start goes past the end of the text and the loop
    // stops, so a trailing space adds no empty word.
    start = end + 1;
  }
  return wrapped;
}

} // namespace

// Reads the arguments from left to right and applies each option as soon as its argument is read,
// so a later value overwrites an earlier one. The first problem ends the parse with error set, and
// line keeps what was applied up to then.
ParsedCommandLine ParseCommandLine(const std::vector<std::string> &arguments) {
  ParsedCommandLine parsed;
  CommandLine &line = parsed.line;
  // Returns a copy of parsed with the error filled in, so that every failure point can write
  // return fail(...).
  const auto fail = [&parsed](std::string option, std::string problem) {
    parsed.error = UsageError{std::move(option), std::move(problem)};
    return parsed;
  };

  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &argument = arguments[i];
    // After --, every argument is an address, even one that starts with a dash.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" is too short to be an option, so it is taken as an address as well.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      // The first address is also kept as webSite, the TEMPLATE; every address goes into
      // addresses.
      if (!line.webSite) line.webSite = argument;
      line.addresses.push_back(argument);
      continue;
    }

    // The options to apply, each with its value: one long option, or one or more short
    // ones written together, of which only the last may take a value.
    std::vector<std::pair<const OptionRow *, std::optional<std::string>>> given;
    if (argument.starts_with("--")) {
      std::string name = argument;
      std::optional<std::string> value;
      // The value is split off at the first '=', so "--header=A=B" gives the name --header and the
      // value A=B. Aliases can take a value this way too, since the lookup comes after the split.
      if (const size_t equals = name.find('='); equals != name.npos) {
        value = name.substr(equals + 1);
        name.resize(equals);
      }
      const OptionRow *row = FindRow(name);
      if (row == nullptr) return fail(name, "unknown option");
      // A value in brackets may only follow "=", and may be left out.
      const bool optionalValue = row->valueName != nullptr && row->valueName[0] == '[';
      if (row->valueName == nullptr && value) return fail(name, "takes no value");
      // A required value not given with '=' takes the next argument, even one starting with a
      // dash. An optional value is never taken from the next argument.
      if (row->valueName != nullptr && !value && !optionalValue) {
        if (i + 1 >= arguments.size()) return fail(name, "needs a value");
        value = arguments[++i];
      }
      given.emplace_back(row, std::move(value));
    } else {
      // Letters written together, as in -qLH 'X: y': q and L take no value, while H takes the rest
      // of the argument or, if nothing is left, the next argument. The loop stops at the first
      // letter that takes a value.
      for (size_t at = 1; at < argument.size(); ++at) {
        const OptionRow *row = FindLetter(argument[at]);
        // The message names only the letter that is unknown, for example "-x".
        if (row == nullptr) return fail(std::string("-") + argument[at], "unknown option");
        if (row->valueName == nullptr) {
          given.emplace_back(row, std::nullopt);
          continue;
        }
        std::string value = argument.substr(at + 1);
        if (value.empty()) {
          if (i + 1 >= arguments.size()) return fail(ShownName(*row), "needs a value");
          value = arguments[++i];
        }
        given.emplace_back(row, std::move(value));
        break;
      }
    }
    // Options are applied only after the whole argument has been read. An unknown letter late in a
    // group therefore stops the parse before any earlier letter of that group is applied.
    for (const auto &[row, value] : given) {
      if (const std::optional<std::string> problem = row->apply(line, value.value_or(""))) {
        // The message names the option after the form used: the row's long name for a -- argument,
        // even when an alias was typed, and "-X/--name" for short letters.
        return fail(argument.starts_with("--") ? std::string(row->name) : ShownName(*row),
                    *problem);
      }
    }
    // Help and version need nothing else, and nothing else can spoil them.
    if (line.action != CommandLine::Action::Run) return parsed;
  }

  // Checked only after every argument, since TEMPLATE and --list may come in either order. --help
  // and --version return before this check and escape it.
  if (line.webSite && line.listFile) {
    return fail("--list", "cannot go with a TEMPLATE ('" + *line.webSite + "')");
  }
  return parsed;
}

// An empty option leaves just the problem after the program's name.
std::string UsageErrorText(const UsageError &error) {
  std::string text = std::string(kProgramName) + ": ";
  if (!error.option.empty()) text += error.option + ": ";
  text += error.problem + "\n";
  text += std::string("Try '") + kProgramName + " --help'.\n";
  return text;
}

// Gives the same rows without their Apply functions. The letter becomes "-X" or an empty string,
// and a missing valueName becomes an empty string.
std::vector<OptionHelp> OptionTable() {
  std::vector<OptionHelp> table;
  for (const OptionRow &row : Rows()) {
    table.push_back({row.name, row.letter != 0 ? std::string("-") + row.letter : "", row.aliases,
                     row.valueName != nullptr ? row.valueName : "", row.help});
  }
  return table;
}

std::vector<std::string> AlphabetNames() {
  return {std::begin(kAlphabetNames), std::end(kAlphabetNames)};
}

std::string HelpText() {
  const std::string program = kProgramName;
  std::string text = "Usage: " + program + " [OPTION]... --to N TEMPLATE\n" + "  or:  " + program +
                     " [OPTION]... ADDRESS...\n" + "  or:  " + program +
                     " [OPTION]... --list FILE\n"
                     "Download a numbered series of files as the Kestrawl window does, with no\n"
                     "window. TEMPLATE is a web address in which %s stands for the value of\n"
                     "sequence 1, a second %s for that of sequence 2; {~1} and {~2} repeat the\n"
                     "values, and %% is one %. Addresses without %s are fetched as a list.\n";
  // Starts empty so that the first row always opens its section with a heading.
  const char *section = "";
  for (const OptionRow &row : Rows()) {
    // Compares the text rather than the pointers, so equal section names from different literals
    // count as one section.
    if (std::string(section) != row.section) {
      section = row.section;
      text += std::string("\n") + section + ":\n";
    }
    // The left part is either "  -X, " or six spaces, so the long names line up whether or not a
    // letter exists.
    std::string left = row.letter != 0 ? std::string("  -") + row.letter + ", " : "      ";
    left += row.name;
    if (row.valueName != nullptr) {
      // An optional value such as [=json] goes right after the name with no space, as it has to be
      // typed: --report[=json].
      left += std::string(row.valueName[0] == '[' ? "" : " ") + row.valueName;
    }
    // A left part shorter than column 24 is padded up to it. Otherwise the help starts on the next
    // line at column 24. Example: "  -u, --user USER[:PASSWORD]" is 28 characters long, so its
    // help moves down.
    left += left.size() < kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                      : "\n" + std::string(kHelpColumn, ' ');
    text += left + Wrapped(row.help) + "\n";
  }
  text += "\n"
          "The items' lines go to standard output, line by line as the window's log has\n"
          "them; errors, warnings and a closing line of totals go to standard error, which\n"
          "on a terminal also shows the progress. Ctrl-C ends the run at once and leaves\n"
          "no part of a file behind.\n"
          "\n"
          "Exit status: 0 every item saved or skipped, 1 some item failed, 2 the command\n"
          "line cannot make a run, 3 the run could not start (the folder cannot be made\n"
          "or takes no files), 4 stopped after identical errors in a row, 130 interrupted\n"
          "(Ctrl-C, SIGTERM or SIGHUP).\n";
  return text;
}

std::string CommandLineUserAgent() {
  // KESTRAWL_VERSION comes from the build; the #error at the top stops compilation when it is
  // missing.
  return std::string(kProgramName) + "/" + KESTRAWL_VERSION;
}

std::string VersionText() {
  // The same version text as the User-Agent, with the product name in parentheses and a line
  // break.
  return std::string(kProgramName) + " (Kestrawl) " + KESTRAWL_VERSION + "\n";
}

} // namespace kestrawl::cli
