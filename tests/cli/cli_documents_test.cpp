// The manual page and the bash completion, installed with kestrawl-cli, each from one file of
// the source tree: both must know every option the program takes, and only those.

#include "cli/cli_options.hpp"
#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace kestrawl::cli {
namespace {

std::string SourceFile(const std::string &relative) {
  return test::ReadWholeFile(std::string(KESTRAWL_SOURCE_DIR) + "/" + relative);
}

// "--skip-existing" as roff writes it: "\-\-skip\-existing".
std::string Roff(const std::string &name) {
  std::string escaped;
  for (const char c : name) escaped += c == '-' ? std::string("\\\\-") : std::string(1, c);
  return escaped;
}

std::set<std::string> OptionNames() {
  std::set<std::string> names;
  for (const OptionHelp &option : OptionTable()) names.insert(option.name);
  return names;
}

TEST(ManualPage, DescribesEveryOption) {
  const std::string page = SourceFile("data/man/kestrawl-cli.1");
  ASSERT_FALSE(page.empty());
  for (const std::string &name : OptionNames()) {
    // The tag line of the option's paragraph: .B, .BI or .BR and the name.
    const std::regex tag("(^|\\n)\\.B[IR]? " + Roff(name) + "( |\\n|,)");
    EXPECT_TRUE(std::regex_search(page, tag)) << name;
  }
  // And no option the program does not take.
  const std::regex anyTag("\\n\\.B[IR]? ((\\\\-)+[a-z0-9]+(\\\\-[a-z0-9]+)*)");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), anyTag);
       it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1].str();
    for (size_t at; (at = name.find("\\-")) != std::string::npos;) name.replace(at, 2, "-");
    if (name == "-h") continue;
    EXPECT_TRUE(OptionNames().contains(name)) << name;
  }
}

TEST(BashCompletion, OffersEveryOptionAndEveryAlphabet) {
  const std::string script = SourceFile("data/completion/kestrawl-cli");
  ASSERT_FALSE(script.empty());
  std::set<std::string> offered;
  const std::regex word("(^|[\\s'])(--[a-z0-9-]+)");
  const size_t list = script.find("compgen -W '--");
  ASSERT_NE(list, std::string::npos);
  const std::string words = script.substr(list + 12, script.find('\'', list + 12) - list - 12);
  for (auto it = std::sregex_iterator(words.begin(), words.end(), word);
       it != std::sregex_iterator(); ++it) {
    offered.insert((*it)[2].str());
  }
  EXPECT_EQ(offered, OptionNames());
  for (const std::string &alphabet : AlphabetNames()) {
    EXPECT_TRUE(std::regex_search(script, std::regex("--alphabet\\)[^;]*[ ']" + alphabet + "[ ']")))
        << alphabet;
  }
  EXPECT_NE(script.find("complete -F _kestrawl_cli kestrawl-cli"), std::string::npos);
}

} // namespace
} // namespace kestrawl::cli
