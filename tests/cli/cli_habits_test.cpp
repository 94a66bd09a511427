// Whole runs of the built kestrawl-cli for the habits users of curl and wget bring along:
// short options, a template checked before anything is sent, and the like.

#include "cli/cli_process.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesIn(const fs::path &folder) {
  std::set<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) names.insert(fs::relative(entry.path(), folder).string());
  }
  return names;
}

class CliHabitsTest : public ::testing::Test {
protected:
  // Replaces {base} by the server's address and {dir} by the temporary folder (with its "/").
  std::string Fill(std::string text) const {
    for (const auto &[mark, value] :
         {std::pair<std::string, std::string>{"{base}", server_.baseUrl()},
          std::pair<std::string, std::string>{"{dir}", dir_.folder()}}) {
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), value);
    }
    return text;
  }
  std::vector<std::string> Fill(const std::vector<std::string> &texts) const {
    std::vector<std::string> filled;
    for (const std::string &text : texts) filled.push_back(Fill(text));
    return filled;
  }
  CliResult Run(const std::vector<std::string> &arguments, const std::string &input = {}) const {
    return RunCli(CliLaunch(Fill(arguments)).In(dir_.folder()).WithInput(Fill(input)));
  }

  TestServer server_;
  TempDir dir_;
};

TEST_F(CliHabitsTest, ShortOptionsAsCurlAndWgetSpellThem) {
  dir_.write("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tjar\tfull\n");
  // -e and -A joined to their values, -H and -b apart, -P and -i as wget has them.
  const CliResult result = Run({"-H", "X-Habit: short", "-Ashort-agent", "-e{base}/page/", "-b",
                                "{dir}cookies.txt", "-P", "sub", "-i", "-"},
                               "{base}/headers\n");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"cookies.txt", "sub/File_headers"}));
  const RecordedRequest request = server_.LastRequest();
  EXPECT_EQ(request.Header("X-Habit"), "short");
  EXPECT_EQ(request.Header("User-Agent"), "short-agent");
  EXPECT_EQ(request.Header("Referer"), Fill("{base}/page/"));
  EXPECT_EQ(request.Header("Cookie"), "jar=full");
}

TEST_F(CliHabitsTest, TheHelpListsTheShortOptionsUnderEachHeadingOnce) {
  const CliResult result = Run({"-h"});
  ASSERT_EQ(result.exitCode, 0);
  std::set<std::string> headings;
  for (const std::string &line : result.OutLines()) {
    if (!line.empty() && line.back() == ':' && line.front() != ' ') {
      EXPECT_TRUE(headings.insert(line).second) << line << " appears twice";
    }
  }
  EXPECT_GE(headings.size(), 4u);
  for (const char *shown : {"  -h, --help", "  -H, --header", "  -A, --user-agent",
                            "  -e, --referer", "  -b, --cookies", "  -P, --dir", "  -i, --list",
                            "  -Z, --parallel", "      --parallel-max"}) {
    EXPECT_NE(result.out.find(shown), std::string::npos) << shown;
  }
}

struct TemplateCase {
  const char *name;
  std::string templateText; // after {base}
  size_t offset;            // the position of the fault after {base}
  std::string shown;
  std::string problem;
};

void PrintTo(const TemplateCase &c, std::ostream *os) {
  *os << c.name;
}

class CliTemplateCheck : public CliHabitsTest,
                         public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(CliTemplateCheck, RefusesATemplateNoItemExpandsBeforeSendingAnything) {
  const TemplateCase &c = GetParam();
  const CliResult result = Run({"--from", "1", "--to", "50", "{base}" + c.templateText});
  EXPECT_EQ(result.exitCode, 2);
  const size_t position = server_.baseUrl().size() + c.offset;
  EXPECT_EQ(result.err, "kestrawl-cli: TEMPLATE: '" + c.shown + "' at position " +
                            std::to_string(position) + " " + c.problem +
                            "; a literal % is written %%\nTry 'kestrawl-cli --help'.\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Templates, CliTemplateCheck,
                         ::testing::Values(TemplateCase{"PercentEncoded", "/my%20dir/%s.jpg", 4,
                                                        "%20d", "is not %s"},
                                           TemplateCase{"ThirdInsertion", "/%s/%s/%s", 8, "%s",
                                                        "has no sequence left to take"},
                                           TemplateCase{"UnfinishedAtTheEnd", "/img%s%", 7, "%",
                                                        "ends before its letter"}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(CliHabitsTest, ASeriesCountsFromOneWithTheDigitsOfLeadingZeros) {
  const CliResult result = Run({"--from", "08", "--to", "10", "{base}/files/%s"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"File_08", "File_09", "File_10"}));
  EXPECT_EQ(ReadWholeFile(dir_.path() / "File_08"), TestServer::FileContent(8));
  // From 1 when --from is left out.
  const CliResult fromOne = Run({"--to", "2", "--prefix", "One_", "{base}/files/%s"});
  ASSERT_EQ(fromOne.exitCode, 0) << fromOne.err;
  EXPECT_TRUE(FilesIn(dir_.path()).contains("One_1"));
  EXPECT_FALSE(FilesIn(dir_.path()).contains("One_0"));
}

TEST_F(CliHabitsTest, ASeriesWithoutItsLastValueSendsNothing) {
  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{"{base}/files/%s"},
        std::vector<std::string>{"--to", "3", "{base}/files/%s?b=%s"}}) {
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("needs its"), std::string::npos) << result.err;
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

TEST_F(CliHabitsTest, AddressesWithoutASequenceAreFetchedAsAList) {
  const CliResult result = Run({"{base}/files/5", "{base}/files/6"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"File_5", "File_6"}));
  EXPECT_EQ(ReadWholeFile(dir_.path() / "File_6"), TestServer::FileContent(6));
  EXPECT_EQ(server_.RequestCount(), 2u);
}

TEST(CliLists, CommentsFragmentsAndFolderAddressesAsWgetReadsThem) {
  TestServer server([](httplib::Server &routes) {
    routes.Get("/docs/", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("the folder's page", "text/plain");
    });
  });
  TempDir dir;
  const std::string list = "# the documents\n  # and a comment after blanks\n" +
                           server.url("/files/7#part-2") + "\n" + server.url("/docs/") + "\n" +
                           server.url("/docs/#top") + "\n";
  const CliResult result =
      RunCli(CliLaunch({"--concise", "--list", "-"}).In(dir.folder()).WithInput(list));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FilesIn(dir.path()),
            (std::set<std::string>{"File_7", "File_index.html", "File_index (2).html"}));
  EXPECT_EQ(ReadWholeFile(dir.path() / "File_index.html"), "the folder's page");
  std::vector<std::string> targets;
  for (const RecordedRequest &request : server.Requests()) targets.push_back(request.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/files/7", "/docs/", "/docs/"}));
  EXPECT_EQ(result.OutLines(), (std::vector<std::string>{"ok: " + server.url("/files/7"),
                                                         "ok: " + server.url("/docs/"),
                                                         "ok: " + server.url("/docs/")}));
}

TEST_F(CliHabitsTest, TheUserAgentNamesTheProgramAndItsVersion) {
  const CliResult version = Run({"--version"});
  const std::string number = version.out.substr(version.out.rfind(' ') + 1);
  ASSERT_TRUE(number.ends_with("\n"));
  const CliResult result = Run({"{base}/files/3"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(server_.LastRequest().Header("User-Agent"),
            "kestrawl-cli/" + number.substr(0, number.size() - 1));
}

TEST_F(CliHabitsTest, ItemsGoToStandardOutputAndTheTotalsToStandardError) {
  dir_.write("File_1", "mine");
  const CliResult result =
      Run({"--concise", "--skip-existing", "--to", "4", "{base}/files/%s?n=5"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.OutLines(),
            Fill(std::vector<std::string>{"skip: {base}/files/1?n=5", "ok: {base}/files/2?n=5",
                                          "ok: {base}/files/3?n=5", "ok: {base}/files/4?n=5"}));
  // 2 + 3 + 4 bytes.
  EXPECT_TRUE(std::regex_match(
      result.err, std::regex("3 saved, 0 failed, 1 skipped, 9 B in [0-9]+\\.[0-9] s\n")))
      << result.err;
}

TEST_F(CliHabitsTest, QuietPrintsOnlyTheFailuresOnStandardError) {
  const CliResult result = Run({"-q", "-i", "-"}, "{base}/files/3\n{base}/status/404\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, Fill("kestrawl-cli: FAIL: {base}/status/404 - HTTP/1.1 404 Not Found\n"));
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"File_3"}));
}

TEST_F(CliHabitsTest, ATestRunNeverSaysOkForWhatItDidNotFetch) {
  const CliResult result = Run({"--test", "--concise", "--to", "2", "{base}/files/%s"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.OutLines(),
            Fill(std::vector<std::string>{"test: {base}/files/1", "test: {base}/files/2"}));
  EXPECT_EQ(result.err, "2 walked in test mode, nothing fetched, 0 skipped\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

} // namespace
} // namespace kestrawl::test
