// kestrawl-cli against a hostile server and hostile input: what reaches the terminal is
// escaped, passwords never show, and a header value cannot add a header of its own.

#include "cli/cli_process.hpp"
#include "fixtures/raw_server.hpp"
#include "fixtures/temp_dir.hpp"
#include "fixtures/test_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

// True when the text holds a byte a terminal takes as a command (C0, DEL, C1 as UTF-8).
bool HoldsControls(const std::string &text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> Names(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

const std::string kHostileStatus = "HTTP/1.1 404 Not\x1b]0;owned\x07\rok: http://x/forged";

TEST(CliHostileServer, AStatusLineIsShownWithItsControlsEscapedInBothLogForms) {
  RawServer server([](const std::string &, RawAnswer &answer) {
    answer.Send(kHostileStatus + "\r\nContent-Length: 0\r\n\r\n");
  });
  TempDir dir;
  for (const bool concise : {false, true}) {
    std::vector<std::string> arguments = {"--from", "1", "--to", "1", server.url("/f%s")};
    if (concise) arguments.insert(arguments.begin(), "--concise");
    const CliResult result = RunCli(CliLaunch(arguments).In(dir.folder()));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_FALSE(HoldsControls(result.out)) << result.out;
    EXPECT_FALSE(HoldsControls(result.err)) << result.err;
    EXPECT_NE(result.out.find("404 Not\\x1b]0;owned\\x07\\x0dok: http://x/forged"),
              std::string::npos)
        << result.out;
    for (const std::string &line : result.OutLines()) {
      EXPECT_FALSE(line.starts_with("ok:")) << line;
    }
  }
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(CliHostileInput, PasswordsAreMaskedAndNeverMadeIntoFileNames) {
  TempDir dir;
  // A test run fetches nothing: the log and the names are the run's own.
  const CliResult result = RunCli(CliLaunch({"--test", "--list", "-"})
                                      .In(dir.folder())
                                      .WithInput("http://user:secretpw@plain.test\n"
                                                 "http://user:secretpw@plain.test/a/b.jpg\n"));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.find("secretpw"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Downloading: http://user:***@plain.test\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("To: " + dir.folder() + "File_plain.test\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("To: " + dir.folder() + "File_b.jpg\n"), std::string::npos)
      << result.out;
}

TEST(CliHostileInput, ARealDownloadShowsItsAddressMasked) {
  TestServer server;
  TempDir dir;
  const std::string address =
      "http://user:secretpw@127.0.0.1:" + std::to_string(server.port()) + "/files/12";
  const CliResult result =
      RunCli(CliLaunch({"--concise", "--list", "-"}).In(dir.folder()).WithInput(address + "\n"));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out,
            "ok: http://user:***@127.0.0.1:" + std::to_string(server.port()) + "/files/12\n");
  EXPECT_EQ(ReadWholeFile(dir.path() / "File_12"), TestServer::FileContent(12));
}

struct RefusedArgument {
  std::vector<std::string> arguments;
  std::string message;
};

TEST(CliHostileInput, ALineBreakInAHeaderValueIsRefusedWithStatus2) {
  TestServer server;
  TempDir dir;
  const std::string site = server.url("/headers?%s");
  const RefusedArgument cases[] = {
      {{"--header", "X-One: 1\nX-Two: 2", site}, "kestrawl-cli: --header: holds a line break"},
      {{"--header", "X-One: 1\r\nX-Two: 2", site}, "kestrawl-cli: --header: holds a line break"},
      {{"--header=X-One: 1\rX-Two: 2", site}, "kestrawl-cli: --header: holds a line break"},
      {{"--user-agent", "agent\r\nX-Two: 2", site},
       "kestrawl-cli: --user-agent: holds a line break"},
      {{"--referer", "http://r.test/\nX-Two: 2", site},
       "kestrawl-cli: --referer: holds a line break"},
  };
  for (const RefusedArgument &c : cases) {
    std::vector<std::string> arguments = {"--from", "1", "--to", "1"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CliResult result = RunCli(CliLaunch(arguments).In(dir.folder()));
    EXPECT_EQ(result.exitCode, 2) << c.arguments[0];
    EXPECT_TRUE(result.err.starts_with(c.message + "\n")) << result.err;
  }
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(CliHostileInput, AnArgumentQuotedInAUsageErrorIsEscaped) {
  const CliResult result = RunCli({"--from", "1\x1b]0;owned\x07", "--to", "2", "http://h/%s"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_FALSE(HoldsControls(result.err)) << result.err;
  EXPECT_NE(result.err.find("'1\\x1b]0;owned\\x07'"), std::string::npos) << result.err;
}

TEST(CliHostileInput, AnAddressWithALineBreakIsRefused) {
  TestServer server;
  TempDir dir;
  // A template: the run does not start.
  const CliResult templated =
      RunCli(CliLaunch({"--from", "1", "--to", "1", server.url("/files/1%s\r\nX-Evil: 1")})
                 .In(dir.folder()));
  EXPECT_EQ(templated.exitCode, 2);
  EXPECT_EQ(templated.err, "kestrawl-cli: The address holds a line break\n");
  // A line of a list: that item fails and says why.
  const CliResult listed = RunCli(CliLaunch({"--concise", "--list", "-"})
                                      .In(dir.folder())
                                      .WithInput(server.url("/files/1\r2") + "\n"));
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_EQ(listed.out,
            "FAIL: " + server.url("/files/1\\x0d2") + " - The address holds a line break\n");
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(CliHostileServer, MaxFilesizeFailsAFileOverTheLimitAndKeepsNoPartOfIt) {
  TestServer server;
  TempDir dir;
  dir.write("File_2000", "the good file");
  const CliResult result =
      RunCli(CliLaunch({"--concise", "--max-filesize", "1K", "--list", "-"})
                 .In(dir.folder())
                 .WithInput(server.url("/files/1024") + "\n" + server.url("/files/2000") + "\n" +
                            server.url("/chunked/5000") + "\n"));
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.out,
            "ok: " + server.url("/files/1024") + "\nFAIL: " + server.url("/files/2000") +
                " - File too large: over the limit of 1K\nFAIL: " + server.url("/chunked/5000") +
                " - File too large: over the limit of 1K\n");
  EXPECT_EQ(ReadWholeFile(dir.path() / "File_1024"), TestServer::FileContent(1024));
  EXPECT_EQ(ReadWholeFile(dir.path() / "File_2000"), "the good file");
  std::vector<std::string> names = Names(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"File_1024", "File_2000"}));

  const CliResult wrong = RunCli(CliLaunch({"--max-filesize", "1.5M", server.url("/%s")}));
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_TRUE(wrong.err.starts_with(
      "kestrawl-cli: --max-filesize: not a size such as 500K, 20M or 2G: '1.5M'\n"))
      << wrong.err;
}

// libcurl 7.88 sends a Cookie header past 8 KB malformed: a cookie is held to 4096 bytes.
TEST(CliHostileInput, ACookieLongerThan4096BytesIsRefusedOrLeftOut) {
  TestServer server;
  TempDir dir;
  const std::string longValue(4100, 'v');
  const CliResult typed = RunCli(CliLaunch({"--from", "1", "--to", "1", "--header",
                                            "Cookie: big=" + longValue, server.url("/headers?%s")})
                                     .In(dir.folder()));
  EXPECT_EQ(typed.exitCode, 2);
  EXPECT_EQ(typed.err, "kestrawl-cli: Extra headers, line 1: the value of \"Cookie\" is longer "
                       "than 4096 bytes\n");
  EXPECT_EQ(server.RequestCount(), 0u);

  const std::string cookies =
      dir.write("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tsmall\tkept\n"
                               "127.0.0.1\tFALSE\t/\tFALSE\t0\tbig\t" +
                                   longValue +
                                   "\n"
                                   "127.0.0.1\tFALSE\t/\tFALSE\t0\tother\talso-kept\n");
  const CliResult fromFile =
      RunCli(CliLaunch({"--concise", "--cookies", cookies, "--from", "1", "--to", "1", "--prefix",
                        "echo", server.url("/headers?%s")})
                 .In(dir.folder()));
  EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, "The cookies file \"" + cookies +
                              "\": line 2 skipped: its cookie is longer than 4096 bytes\n"
                              "ok: " +
                              server.url("/headers?1") + "\n");
  const std::string sent = server.LastRequest().Header("Cookie");
  EXPECT_NE(sent.find("small=kept"), std::string::npos) << sent;
  EXPECT_NE(sent.find("other=also-kept"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("big="), std::string::npos) << sent;
}

} // namespace
} // namespace kestrawl::test
