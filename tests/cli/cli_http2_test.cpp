// kestrawl-cli over HTTP/2 against nginx, with a certificate made for the test: simultaneous
// downloads from one host share one connection and the run keeps its rules as over HTTP/1.1;
// certificates are checked, and --cacert trusts the test's own certificate authority.

#include "cli/cli_run_fixture.hpp"
#include "fixtures/nginx_server.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

constexpr int kFiles = 20;

// The bytes of the site's file f/<n>.bin: each file its own length and content.
std::string SiteFile(int n) {
  std::string bytes(static_cast<size_t>(1000 + n * 997), '\0');
  uint32_t state = 2463534242u + static_cast<uint32_t>(n);
  for (char &byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

class CliHttp2Test : public ::testing::Test {
protected:
  CliHttp2Test() {
    for (int n = 1; n <= kFiles; ++n) {
      site_.write("f/" + std::to_string(n) + ".bin", SiteFile(n));
    }
  }
  CliResult Run(const std::vector<std::string> &arguments) const {
    return RunCli(CliLaunch(arguments).In(dir_.folder()));
  }
  // The answers nginx gave over the protocol, and the connections they went over.
  std::vector<NginxServer::Answer> AnswersOver(const std::string &protocol) const {
    std::vector<NginxServer::Answer> over;
    for (const NginxServer::Answer &answer : nginx_.Answers()) {
      if (answer.protocol == protocol) over.push_back(answer);
    }
    return over;
  }
  static std::set<std::string> Connections(const std::vector<NginxServer::Answer> &answers) {
    std::set<std::string> connections;
    for (const NginxServer::Answer &answer : answers) connections.insert(answer.connection);
    return connections;
  }

  TempDir site_;
  NginxServer nginx_{site_.path()};
  TempDir dir_;
};

// The output of a run as it reads whatever server and protocol served it: the address of the
// server and the wording of a 404's status line set aside, and the time the run took.
std::string AsAnyServerWouldHaveIt(std::string out, const std::string &base) {
  for (size_t at; (at = out.find(base)) != std::string::npos;)
    out.replace(at, base.size(), "{base}");
  out = std::regex_replace(out, std::regex("HTTP/2 404|HTTP/1\\.1 404 Not Found"), "404");
  return std::regex_replace(out, std::regex(" in [0-9.]+ s"), "");
}

struct BackEndCase {
  const char *name;
  std::vector<std::string> options;
};

void PrintTo(const BackEndCase &backEnd, std::ostream *out) {
  *out << backEnd.name;
}

class CliHttp2BackEndTest : public CliHttp2Test,
                            public ::testing::WithParamInterface<BackEndCase> {};

TEST_P(CliHttp2BackEndTest, EightAtOnceShareOneConnectionAndTheRunIsAsOverHttp11) {
  // 20 files, then two missing ones that end the series: the same run over HTTP/2 and over
  // HTTP/1.1, each with its own folder and archive.
  const auto run = [this](const std::string &base, const std::string &name) {
    std::vector<std::string> arguments = GetParam().options;
    for (const std::string &argument :
         {std::string("--concise"), std::string("--connections"), std::string("8"),
          std::string("--until-missing"), std::string("2"), std::string("--cacert"),
          nginx_.caFile(), std::string("--archive"), dir_.folder() + name + ".db",
          std::string("--dir"), dir_.folder() + name, base + "/f/%s.bin", std::string("--from"),
          std::string("1"), std::string("--to"), std::string("18")}) {
      arguments.push_back(argument);
    }
    return Run(arguments);
  };
  const CliResult overHttp2 = run(nginx_.httpsUrl(), "h2");
  const std::vector<NginxServer::Answer> http2Answers = AnswersOver("HTTP/2.0");
  const CliResult overHttp11 = run(nginx_.httpUrl(), "h1");

  EXPECT_EQ(Connections(http2Answers).size(), 1u);
  size_t saved = 0;
  for (const NginxServer::Answer &answer : http2Answers) saved += answer.status == 200 ? 1 : 0;
  EXPECT_EQ(saved, static_cast<size_t>(kFiles));
  // The 404s are missing items, which end the series as over HTTP/1.1; the items are told in
  // plan order.
  EXPECT_NE(overHttp2.out.find("The series ends: 2 in a row missing (21 to 22)"), std::string::npos)
      << overHttp2.out << overHttp2.err;
  EXPECT_EQ(overHttp2.exitCode, overHttp11.exitCode);
  EXPECT_EQ(AsAnyServerWouldHaveIt(overHttp2.out, nginx_.httpsUrl()),
            AsAnyServerWouldHaveIt(overHttp11.out, nginx_.httpUrl()));
  EXPECT_EQ(AsAnyServerWouldHaveIt(overHttp2.err, nginx_.httpsUrl()),
            AsAnyServerWouldHaveIt(overHttp11.err, nginx_.httpUrl()));
  std::set<std::string> named;
  for (int n = 1; n <= kFiles; ++n) named.insert("File_" + std::to_string(n) + ".bin");
  ASSERT_EQ(FilesIn(dir_.path() / "h2"), named);
  EXPECT_EQ(FilesIn(dir_.path() / "h1"), named);
  for (int n = 1; n <= kFiles; ++n) {
    EXPECT_EQ(ReadWholeFile(dir_.path() / "h2" / ("File_" + std::to_string(n) + ".bin")),
              SiteFile(n))
        << n;
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, CliHttp2BackEndTest,
                         ::testing::Values(BackEndCase{"Client", {}},
                                           BackEndCase{"SystemDownload", {"--system-download"}}),
                         [](const auto &each) { return std::string(each.param.name); });

TEST_F(CliHttp2Test, WithoutCacertTheTestsOwnCertificateIsRefused) {
  const CliResult result = Run({"--no-archive", "--dir", dir_.folder() + "out",
                                nginx_.httpsUrl() + "/f/%s.bin", "--from", "1", "--to", "2"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("SSL certificate problem: unable to get local issuer certificate"),
            std::string::npos)
      << result.out << result.err;
  EXPECT_TRUE(FilesIn(dir_.path() / "out").empty());
  EXPECT_TRUE(nginx_.Answers().empty());
}

TEST_F(CliHttp2Test, ACertificateFileThatCannotBeUsedStopsTheRunBeforeAnyRequest) {
  const std::string notCertificates = site_.write("notes.pem", "no certificate here\n");
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {dir_.folder() + "missing.pem", "The certificate file " + dir_.folder() +
                                          "missing.pem cannot be read: No such file or "
                                          "directory"},
      {notCertificates, "The certificate file " + notCertificates +
                            " holds no certificate in PEM form (-----BEGIN CERTIFICATE-----)"},
  };
  for (const auto &c : cases) {
    const CliResult result = Run({"--no-archive", "--cacert", c.file, "--dir", dir_.folder(),
                                  nginx_.httpsUrl() + "/f/%s.bin", "--from", "1", "--to", "2"});
    EXPECT_EQ(result.exitCode, 2) << c.file;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_TRUE(nginx_.Answers().empty());
}

TEST_F(CliHttp2Test, PriorKnowledgeSpeaksHttp2ToPlainHttp) {
  const auto run = [this](std::vector<std::string> options, const std::string &folder) {
    for (const std::string &argument :
         {std::string("--no-archive"), std::string("--connections"), std::string("4"),
          std::string("--dir"), dir_.folder() + folder, nginx_.h2cUrl() + "/f/%s.bin",
          std::string("--from"), std::string("1"), std::string("--to"), std::string("8")}) {
      options.push_back(argument);
    }
    return Run(options);
  };
  // The server speaks nothing but HTTP/2 there: a client that asks first gets nothing.
  EXPECT_EQ(run({}, "asked").exitCode, 1);
  EXPECT_TRUE(FilesIn(dir_.path() / "asked").empty());
  const CliResult result = run({"--http2-prior-knowledge"}, "known");
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(FilesIn(dir_.path() / "known").size(), 8u);
  EXPECT_EQ(AnswersOver("HTTP/2.0").size(), 8u);
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(ReadWholeFile(dir_.path() / "known" / ("File_" + std::to_string(n) + ".bin")),
              SiteFile(n));
  }
}

} // namespace
} // namespace kestrawl::test
