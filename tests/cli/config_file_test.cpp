// The command line's settings file: how its lines become options.

#include "cli/config_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrawl::cli {
namespace {

// Comment and blank lines give nothing. A bare name gains "--". "name = value" and "name: value"
// become "--name=value", with the quotes of a fully quoted value removed, so the space inside
// stays. A line starting with "-" splits into the option and the rest. The trailing \r is dropped.
TEST(ConfigTextArguments, ReadsLinesAsCurlReadsItsFile) {
  const ConfigArguments config =
      ConfigTextArguments("c.conf", "# a comment\n\n  location\n--prefix = Conf_\n"
                                    "user-agent: \"Mine 1.0 \"\n-H X-Token: 7\nheader=A: \"b\"\r\n"
                                    "-q\nretry-busy\n");
  // The problem text is printed only when the assertion fails.
  ASSERT_FALSE(config.error) << config.error->option << ": " << config.error->problem;
  EXPECT_EQ(config.arguments, (std::vector<std::string>{
                                  "--location", "--prefix=Conf_", "--user-agent=Mine 1.0 ", "-H",
                                  "X-Token: 7", "--header=A: \"b\"", "-q", "--retry-busy"}));
}

TEST(ConfigTextArguments, NamesTheLineThatCannotBeUsed) {
  struct Case {
    std::string text;
    std::string option;
    std::string problem;
  };
  // Each case gives "file:line", followed by the option when the line names one, and the problem;
  // help and no-config are refused inside the file.
  const std::vector<Case> cases = {
      {"location\nretry-busy = yes\n", "c.conf:2: --retry-busy", "takes no value"},
      {"bogus\n", "c.conf:1: --bogus", "unknown option"},
      {"from x\n", "c.conf:1: --from", "not a whole number: 'x'"},
      {"prefix \"open\n", "c.conf:1", "a quoted value must end the line with its \""},
      {"help\n", "c.conf:1", "not an option for the file: 'help'"},
      {"no-config\n", "c.conf:1", "not an option for the file: 'no-config'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const ConfigArguments config = ConfigTextArguments("c.conf", c.text);
    ASSERT_TRUE(config.error);
    EXPECT_EQ(config.error->option, c.option);
    EXPECT_EQ(config.error->problem, c.problem);
  }
}

TEST(NoConfigAsked, OnlyAmongTheOptions) {
  EXPECT_TRUE(NoConfigAsked({"-L", "--no-config", "http://h/1"}));
  // After "--" the word is an operand, not an option, so it does not count.
  EXPECT_FALSE(NoConfigAsked({"-L", "--", "--no-config"}));
  EXPECT_FALSE(NoConfigAsked({"http://h/1"}));
}

} // namespace
} // namespace kestrawl::cli
