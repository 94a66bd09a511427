// Whole runs of the built kestrawl-cli for the habits users of curl and wget bring along:
// short options, a template checked before anything is sent, and the like.

#include "cli/cli_run_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

// Uses CliRunFixture's Run, Fill, server_ and dir_; {base} and {dir} in arguments are filled in
// before the run, as the header checks show.
class CliHabitsTest : public CliRunFixture {};

TEST_F(CliHabitsTest, ShortOptionsAsCurlAndWgetSpellThem) {
  // A cookie file line in the Netscape format with expiry 0, name jar and value full, so the
  // request must carry Cookie: jar=full.
  dir_.write("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tjar\tfull\n");
  // -e and -A joined to their values, -H and -b apart, -P and -i as wget has them.
  const CliResult result = Run({"-H", "X-Habit: short", "-Ashort-agent", "-e{base}/page/", "-b",
                                "{dir}cookies.txt", "-P", "sub", "-i", "-"},
                               "{base}/headers\n");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Only the /headers item is saved, as sub/File_headers, next to the cookie file.
  EXPECT_EQ(FilesBelow(dir_.path()), (std::set<std::string>{"cookies.txt", "sub/File_headers"}));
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
    // A heading is a line ending in ':' that does not start with a space; each must appear once,
    // and there must be at least four.
    if (!line.empty() && line.back() == ':' && line.front() != ' ') {
      EXPECT_TRUE(headings.insert(line).second) << line << " appears twice";
    }
  }
  EXPECT_GE(headings.size(), 4u);
  // Short options appear as "  -X, --long"; a long-only option such as --parallel-max is indented
  // to the same column.
  for (const char *shown : {"  -h, --help", "  -H, --header", "  -A, --user-agent",
                            "  -e, --referer", "  -b, --cookies", "  -P, --dir", "  -i, --list",
                            "  -Z, --parallel", "      --parallel-max"}) {
    EXPECT_NE(result.out.find(shown), std::string::npos) << shown;
  }
}

struct TemplateCase {
  const char *name;
  std::string templateText; // after {base}
  // The offset counts from the end of {base}, so the expected position adds the length of the
  // server address. For example, the %20d of /my%20dir/%s.jpg sits at offset 4, so with a base of
  // length n the message says position n + 4.
  size_t offset;            // the position of the fault after {base}
  std::string shown;
  std::string problem;
};

// Names each parameter by its case name in gtest output instead of a byte dump.
void PrintTo(const TemplateCase &c, std::ostream *os) {
  *os << c.name;
}

class CliTemplateCheck : public CliHabitsTest,
                         public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(CliTemplateCheck, RefusesATemplateNoItemExpandsBeforeSendingAnything) {
  const TemplateCase &c = GetParam();
  // --from and --to give the series its bounds, so the refusal comes from the template alone. It
  // must come before any request is sent or any file is made.
  const CliResult result = Run({"--from", "1", "--to", "50", "{base}" + c.templateText});
  EXPECT_EQ(result.exitCode, 2);
  const size_t position = server_.baseUrl().size() + c.offset;
  EXPECT_EQ(result.err, "kestrawl-cli: TEMPLATE: '" + c.shown + "' at position " +
                            std::to_string(position) + " " + c.problem +
                            "; a literal % is written %%\nTry 'kestrawl-cli --help'.\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(FilesBelow(dir_.path()).empty());
}

// The last argument builds each test's name from the case name.
INSTANTIATE_TEST_SUITE_P(Templates, CliTemplateCheck,
                         ::testing::Values(TemplateCase{"PercentEncoded", "/my%20dir/%s.jpg", 4,
                                                        "%20d", "is not %s"},
                                           TemplateCase{"ThirdInsertion", "/%s/%s/%s", 8, "%s",
                                                        "has no sequence left to take"},
                                           TemplateCase{"UnfinishedAtTheEnd", "/img%s%", 7, "%",
                                                        "ends before its letter"}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(CliHabitsTest, ASeriesCountsFromOneWithTheDigitsOfLeadingZeros) {
  // The leading zero of --from 08 sets the width, so the files are named File_08 to File_10.
  // Without --from, counting starts at 1, so One_1 exists and One_0 does not.
  const CliResult result = Run({"--from", "08", "--to", "10", "{base}/files/%s"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FilesBelow(dir_.path()), (std::set<std::string>{"File_08", "File_09", "File_10"}));
  EXPECT_EQ(ReadWholeFile(dir_.path() / "File_08"), TestServer::FileContent(8));
  // From 1 when --from is left out.
  const CliResult fromOne = Run({"--to", "2", "--prefix", "One_", "{base}/files/%s"});
  ASSERT_EQ(fromOne.exitCode, 0) << fromOne.err;
  EXPECT_TRUE(FilesBelow(dir_.path()).contains("One_1"));
  EXPECT_FALSE(FilesBelow(dir_.path()).contains("One_0"));
}

TEST_F(CliHabitsTest, ASeriesWithoutItsLastValueSendsNothing) {
  // Either case (no --to at all, or a template whose second %s has no bounds of its own) must fail
  // with exit 2 and a "needs its" message, before any request.
  for (const std::vector<std::string> &arguments :
       {std::vector<std::string>{"{base}/files/%s"},
        std::vector<std::string>{"--to", "3", "{base}/files/%s?b=%s"}}) {
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("needs its"), std::string::npos) << result.err;
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(FilesBelow(dir_.path()).empty());
}

TEST_F(CliHabitsTest, AddressesWithoutASequenceAreFetchedAsAList) {
  // Addresses with no %s are each fetched once, as a plain list: two addresses, two requests.
  const CliResult result = Run({"{base}/files/5", "{base}/files/6"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FilesBelow(dir_.path()), (std::set<std::string>{"File_5", "File_6"}));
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
  // Comment lines starting with # after optional blanks are skipped, and the fragment after # is
  // never sent. An address ending in / is saved as index.html, and the second item of that name
  // gets " (2)" before its extension.
  const std::string list = "# the documents\n  # and a comment after blanks\n" +
                           server.url("/files/7#part-2") + "\n" + server.url("/docs/") + "\n" +
                           server.url("/docs/#top") + "\n";
  const CliResult result =
      RunCli(CliLaunch({"--concise", "--list", "-"}).In(dir.folder()).WithInput(list));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FilesBelow(dir.path()),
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
  // Takes the last space-separated word of the --version output as the number; it still ends in
  // the newline that is cut off below.
  const std::string number = version.out.substr(version.out.rfind(' ') + 1);
  ASSERT_TRUE(number.ends_with("\n"));
  const CliResult result = Run({"{base}/files/3"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(server_.LastRequest().Header("User-Agent"),
            "kestrawl-cli/" + number.substr(0, number.size() - 1));
}

TEST_F(CliHabitsTest, RedirectionsAreFollowedWithMinusLAndNamedWithoutIt) {
  // Without -L each redirection fails with exit 1 and a hint naming where it leads, and no file is
  // saved.
  const CliResult refused = Run({"--concise", "{base}/redirect", "{base}/redirect/307"});
  EXPECT_EQ(refused.exitCode, 1);
  const std::string hint = " - redirected to {base}/files/16 (use -L to follow)";
  EXPECT_EQ(refused.OutLines(), Fill(std::vector<std::string>{"FAIL: {base}/redirect" + hint,
                                                              "FAIL: {base}/redirect/307" + hint}));
  EXPECT_TRUE(FilesBelow(dir_.path()).empty());

  // -L and --location are the same switch; each run gets its own prefix so both files can be
  // checked.
  for (const char *follow : {"-L", "--location"}) {
    SCOPED_TRACE(follow);
    const CliResult followed =
        Run({follow, "--prefix", std::string(follow) + "_", "{base}/redirect/301"});
    EXPECT_EQ(followed.exitCode, 0) << followed.err;
    EXPECT_EQ(ReadWholeFile(dir_.path() / (std::string(follow) + "_301")),
              TestServer::FileContent(16));
  }
  // A chain that never ends stops at 20 redirections.
  server_.ClearRequests();
  const CliResult loop = Run({"-L", "--concise", "{base}/redirect-loop"});
  EXPECT_EQ(loop.exitCode, 1);
  // The loop costs 21 requests: the first one plus 20 followed redirections before giving up with
  // exit 1.
  EXPECT_EQ(server_.RequestCount(), 21u);
}

// "user:pw" in Basic authentication.
constexpr const char *kUserPw = "Basic dXNlcjpwdw==";

// Uses a server of its own whose /secret route answers 401 with a Basic challenge unless the
// Authorization header matches kUserPw exactly.
class CliCredentials : public ::testing::Test {
protected:
  CliResult Run(const std::vector<std::string> &arguments) {
    return RunCli(CliLaunch(arguments).In(dir_.folder()));
  }
  std::string WithUser(const std::string &path, const std::string &user) const {
    return "http://" + user + "@127.0.0.1:" + std::to_string(server_.port()) + path;
  }

  TestServer server_{[](httplib::Server &routes) {
    routes.Get("/secret", [](const httplib::Request &req, httplib::Response &res) {
      if (req.get_header_value("Authorization") == kUserPw) {
        res.set_content("the secret", "text/plain");
      } else {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"kestrawl\"");
      }
    });
  }};
  TempDir dir_;
};

TEST_F(CliCredentials, GoToTheAddresssHostAsBasicAuthentication) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
  };
  // Credentials given in the address, with -u or with --user= all succeed. A wrong password fails
  // with exit 1 and saves nothing, so only the a_, b_ and c_ files exist.
  const std::vector<Case> cases = {
      {{"--prefix", "a_", WithUser("/secret", "user:pw")}, 0},
      {{"--prefix", "b_", "-u", "user:pw", server_.url("/secret")}, 0},
      {{"--prefix", "c_", "--user=user:pw", server_.url("/secret")}, 0},
      {{"--prefix", "d_", "-u", "user:no", server_.url("/secret")}, 1},
      {{"--prefix", "e_", WithUser("/secret", "user:no")}, 1},
  };
  for (const Case &c : cases) {
    // The trace shows the address and the prefix, the second argument of each case.
    SCOPED_TRACE(c.arguments.back() + " " + c.arguments[1]);
    const CliResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err << result.out;
  }
  EXPECT_EQ(FilesBelow(dir_.path()), (std::set<std::string>{"a_secret", "b_secret", "c_secret"}));
  EXPECT_EQ(ReadWholeFile(dir_.path() / "a_secret"), "the secret");
}

TEST_F(CliCredentials, NeverGoToAnotherHostARedirectionLeadsTo) {
  // localhost is another host name for the same server.
  const std::string elsewhere = "http://localhost:" + std::to_string(server_.port()) + "/headers";
  // The redirection leads to localhost, a different host name, so the Authorization header may go
  // only with the first of the two requests.
  const CliResult result = Run({"-L", "-u", "user:pw", server_.url("/redirect?to=" + elsewhere)});
  ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Authorization"), kUserPw);
  EXPECT_FALSE(requests[1].HasHeader("Authorization"));
  EXPECT_EQ(requests[1].Header("Host"), "localhost:" + std::to_string(server_.port()));
}

TEST_F(CliCredentials, AUserWithoutPasswordAndNoTerminalToAskIsRefused) {
  // A -u value with no colon has no password. With no terminal to prompt on, this is a usage error
  // before any request.
  const CliResult result = Run({"-u", "user", server_.url("/secret")});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.err, "kestrawl-cli: -u/--user: no password given, and no terminal to ask for "
                        "it\nTry 'kestrawl-cli --help'.\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(CliHabitsTest, TheSettingsFileGivesOptionsTheCommandLineOverrides) {
  TempDir config;
  // The settings file takes a bare name, "--name = value" and "name: quoted value" forms, and #
  // comments. It is found through XDG_CONFIG_HOME.
  config.write("kestrawl/cli.conf", "# defaults of mine\nlocation\n--prefix = Conf_\n"
                                    "user-agent: \"Conf Agent/1\"\n");
  const auto run = [&](const std::vector<std::string> &arguments) {
    return RunCli(CliLaunch(Fill(arguments))
                      .In(dir_.folder())
                      .WithEnvironment("XDG_CONFIG_HOME", config.path().string()));
  };
  const CliResult taken = run({"{base}/redirect"});
  EXPECT_EQ(taken.exitCode, 0) << taken.err;
  EXPECT_EQ(server_.LastRequest().Header("User-Agent"), "Conf Agent/1");
  const CliResult overridden = run({"--prefix", "Line_", "{base}/redirect"});
  EXPECT_EQ(overridden.exitCode, 0) << overridden.err;
  // The first run followed the redirection because of location from the file and saved
  // Conf_redirect. The second kept the file's settings but took the command line's prefix.
  EXPECT_EQ(FilesBelow(dir_.path()), (std::set<std::string>{"Conf_redirect", "Line_redirect"}));
  EXPECT_EQ(ReadWholeFile(dir_.path() / "Line_redirect"), TestServer::FileContent(16));
  // Unread: the redirection is not followed, and the program names itself.
  const CliResult unread = run({"--no-config", "{base}/redirect"});
  EXPECT_EQ(unread.exitCode, 1);
  EXPECT_TRUE(server_.LastRequest().Header("User-Agent").starts_with("kestrawl-cli/"));

  config.write("kestrawl/cli.conf", "location\nretry-busy = yes\n");
  const CliResult refused = run({"{base}/files/1"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "kestrawl-cli: " + config.path().string() +
                             "/kestrawl/cli.conf:2: --retry-busy: takes no value\n"
                             "Try 'kestrawl-cli --help'.\n");
}

TEST_F(CliHabitsTest, RetryAsksAgainAfterTransientFailuresOnly) {
  struct Case {
    std::string path;
    std::vector<std::string> options;
    int exitCode;
    size_t requests;
  };
  // Retry-After: 0 keeps the waits out of the test.
  const std::vector<Case> cases = {
      {"/busy/5?times=2&status=502&retry_after=0&n=a", {"--retry", "2"}, 0, 3},
      {"/busy/5?times=2&status=500&retry_after=0&n=b", {"--retry", "1"}, 1, 2},
      {"/busy/5?times=1&status=504&retry_after=0&n=c", {}, 1, 1},
      {"/busy/5?times=1&status=429&retry_after=0&n=d", {"--retry", "3"}, 0, 2},
      {"/busy/5?times=1&status=503&retry_after=0&n=e", {"--retry=1"}, 0, 2},
      {"/status/404?n=f", {"--retry", "3"}, 1, 1},
      // Broken connections wait for the back-off's first second.
      {"/reset?n=g", {"--retry", "1"}, 1, 2},
      {"/cut/5000?after=100&n=h", {"--retry", "1"}, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    server_.ClearRequests();
    std::vector<std::string> arguments = c.options;
    arguments.push_back("{base}" + c.path);
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(server_.RequestCount(), c.requests);
    // Each retry is announced on standard error.
    size_t announced = 0;
    // Counts announcements by searching again from one past each match; there must be one fewer
    // than requests.
    for (size_t at = 0; (at = result.err.find("kestrawl-cli: Retry in ", at)) != std::string::npos;
         ++at) {
      ++announced;
    }
    EXPECT_EQ(announced, c.requests - 1) << result.err;
  }
}

TEST_F(CliHabitsTest, ItemsGoToStandardOutputAndTheTotalsToStandardError) {
  // File_1 already exists, so --skip-existing skips item 1. Items are printed on standard output,
  // and the totals line goes to standard error with the elapsed time to one decimal.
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
  // -q drops the ok lines and the totals; the failure is still printed on standard error, prefixed
  // with the program name.
  const CliResult result = Run({"-q", "-i", "-"}, "{base}/files/3\n{base}/status/404\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, Fill("kestrawl-cli: FAIL: {base}/status/404 - HTTP/1.1 404 Not Found\n"));
  EXPECT_EQ(FilesBelow(dir_.path()), (std::set<std::string>{"File_3"}));
}

TEST_F(CliHabitsTest, ATestRunNeverSaysOkForWhatItDidNotFetch) {
  // --test walks the series without sending a request and prints test: where a real run would
  // print ok:.
  const CliResult result = Run({"--test", "--concise", "--to", "2", "{base}/files/%s"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.OutLines(),
            Fill(std::vector<std::string>{"test: {base}/files/1", "test: {base}/files/2"}));
  EXPECT_EQ(result.err, "2 walked in test mode, nothing fetched, 0 skipped\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

} // namespace
} // namespace kestrawl::test
