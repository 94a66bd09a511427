// kestrawl-cli's resuming options against a local server: --checksums writes what
// `sha256sum -c` reads, --verify checks a folder against such a list, and -R gives the saved
// files the server's dates.

#include "cli/cli_process.hpp"
#include "fixtures/resume_server.hpp"
#include "fixtures/temp_dir.hpp"
#include "support/sha256.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrawl::test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kDateSeconds = 1796119200; // Tue, 01 Dec 2026 10:00:00 GMT

TEST(CliResume, ChecksumsListTheSavedFilesAndVerifyChecksThem) {
  ResumeServer server;
  const std::string content(100000, 'k');
  server.SetFile(content, "\"c1\"", "Tue, 01 Dec 2026 10:00:00 GMT");
  TempDir dest;
  TempDir data;
  const std::string sums = dest.folder() + "SHA256SUMS";
  const CliResult run =
      RunCli(CliLaunch({"-q", "--archive", data.folder() + "a.sqlite", "--dir", dest.folder(),
                        "--checksums", sums, "-R", server.url("one.bin"), server.url("two.bin")})
                 .In(dest.folder()));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string digest = Sha256Hex(content);
  EXPECT_EQ(ReadWholeFile(sums), digest + "  File_one.bin\n" + digest + "  File_two.bin\n");
  struct stat info {};
  ASSERT_EQ(::stat((dest.folder() + "File_two.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, kDateSeconds);
  // The list is what sha256sum reads.
  const std::string check = "cd '" + dest.folder() + "' && sha256sum --quiet -c SHA256SUMS";
  EXPECT_EQ(std::system(check.c_str()), 0);

  const CliResult good = RunCli(CliLaunch({"--verify", sums}));
  EXPECT_EQ(good.exitCode, 0) << good.err;
  EXPECT_EQ(good.out, "File_one.bin: OK\nFile_two.bin: OK\n");

  std::ofstream(dest.folder() + "File_two.bin", std::ios::app) << "x";
  fs::remove(dest.folder() + "File_one.bin");
  const CliResult bad = RunCli(CliLaunch({"--verify", sums}));
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out, "File_one.bin: FAILED open or read\nFile_two.bin: FAILED\n");
  EXPECT_EQ(bad.err, "kestrawl-cli: WARNING: 1 listed file could not be read\n"
                     "kestrawl-cli: WARNING: 1 computed checksum did NOT match\n");
}

// The list is written with the archive turned off as well: the run hashes the bodies for it.
TEST(CliResume, ChecksumsWithoutTheArchive) {
  ResumeServer server;
  const std::string content(5000, 'n');
  server.SetFile(content, "\"c1\"", "Tue, 01 Dec 2026 10:00:00 GMT");
  TempDir dest;
  const std::string sums = dest.folder() + "SHA256SUMS";
  const CliResult run = RunCli(CliLaunch({"-q", "--no-archive", "--dir", dest.folder(),
                                          "--checksums", sums, server.url("one.bin")}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadWholeFile(sums), Sha256Hex(content) + "  File_one.bin\n");
}

} // namespace
} // namespace kestrawl::test
