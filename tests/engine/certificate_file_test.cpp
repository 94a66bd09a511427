#include "engine/certificate_file.hpp"

#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace kestrawl {
namespace {

TEST(CertificateFileFault, NamesWhatKeepsAFileFromBeingUsed) {
  const test::TempDir dir;
  // A certificate far into a file, past the first pieces read, still counts.
  const std::string bundle = dir.write("bundle.pem", std::string(200 * 1024, '#') +
                                                         "\n-----BEGIN CERTIFICATE-----\nMIIB\n");
  const std::string notes = dir.write("notes.pem", "-----BEGIN PRIVATE KEY-----\n");
  // Neither a pipe nor a device is read: the one would hold the check until written to, the
  // other may never end.
  const std::string pipe = dir.folder() + "pipe.pem";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A certificate past the first 64 MiB is not looked for.
  const std::string huge = dir.folder() + "huge.pem";
  {
    std::ofstream file(huge, std::ios::binary);
    file.seekp((int64_t{64} << 20) + 1);
    file << "\n-----BEGIN CERTIFICATE-----\n";
  }
  const struct {
    std::string file;
    std::string fault;
  } cases[] = {
      {"", ""},
      {bundle, ""},
      {dir.folder() + "missing.pem", "The certificate file " + dir.folder() +
                                         "missing.pem cannot be read: No such file or "
                                         "directory"},
      {dir.path().string(),
       "The certificate file " + dir.path().string() + " cannot be read: Is a directory"},
      {notes, "The certificate file " + notes +
                  " holds no certificate in PEM form (-----BEGIN CERTIFICATE-----)"},
      {pipe, "The certificate file " + pipe + " is not a plain file"},
      {"/dev/zero", "The certificate file /dev/zero is not a plain file"},
      {huge, "The certificate file " + huge +
                 " holds no certificate in PEM form (-----BEGIN CERTIFICATE-----)"},
  };
  for (const auto &c : cases) EXPECT_EQ(CertificateFileFault(c.file), c.fault) << c.file;
}

} // namespace
} // namespace kestrawl
