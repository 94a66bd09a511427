// The command line's options: what each one sets, and the one-line messages of those that
// cannot be used.

#include "cli/cli_options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace kestrawl::cli {
namespace {

ParsedCommandLine Parse(const std::vector<std::string> &arguments) {
  return ParseCommandLine(arguments);
}

TEST(ParseCommandLine, TakesEveryOptionsValue) {
  const ParsedCommandLine parsed = Parse({"--from",
                                          "-5",
                                          "--to=7",
                                          "--digits",
                                          "3",
                                          "--from2",
                                          "$10",
                                          "--to2",
                                          "0x20",
                                          "--digits2=30",
                                          "--inner",
                                          "1",
                                          "--alphabet",
                                          "alnum",
                                          "--dir",
                                          "out",
                                          "--prefix",
                                          "",
                                          "--test",
                                          "--connections",
                                          "16",
                                          "--skip-existing",
                                          "--delay",
                                          "60000",
                                          "--retry-busy",
                                          "--reject-pages",
                                          "--stop-after",
                                          "1",
                                          "--system-download",
                                          "--concise",
                                          "--from-settings",
                                          "--max-per-host",
                                          "2",
                                          "--limit-rate",
                                          "1500K",
                                          "--cacert",
                                          "ca.pem",
                                          "--http2-prior-knowledge",
                                          "http://h/%s"});
  ASSERT_FALSE(parsed.error) << parsed.error->option << ": " << parsed.error->problem;
  const CommandLine &line = parsed.line;
  EXPECT_EQ(line.action, CommandLine::Action::Run);
  EXPECT_EQ(line.webSite, "http://h/%s");
  EXPECT_FALSE(line.listFile);
  EXPECT_EQ(line.start1, -5);
  EXPECT_EQ(line.finish1, 7);
  EXPECT_EQ(line.digits1, 3);
  // Whole numbers read by the program's one rule: hexadecimal after "$" or "0x" too.
  EXPECT_EQ(line.start2, 16);
  EXPECT_EQ(line.finish2, 32);
  EXPECT_EQ(line.digits2, 30);
  EXPECT_EQ(line.seq2HasPriority, false);
  EXPECT_EQ(line.alphabet, atAlphaNum);
  EXPECT_EQ(line.destFolder, "out");
  EXPECT_EQ(line.filePrefix, "");
  EXPECT_TRUE(line.testMode);
  EXPECT_EQ(line.connections, 16);
  EXPECT_EQ(line.skipExisting, true);
  EXPECT_EQ(line.delay, WaitRange::Exactly(60000));
  EXPECT_EQ(line.retryBusy, true);
  EXPECT_EQ(line.rejectPages, true);
  EXPECT_EQ(line.stopAfter, 1);
  EXPECT_EQ(line.useIE, true);
  EXPECT_EQ(line.conciseLog, true);
  EXPECT_TRUE(line.fromSettings);
  EXPECT_EQ(line.maxPerHost, 2);
  EXPECT_EQ(line.limitRate, 1500 * 1024);
  EXPECT_EQ(line.caFile, "ca.pem");
  EXPECT_TRUE(line.http2PriorKnowledge);
}

TEST(ParseCommandLine, LeavesWhatIsNotGivenUnset) {
  const ParsedCommandLine parsed = Parse({"http://h/%s"});
  ASSERT_FALSE(parsed.error);
  const CommandLine &line = parsed.line;
  EXPECT_FALSE(line.start1 || line.finish1 || line.digits1 || line.start2 || line.finish2 ||
               line.digits2 || line.seq2HasPriority || line.alphabet || line.destFolder ||
               line.filePrefix || line.connections || line.skipExisting || line.delay ||
               line.retryBusy || line.rejectPages || line.stopAfter || line.useIE ||
               line.conciseLog || line.maxPerHost || line.limitRate || line.caFile);
  EXPECT_FALSE(line.testMode);
  EXPECT_FALSE(line.http2PriorKnowledge);
  EXPECT_FALSE(line.fromSettings);
}

TEST(ParseCommandLine, EachAlphabetByItsName) {
  const std::vector<std::string> names = AlphabetNames();
  ASSERT_EQ(names.size(), 5u);
  for (AlphaType type = atNumbers; type <= atAlphaNum; ++type) {
    const ParsedCommandLine parsed = Parse({"--alphabet", names[static_cast<size_t>(type)], "t"});
    ASSERT_FALSE(parsed.error) << names[static_cast<size_t>(type)];
    EXPECT_EQ(parsed.line.alphabet, type);
  }
}

TEST(ParseCommandLine, TheLastOfARepeatedOptionCounts) {
  const ParsedCommandLine parsed =
      Parse({"--from", "1", "t", "--from", "2", "--inner", "1", "--inner", "2"});
  ASSERT_FALSE(parsed.error);
  EXPECT_EQ(parsed.line.start1, 2);
  EXPECT_EQ(parsed.line.seq2HasPriority, true);
}

TEST(ParseCommandLine, AfterTwoDashesEverythingIsTheTemplate) {
  const ParsedCommandLine parsed = Parse({"--from", "1", "--", "--to"});
  ASSERT_FALSE(parsed.error);
  EXPECT_EQ(parsed.line.webSite, "--to");
  EXPECT_FALSE(parsed.line.finish1);
  // A lone dash is no option either.
  EXPECT_EQ(Parse({"-"}).line.webSite, "-");
}

TEST(ParseCommandLine, AListInPlaceOfATemplate) {
  const ParsedCommandLine parsed = Parse({"--list", "-", "--connections", "4"});
  ASSERT_FALSE(parsed.error);
  EXPECT_EQ(parsed.line.listFile, "-");
  EXPECT_FALSE(parsed.line.webSite);
}

TEST(ParseCommandLine, HelpAndVersionWinOverWhatFollows) {
  EXPECT_EQ(Parse({"--help", "--bogus"}).line.action, CommandLine::Action::Help);
  EXPECT_FALSE(Parse({"--help", "--bogus"}).error);
  EXPECT_EQ(Parse({"t", "-h"}).line.action, CommandLine::Action::Help);
  EXPECT_EQ(Parse({"--version"}).line.action, CommandLine::Action::Version);
  // What comes before them is read first.
  EXPECT_TRUE(Parse({"--from", "x", "--help"}).error);
}

TEST(ParseCommandLine, ShortOptionsApartJoinedAndTogether) {
  const ParsedCommandLine parsed =
      Parse({"-Z", "-H", "A: 1", "-HB: 2", "-Ax", "-e", "http://r/", "-bc.txt", "-P", "out",
             "--input-file=urls", "-ZP", "out2", "-h"});
  ASSERT_FALSE(parsed.error) << parsed.error->option << ": " << parsed.error->problem;
  const CommandLine &line = parsed.line;
  EXPECT_EQ(line.parallel, true);
  EXPECT_EQ(line.headers, (std::vector<std::string>{"A: 1", "B: 2"}));
  EXPECT_EQ(line.userAgent, "x");
  EXPECT_EQ(line.referer, "http://r/");
  EXPECT_EQ(line.cookiesFile, "c.txt");
  EXPECT_EQ(line.destFolder, "out2");
  EXPECT_EQ(line.listFile, "urls");
  EXPECT_EQ(line.action, CommandLine::Action::Help);
  EXPECT_EQ(Parse({"--directory-prefix", "d", "t"}).line.destFolder, "d");
}

struct UsageCase {
  std::vector<std::string> arguments;
  std::string text; // the whole message on standard error
};

void PrintTo(const UsageCase &c, std::ostream *os) {
  for (const std::string &argument : c.arguments) *os << "'" << argument << "' ";
}

class UsageErrorCase : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorCase, NamesTheOptionAndPointsToTheHelp) {
  const ParsedCommandLine parsed = Parse(GetParam().arguments);
  ASSERT_TRUE(parsed.error);
  EXPECT_EQ(UsageErrorText(*parsed.error),
            "kestrawl-cli: " + GetParam().text + "\nTry 'kestrawl-cli --help'.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Options, UsageErrorCase,
    ::testing::Values(
        UsageCase{{"--from", "x", "t"}, "--from: not a whole number: 'x'"},
        UsageCase{{"--to", "", "t"}, "--to: not a whole number: ''"},
        UsageCase{{"--from2", "1.5", "t"}, "--from2: not a whole number: '1.5'"},
        UsageCase{{"--to2", "3000000000", "t"}, "--to2: not a whole number: '3000000000'"},
        UsageCase{{"--from=12abc", "t"}, "--from: not a whole number: '12abc'"},
        UsageCase{{"--digits", "0", "t"}, "--digits: not between 1 and 30: '0'"},
        UsageCase{{"--digits2", "31", "t"}, "--digits2: not between 1 and 30: '31'"},
        UsageCase{{"--connections", "17", "t"}, "--connections: not between 1 and 16: '17'"},
        UsageCase{{"--connections", "0", "t"}, "--connections: not between 1 and 16: '0'"},
        UsageCase{{"--delay", "-1", "t"}, "--delay: not between 0 and 60000: '-1'"},
        UsageCase{{"--delay", "60001", "t"}, "--delay: not between 0 and 60000: '60001'"},
        UsageCase{{"--delay", "500-60001", "t"}, "--delay: not between 0 and 60000: '500-60001'"},
        UsageCase{{"--delay", "1500-500", "t"},
                  "--delay: not a whole number or a range such as 500-1500: '1500-500'"},
        UsageCase{{"--max-per-host", "0", "t"}, "--max-per-host: not between 1 and 16: '0'"},
        UsageCase{{"--limit-rate", "1.5M", "t"},
                  "--limit-rate: not a rate such as 500K or 2M: '1.5M'"},
        UsageCase{{"--cacert", "", "t"}, "--cacert: no file given"},
        UsageCase{{"--delay", "5-", "t"},
                  "--delay: not a whole number or a range such as 500-1500: '5-'"},
        UsageCase{{"--stop-after", "0", "t"}, "--stop-after: not between 1 and 500000: '0'"},
        UsageCase{{"--inner", "3", "t"}, "--inner: not 1 or 2: '3'"},
        UsageCase{{"--inner", "first", "t"}, "--inner: not 1 or 2: 'first'"},
        UsageCase{{"--alphabet", "Lower", "t"},
                  "--alphabet: not one of numbers, lower, upper, all, alnum: 'Lower'"},
        UsageCase{{"--dir", "", "t"}, "--dir: no folder given"},
        UsageCase{{"t", "--from"}, "--from: needs a value"},
        UsageCase{{"--test=yes", "t"}, "--test: takes no value"},
        UsageCase{{"--fro", "1", "t"}, "--fro: unknown option"},
        UsageCase{{"--fro=1", "t"}, "--fro: unknown option"},
        UsageCase{{"-x", "t"}, "-x: unknown option"},
        UsageCase{{"t", "-H"}, "-H/--header: needs a value"},
        UsageCase{{"-Zx", "t"}, "-x: unknown option"},
        UsageCase{{"-P", "", "t"}, "-P/--dir: no folder given"},
        UsageCase{{"--parallel-max", "17", "t"}, "--parallel-max: not between 1 and 16: '17'"},
        UsageCase{{"--list", "urls.txt", "a%s"}, "--list: cannot go with a TEMPLATE ('a%s')"}));

TEST(OptionTable, HasEveryOptionOnceWithItsHelp) {
  const std::vector<OptionHelp> table = OptionTable();
  std::vector<std::string> names;
  for (const OptionHelp &option : table) {
    EXPECT_TRUE(option.name.starts_with("--")) << option.name;
    EXPECT_FALSE(option.help.empty()) << option.name;
    EXPECT_EQ(std::count(names.begin(), names.end(), option.name), 0) << option.name;
    names.push_back(option.name);
    // The help shows each of them.
    const std::string shown = option.shortName.empty() ? "      " : "  " + option.shortName + ", ";
    // A value in brackets follows the name at once ("--report[=json]").
    const std::string gap = option.valueName.starts_with("[") ? "" : " ";
    // A name too long for its column has its help on the next line.
    const std::string head =
        shown + option.name + (option.valueName.empty() ? " " : gap + option.valueName);
    const bool apart = HelpText().find(head) != std::string::npos ||
                       (option.valueName.empty() &&
                        HelpText().find(shown + option.name + "\n") != std::string::npos);
    EXPECT_TRUE(apart) << option.name;
  }
  EXPECT_EQ(names.size(), 52u);
}

TEST(OptionTable, EveryOptionOfTheTableIsUnderstood) {
  for (const OptionHelp &option : OptionTable()) {
    std::vector<std::string> arguments = {option.name};
    if (!option.valueName.empty() && !option.valueName.starts_with("[")) {
      arguments.push_back(option.name == "--alphabet" ? "lower" : "1");
    }
    if (option.name != "--list") arguments.push_back("t");
    const ParsedCommandLine parsed = Parse(arguments);
    EXPECT_FALSE(parsed.error) << option.name << ": " << parsed.error->problem;
  }
}

TEST(HelpText, FitsATerminalOf80Columns) {
  const std::string help = HelpText();
  size_t start = 0;
  while (start < help.size()) {
    const size_t end = help.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the help ends in a line feed";
    EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

} // namespace
} // namespace kestrawl::cli
