#include "support/sha256.hpp"
#include "support/file_writer.hpp"

#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

namespace kestrawl {
namespace {

TEST(Sha256Test, KnownDigests) {
  struct Case {
    std::string bytes;
    const char *digest;
  };
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case &c : cases) EXPECT_EQ(Sha256Hex(c.bytes), c.digest) << c.bytes.size();
}

// The writer hashes what it writes, piece by piece, and the digest is that of the whole file.
TEST(Sha256Test, TheFileWriterHashesTheBodyAsItIsWritten) {
  test::TempDir dir;
  const std::string name = dir.folder() + "f.bin";
  std::string content;
  for (int i = 0; i < 70000; ++i) content += static_cast<char>(i * 7 % 251);
  AtomicFileWriter writer(name);
  std::string error;
  ASSERT_TRUE(writer.Open(error)) << error;
  for (size_t at = 0; at < content.size(); at += 1000) {
    ASSERT_TRUE(writer.Write(content.data() + at, std::min<size_t>(1000, content.size() - at),
                             error));
  }
  ASSERT_TRUE(writer.Commit(error)) << error;
  EXPECT_EQ(writer.BytesWritten(), static_cast<int64_t>(content.size()));
  EXPECT_EQ(writer.ContentSha256(), Sha256Hex(content));
  EXPECT_EQ(Sha256OfFile(name), Sha256Hex(content));
  EXPECT_EQ(Sha256OfFile(dir.folder() + "none"), "");
}

} // namespace
} // namespace kestrawl
