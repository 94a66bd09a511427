#include "engine/certificate_file.hpp"

#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrawl {
namespace {

TEST(CertificateFileFault, NamesWhatKeepsAFileFromBeingUsed) {
  const test::TempDir dir;
  // A certificate far into a file, past the first pieces read, still counts.
  const std::string bundle = dir.write("bundle.pem", std::string(200 * 1024, '#') +
                                                         "\n-----BEGIN CERTIFICATE-----\nMIIB\n");
  const std::string notes = dir.write("notes.pem", "-----BEGIN PRIVATE KEY-----\n");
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
  };
  for (const auto &c : cases) EXPECT_EQ(CertificateFileFault(c.file), c.fault) << c.file;
}

} // namespace
} // namespace kestrawl
