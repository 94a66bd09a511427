// Whole runs of the built kestrawl-cli against the local test server, without a display: the
// files it writes, its log on standard output, its exit statuses and messages.

#include "cli/cli_run_fixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <poll.h>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

// Adds nothing to CliRunFixture: it gives these tests their own suite name and is the base that
// CliExitStatus below also builds on.
class CliRunTest : public CliRunFixture {};

TEST_F(CliRunTest, WritesTheLogTheWindowWouldShowAndTheFiles) {
  // The counts 9 and 10, padded to three digits, fill the template's %s, so the two addresses end
  // in 009 and 010 and each file takes the default "File_" before that number.
  const CliResult result = Run({"--from", "9", "--to", "10", "--digits", "3", "{base}/files/%s"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Each item logs an empty line, then "Downloading:" with its address and "To:" with its full
  // path. Fill puts the server's address and the folder (with its "/") in place of {base} and
  // {dir}, so the expected lines match the real ones.
  EXPECT_EQ(result.OutLines(), Fill(std::vector<std::string>{
                                   "", "Downloading: {base}/files/009", "To: {dir}File_009", "",
                                   "Downloading: {base}/files/010", "To: {dir}File_010"}));
  // Standard error is no terminal here: no progress display, only the closing line.
  EXPECT_TRUE(std::regex_match(result.err, std::regex("2 saved, 0 failed, 0 skipped, 19 B in "
                                                      "[0-9]+\\.[0-9] s\n")))
      << result.err;
  // Each body is compared with what the test server sends for that number, so a wrong or cut-short
  // body fails here and not only in the log.
  EXPECT_EQ(ReadWholeFile(dir_.path() / "File_009"), TestServer::FileContent(9));
  EXPECT_EQ(ReadWholeFile(dir_.path() / "File_010"), TestServer::FileContent(10));
  // Exactly these two names, so nothing temporary or partial is left beside them.
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"File_009", "File_010"}));
}

TEST_F(CliRunTest, ConciseLogsOneLinePerItem) {
  // %s from 1 to 2 asks for /status/401 and /status/402. Both fail, so the exit status is 1, the
  // status this file expects whenever an item failed but the run went through to its end.
  const CliResult result = Run({"--concise", "--from", "1", "--to", "2", "{base}/status/40%s"});
  EXPECT_EQ(result.exitCode, 1);
  // In concise mode an item gives one line: "FAIL:", the address, then the status line after " -
  // ".
  EXPECT_EQ(result.OutLines(), Fill(std::vector<std::string>{
                                   "FAIL: {base}/status/401 - HTTP/1.1 401 Unauthorized",
                                   "FAIL: {base}/status/402 - HTTP/1.1 402 Payment Required"}));
}

// The first %s varies fastest (xa, xb, then xa, xb again). The lower alphabet turns 1 and 2 into a
// and b. --digits2 2 pads the second count to "aa" and "ab". The prefix P stands where "File_"
// would, and the two parts of the name are joined by "_" (Pb_aa.jpg).
TEST_F(CliRunTest, TwoSequencesInTheOrderAndAlphabetGiven) {
  // A test run fetches nothing: the server need not know these addresses.
  const CliResult result =
      Run({"--test", "--inner", "1", "--alphabet", "lower", "--digits2", "2", "--from", "1", "--to",
           "2", "--from2", "1", "--to2", "2", "--prefix", "P", "{base}/x%s/y%s.jpg"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The blank line that opens each block is dropped, so that only the Downloading and To lines are
  // compared, in their order.
  std::vector<std::string> downloading;
  for (const std::string &line : result.OutLines()) {
    if (!line.empty()) downloading.push_back(line);
  }
  EXPECT_EQ(downloading,
            Fill(std::vector<std::string>{"Downloading: {base}/xa/yaa.jpg", "To: {dir}Pa_aa.jpg",
                                          "Downloading: {base}/xb/yaa.jpg", "To: {dir}Pb_aa.jpg",
                                          "Downloading: {base}/xa/yab.jpg", "To: {dir}Pa_ab.jpg",
                                          "Downloading: {base}/xb/yab.jpg", "To: {dir}Pb_ab.jpg"}));
  // No request and no file: test mode walks the plan and writes only its log.
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

// The slow address holds its connection longest while the three quick ones finish on the other
// connections. The log must still follow the list's order.
TEST_F(CliRunTest, SeveralConnectionsStillLogInPlanOrder) {
  // The first file comes slowest; its lines still come first.
  const std::string list = "{base}/slow/400?delay_ms=20&steps=50\n{base}/files/11\n"
                           "{base}/files/12\n{base}/files/13\n";
  // "--list -" reads the addresses from standard input, which Run fills from the list after
  // putting the server's address in place of {base}.
  const CliResult result = Run({"--concise", "--connections", "4", "--list", "-"}, list);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.OutLines(),
            Fill(std::vector<std::string>{"ok: {base}/slow/400?delay_ms=20&steps=50",
                                          "ok: {base}/files/11", "ok: {base}/files/12",
                                          "ok: {base}/files/13"}));
  // The file's name keeps the last part of the address as it stands, query and "&" included.
  EXPECT_EQ(ReadWholeFile(dir_.path() / "File_400?delay_ms=20&steps=50"),
            TestServer::FileContent(400));
}

// A URL list gives the same files, names and log whatever the number of simultaneous
// downloads: names and skip decisions are made in the list's order as if one line ran at a
// time, and a line that fails leaves its name to the next line that bears it.
TEST_F(CliRunTest, AListGivesTheSameFilesForAnyNumberOfSimultaneousDownloads) {
  // The first line comes slowly, so with several connections the others run ahead of it.
  const std::string slow = "{base}/slow/300?delay_ms=30&steps=100";
  // The slow address twice, a failing /status/404 twice, /files/404 twice, then /files/12. Both
  // kinds of 404 line bear the name File_404.
  const std::string list = slow + "\n{base}/status/404\n" + slow +
                           "\n{base}/files/404\n{base}/files/404\n{base}/status/404\n"
                           "{base}/files/12\n";
  // The name the slow address's query gives its file, and the base of its " (2)" copy.
  const std::string slowName = "File_300?delay_ms=30&steps=100";
  struct Case {
    bool skipExisting;
    std::set<std::string> files;
  };
  // Without skipping, the failing /status/404 leaves File_404 to the first /files/404, and the
  // second copy becomes "File_404 (2)". With --skip-existing, the second slow line and the second
  // /files/404 find their names taken and are skipped.
  const Case cases[] = {
      {false, {slowName, slowName + " (2)", "File_404", "File_404 (2)", "File_12"}},
      {true, {slowName, "File_404", "File_12"}},
  };
  for (const Case &c : cases) {
    std::string firstLog;
    // The one-connection run is the reference: its log is kept and the runs with 4 and 16
    // connections must match it.
    for (const int connections : {1, 4, 16}) {
      SCOPED_TRACE((c.skipExisting ? "skip existing, " : "") + std::to_string(connections) +
                   " connection(s)");
      // Each mode and connection count gets a folder of its own, so files from an earlier pass
      // cannot cause a skip or a " (2)" name in a later one.
      const std::string folder =
          std::string(c.skipExisting ? "skip" : "all") + std::to_string(connections);
      std::vector<std::string> arguments{
          "--connections", std::to_string(connections), "--dir", folder, "--list", "-"};
      if (c.skipExisting) arguments.push_back("--skip-existing");
      const CliResult result = Run(arguments, list);
      // Status 1 in every case: the two /status/404 lines always fail.
      EXPECT_EQ(result.exitCode, 1) << result.err;
      EXPECT_EQ(FilesIn(dir_.path() / folder), c.files);
      // File_404 holds the body of /files/404, which shows that the failed /status/404 line did
      // not keep the name.
      EXPECT_EQ(ReadWholeFile(dir_.path() / folder / "File_404"), TestServer::FileContent(404));
      // The same log, but for the folder's name.
      std::string log = result.out;
      // The folder's name shows in each To: path. Replacing "/all4/" (folder.size() + 2
      // characters, both slashes) with "/{folder}/" lets logs of different folders compare equal.
      for (size_t at; (at = log.find("/" + folder + "/")) != std::string::npos;) {
        log.replace(at, folder.size() + 2, "/{folder}/");
      }
      if (connections == 1) {
        firstLog = log;
        // The one-connection log shows the /status/404 line given File_404 and then failing,
        // before the name passes on.
        EXPECT_NE(log.find("To: " + dir_.folder() + "{folder}/File_404\n*** ERROR: HTTP/1.1 404"),
                  std::string::npos)
            << log;
      } else {
        EXPECT_EQ(log, firstLog);
      }
    }
  }
}

// The first line ends in "\r\n" and the second holds only spaces. The carriage return must not
// reach the name, the blank line makes no item, and the repeated /files/8 gets " (2)". L_ stands
// where "File_" would.
TEST_F(CliRunTest, AListFromStandardInputNamesEachFileAfterItsAddress) {
  const CliResult result = Run({"--list", "-", "--prefix", "L_"},
                               "{base}/files/7\r\n   \n{base}/files/8\n{base}/files/8\n");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"L_7", "L_8", "L_8 (2)"}));
  // Both lines ask for the same address, so the " (2)" copy holds the same body as L_8.
  EXPECT_EQ(ReadWholeFile(dir_.path() / "L_8 (2)"), TestServer::FileContent(8));
}

TEST_F(CliRunTest, TheErrorQuestionIsLoggedAndTheRunGoesOn) {
  // The prefix ".." before an address with no last part would name the folder above: the
  // item cannot be made.
  const CliResult result = Run({"--prefix", "..", "--list", "-"}, "{base}/files/.\n{base}/a/.\n");
  // Both items fail, so the exit status is 1, but the run does not stop at the first.
  EXPECT_EQ(result.exitCode, 1);
  // The question the window would ask, answered Yes without a prompt, is logged once for each
  // item.
  const std::string line = "An error was encountered: Dest is invalid Continue downloading? Yes";
  EXPECT_EQ(result.OutLines(), (std::vector<std::string>{line, line}));
  // Neither item gets as far as a request.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// n=%s makes five different addresses with the same 404 answer. The second identical error ends
// the run, so items 3 to 5 are never asked for.
TEST_F(CliRunTest, StopAfterEndsTheRunAtTheCountOfIdenticalErrors) {
  const CliResult result =
      Run({"--stop-after", "2", "--from", "1", "--to", "5", "{base}/status/404?n=%s"});
  // A status of its own, and the reason on standard error.
  EXPECT_EQ(result.exitCode, 4);
  // The reason comes first on standard error; the closing totals may follow it.
  EXPECT_TRUE(result.err.starts_with("kestrawl-cli: Stopped after 2 identical errors\n"))
      << result.err;
  ASSERT_FALSE(result.OutLines().empty());
  // The last log line is the second item's error: no third item was begun.
  EXPECT_EQ(result.OutLines().back(), "*** ERROR: HTTP/1.1 404 Not Found***");
  EXPECT_EQ(server_.RequestCount(), 2u);
}

TEST_F(CliRunTest, SkipExistingLeavesAFileThereAsItIs) {
  // The file exists before the run with content the server would never send, so any overwrite
  // shows.
  dir_.write("File_5", "mine");
  const CliResult result = Run({"--skip-existing", "--from", "5", "--to", "6", "{base}/files/%s"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.OutLines().at(1), Fill("Skipped: {dir}File_5"));
  EXPECT_EQ(ReadWholeFile(dir_.path() / "File_5"), "mine");
  EXPECT_EQ(ReadWholeFile(dir_.path() / "File_6"), TestServer::FileContent(6));
  // Only item 6 was asked for; the skipped item costs no request.
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(CliRunTest, AShortRelativeFolderIsMadeInTheCurrentFolder) {
  // Run starts the program in dir_, so the relative "a" is made there.
  const CliResult result = Run({"--dir", "a", "--from", "3", "--to", "3", "{base}/files/%s"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(dir_.path() / "a" / "File_3"), TestServer::FileContent(3));
}

TEST_F(CliRunTest, SystemDownloadFollowsTheRedirectionTheClientRefuses) {
  // Without -L the default client logs the redirection as a failure and names its target.
  const CliResult client = Run({"--concise", "--list", "-"}, "{base}/redirect\n");
  EXPECT_EQ(client.exitCode, 1);
  EXPECT_EQ(client.OutLines(),
            (std::vector<std::string>{
                Fill("FAIL: {base}/redirect - redirected to {base}/files/16 (use -L to follow)")}));
  // --system-download follows it. The file is named after the address asked for (File_redirect)
  // but holds the body of /files/16.
  const CliResult system =
      Run({"--concise", "--system-download", "--list", "-"}, "{base}/redirect\n");
  EXPECT_EQ(system.exitCode, 0) << system.err;
  EXPECT_EQ(ReadWholeFile(dir_.path() / "File_redirect"), TestServer::FileContent(16));
}

TEST(CliRejectPages, CountsAPageInPlaceOfAFileAsAnError) {
  // A server of its own, whose only route answers the picture's address with an HTML page.
  TestServer server([](httplib::Server &routes) {
    routes.Get("/gallery/img1.jpg", [](const httplib::Request &, httplib::Response &res) {
      res.set_content("<html>no such picture</html>", "text/html");
    });
  });
  TempDir dir;
  const std::string address = server.url("/gallery/img%s.jpg");
  // Without --reject-pages the page is saved like any file, and the run counts it a success.
  const CliResult taken =
      RunCli(CliLaunch({"--concise", "--from", "1", "--to", "1", address}).In(dir.folder()));
  EXPECT_EQ(taken.exitCode, 0) << taken.err;
  // R_ gives this run's file a name of its own, so the check that nothing was saved is not met by
  // the first run's file.
  const CliResult refused = RunCli(CliLaunch({"--concise", "--reject-pages", "--prefix", "R_",
                                              "--from", "1", "--to", "1", address})
                                       .In(dir.folder()));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.OutLines(),
            (std::vector<std::string>{"FAIL: " + server.url("/gallery/img1.jpg") +
                                      " - Not a file: the server sent a web page"}));
  EXPECT_FALSE(fs::exists(dir.path() / "R_1.jpg"));
}

TEST_F(CliRunTest, AReaderOfTheLogThatGoesAwayLeavesTheDownloadsGoingOn) {
  // The log goes into a named pipe, whose reader goes away after the first lines.
  TempDir pipeFolder;
  // A named pipe in a folder of its own takes the program's standard output, so the test can close
  // the reading end while the program is still writing.
  const std::string logPipe = (pipeFolder.path() / "log").string();
  ASSERT_EQ(::mkfifo(logPipe.c_str(), 0600), 0);
  // O_NONBLOCK lets the open return before any writer exists. Opened first, it means the program's
  // open for writing finds a reader. O_CLOEXEC keeps this descriptor out of the started program,
  // so closing it here leaves the pipe with no reader at all.
  const int reader = ::open(logPipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string list;
  for (int i = 0; i < 40; ++i) {
    list += "{base}/slow/100?delay_ms=5&steps=20&n=" + std::to_string(i) + "\n";
  }
  // Forty slow items on four connections keep the run going well after the reader is closed.
  CliProcess process(CliLaunch({"--connections", "4", "--list", "-"})
                         .In(dir_.folder())
                         .WithInput(Fill(list))
                         .OutputTo(logPipe));
  pollfd ready{reader, POLLIN, 0};
  // Waits up to 20 s for the first log bytes, so the reader goes away only once the program has
  // begun to write.
  ASSERT_EQ(::poll(&ready, 1, 20000), 1) << "no log came";
  ::close(reader);

  // As "kestrawl-cli ... | head" does: every file is still fetched, and the one warning
  // says why the log stops.
  const CliResult result = process.Finish();
  // Losing the log is no failure: the status stays 0.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.err.starts_with(
      "kestrawl-cli: standard output is closed; the run goes on without its log\n40 saved, "))
      << result.err;
  // Every one of the 40 addresses was still asked for, each once.
  EXPECT_EQ(server_.RequestCount(), 40u);
  EXPECT_EQ(FilesIn(dir_.path()).size(), 40u);
  // Whole files only: nothing temporary is left.
  for (const std::string &name : FilesIn(dir_.path())) {
    // The n= field makes each of the 40 names differ, and all begin "File_100?". A name of any
    // other shape would be a temporary left behind.
    EXPECT_TRUE(name.starts_with("File_100?")) << name;
    EXPECT_EQ(ReadWholeFile(dir_.path() / name), TestServer::FileContent(100)) << name;
  }
}

TEST_F(CliRunTest, AFolderThatTakesNoFilesStopsTheRunBeforeAnyRequest) {
  // Running as root without being able to drop the override rights, the program could write into
  // the locked folder anyway, and the test would prove nothing.
  if (!PermissionsHoldForChildren()) {
    GTEST_SKIP() << "the program would keep the right to write into any folder";
  }
  fs::create_directory(dir_.path() / "locked");
  // Read and enter only, without the write permission, so no file can be made inside.
  fs::permissions(dir_.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const CliResult result =
      RunCli(CliLaunch(Fill(std::vector<std::string>{"--dir", "locked", "--from", "1", "--to", "20",
                                                     "{base}/files/%s"}))
                 .In(dir_.folder())
                 .WithoutPermissionOverride());
  // Write permission is given back at once, before any expectation, so the temporary folder can
  // still be removed.
  fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
  // Status 3 is the one for a destination folder that cannot be used, as in FolderCannotBeMade
  // below.
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_EQ(result.err, Fill("kestrawl-cli: the destination folder takes no files: "
                             "{dir}locked/: Permission denied\n"));
  EXPECT_EQ(result.out, "");
  // The folder is checked before the first of the 20 items: nothing is asked for and nothing is
  // logged.
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(FilesIn(dir_.path() / "locked").empty());

  // A test run writes nothing, so the same folder does for it.
  fs::permissions(dir_.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // The same locked folder, made so again, does for --test, which writes no file.
  const CliResult test =
      RunCli(CliLaunch(Fill(std::vector<std::string>{"--test", "--dir", "locked", "--from", "1",
                                                     "--to", "2", "{base}/files/%s"}))
                 .In(dir_.folder())
                 .WithoutPermissionOverride());
  fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
  EXPECT_EQ(test.exitCode, 0) << test.err;
}

struct StatusCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;
  int exitCode;
  // Compared after the closing totals line has been replaced with "(totals)".
  std::string err; // what standard error says, with {dir}
  // The names left in the folder after the run, without plain-file.
  std::set<std::string> files;
};

// googletest prints a parameter with PrintTo, so a failing case shows its name instead of a dump
// of its bytes.
void PrintTo(const StatusCase &c, std::ostream *os) {
  *os << c.name;
}

class CliExitStatus : public CliRunTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CliExitStatus, TellsHowTheRunWent) {
  const StatusCase &c = GetParam();
  // A plain file in the folder, so FolderCannotBeMade's "plain-file/sub" has a parent that is no
  // folder. It is erased from the names before they are compared.
  dir_.write("plain-file", "x");
  const CliResult result = Run(c.arguments, c.input);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  // A run that has started ends with its totals, whose time varies.
  const std::regex totals("[0-9]+ (saved|walked in test mode), [^\n]*\n$");
  EXPECT_EQ(std::regex_replace(result.err, totals, "(totals)\n"), Fill(c.err));
  std::set<std::string> files = FilesIn(dir_.path());
  files.erase("plain-file");
  EXPECT_EQ(files, c.files);
}

// The statuses: 0 when all went well, also for a test run or a list of blank lines; 1 when an item
// failed; 2 for wrong options or no address at all, before anything starts; 3 for a folder that
// cannot be made; 4 for a stop after identical errors. The last argument names each case after its
// name field.
INSTANTIATE_TEST_SUITE_P(
    Runs, CliExitStatus,
    ::testing::Values(
        StatusCase{"AllDownloaded",
                   {"--from", "1", "--to", "2", "{base}/files/%s"},
                   "",
                   0,
                   "(totals)\n",
                   {"File_1", "File_2"}},
        StatusCase{"SomeFailed",
                   {"--list", "-"},
                   "{base}/files/4\n{base}/status/500\n",
                   1,
                   "(totals)\n",
                   {"File_4"}},
        StatusCase{"TestRun",
                   {"--test", "--from", "1", "--to", "3", "{base}/files/%s"},
                   "",
                   0,
                   "(totals)\n",
                   {}},
        StatusCase{"BlankListLinesOnly", {"--list", "-"}, " \n\n", 0, "(totals)\n", {}},
        StatusCase{"StoppedAfterIdenticalErrors",
                   {"--stop-after", "2", "--to", "5", "{base}/status/404?n=%s"},
                   "",
                   4,
                   "kestrawl-cli: Stopped after 2 identical errors\n(totals)\n",
                   {}},
        StatusCase{"FolderCannotBeMade",
                   {"--dir", "plain-file/sub", "--from", "1", "--to", "1", "{base}/files/%s"},
                   "",
                   3,
                   "kestrawl-cli: The destination folder could not be created: "
                   "{dir}plain-file/sub/\n",
                   {}},
        StatusCase{"PlainAddressesAreAList",
                   {"{base}/files/1", "{base}/status/404"},
                   "",
                   1,
                   "(totals)\n",
                   {"File_1"}},
        StatusCase{"EmptyList",
                   {"--list", "-"},
                   "",
                   2,
                   "kestrawl-cli: You have not specified any URLs\n",
                   {}},
        StatusCase{"FinishBelowStart",
                   {"--from", "5", "--to", "2", "{base}/files/%s"},
                   "",
                   2,
                   "kestrawl-cli: --to: 2 is below --from 5\nTry 'kestrawl-cli --help'.\n",
                   {}},
        StatusCase{"UnreadableList",
                   {"--list", "{dir}missing.txt"},
                   "",
                   2,
                   "kestrawl-cli: --list: cannot read '{dir}missing.txt': No such file or "
                   "directory\nTry 'kestrawl-cli --help'.\n",
                   {}},
        StatusCase{"NotAWholeNumber",
                   {"--from", "x", "{base}/files/%s"},
                   "",
                   2,
                   "kestrawl-cli: --from: not a whole number: 'x'\nTry 'kestrawl-cli --help'.\n",
                   {}},
        StatusCase{"NoTemplate",
                   {},
                   "",
                   2,
                   "kestrawl-cli: no TEMPLATE given (or --list FILE)\nTry 'kestrawl-cli --help'.\n",
                   {}}),
    [](const ::testing::TestParamInfo<StatusCase> &row) { return row.param.name; });

// The request headers and a cookies file go with every request, of both back-ends.
TEST_F(CliRunTest, SendsTheRequestHeadersAndTheCookiesGiven) {
  // One line of a Netscape-style cookies file, tab-separated: host, subdomain flag, path, secure
  // flag, expiry 0, name and value.
  const std::string cookies =
      dir_.write("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tkestrawl_session\tc00k1e\n");
  // The empty string stands for the default client, and --system-download for the other back-end,
  // so the same checks run for both.
  for (const char *backEnd : {"", "--system-download"}) {
    SCOPED_TRACE(*backEnd == '\0' ? "client" : backEnd);
    std::vector<std::string> arguments = {"--user-agent",
                                          "Agent/1.0",
                                          "--referer",
                                          "https://gallery.example/",
                                          "--header",
                                          "X-One: 1",
                                          "--header",
                                          "X-Two: 2",
                                          "--cookies",
                                          cookies,
                                          "--from",
                                          "1",
                                          "--to",
                                          "1",
                                          "{base}/cookie/required?%s"};
    // Only the second pass adds the back-end option, at the front.
    if (*backEnd != '\0') arguments.insert(arguments.begin(), backEnd);
    const CliResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err << result.out;
    // LastRequest is the one request this pass made: a single item from 1 to 1.
    const RecordedRequest request = server_.LastRequest();
    EXPECT_EQ(request.Header("User-Agent"), "Agent/1.0");
    EXPECT_EQ(request.Header("Referer"), "https://gallery.example/");
    EXPECT_EQ(request.Header("X-One"), "1");
    EXPECT_EQ(request.Header("X-Two"), "2");
    // The cookie reaches the server as "name=value" from the file's last two fields.
    EXPECT_EQ(request.Header("Cookie"), "kestrawl_session=c00k1e");
  }
}

TEST_F(CliRunTest, ARequestValueThatCouldBreakARequestStopsTheRunBeforeItStarts) {
  const std::string badCookies = dir_.write("bad.txt", "this is no cookie\n");
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  // Each case gives one bad value and the part of the message that names it. A header line is
  // counted from 1 in the order given, and a bad or missing cookies file is named by its path.
  const Case cases[] = {
      {{"--header", "no colon"}, "Extra headers, line 1"},
      {{"--header", "X-Ok: 1", "--header", "Bad Name: 1"}, "Extra headers, line 2"},
      {{"--referer", "ftp://h/"}, "Referer"},
      {{"--user-agent", "a\rb"}, "--user-agent: holds a line break"},
      {{"--cookies", badCookies}, "\"" + badCookies + "\""},
      {{"--cookies", dir_.folder() + "missing.txt"}, "missing.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--to", "1", "{base}/files/%s"});
    const CliResult result = Run(arguments);
    // Status 2 with nothing on standard output: the values are checked before the run begins.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  // Checked once after all six cases: none of them made a request.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(CliRunTest, HelpAndVersionGoToStandardOutput) {
  const CliResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // Help goes to standard output and leaves standard error empty, so it can be piped like any
  // output.
  EXPECT_TRUE(help.out.starts_with("Usage: kestrawl-cli [OPTION]... --to N TEMPLATE\n"))
      << help.out;
  EXPECT_EQ(help.err, "");
  const CliResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("kestrawl-cli (Kestrawl) ")) << version.out;
}

TEST(CliProgram, NeedsNoDisplayLibrary) {
  // What the program file asks the dynamic loader for: Qt Core, and nothing of Qt's
  // graphical side.
  QProcess ldd;
  // ldd lists the shared libraries the loader would load for the built program.
  ldd.start(QStringLiteral("ldd"), {QStringLiteral(KESTRAWL_CLI_PROGRAM)});
  // The test is skipped instead of failed on a machine without ldd.
  if (!ldd.waitForFinished() || ldd.exitCode() != 0) GTEST_SKIP() << "no ldd here";
  const std::string libraries = ldd.readAllStandardOutput().toStdString();
  EXPECT_NE(libraries.find("libQt6Core"), std::string::npos) << libraries;
  // None of these may show: the command line must start where there is no display.
  for (const char *graphical : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libwayland"}) {
    EXPECT_EQ(libraries.find(graphical), std::string::npos) << graphical << " in\n" << libraries;
  }
}

} // namespace
} // namespace kestrawl::test
