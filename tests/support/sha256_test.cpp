#include "support/file_writer.hpp"
#include "support/sha256.hpp"

#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
    ASSERT_TRUE(
        writer.Write(content.data() + at, std::min<size_t>(1000, content.size() - at), error));
  }
  ASSERT_TRUE(writer.Commit(error)) << error;
  EXPECT_EQ(writer.BytesWritten(), static_cast<int64_t>(content.size()));
  EXPECT_EQ(writer.ContentSha256(), Sha256Hex(content));
  EXPECT_EQ(Sha256OfFile(name), Sha256Hex(content));
  EXPECT_EQ(Sha256OfFile(dir.folder() + "none"), "");
}

// A body long enough to be hashed on the writer's own thread has the same digest, however it
// is cut into pieces, when its digest is asked for part-way, when a partial file's bytes come
// first, and when the file starts again.
TEST(Sha256Test, ALongBodyHashedOnTheWritersThreadHasTheSameDigest) {
  std::string content;
  for (int64_t i = 0; i < 3 * kHashOnThreadFrom + 12345; ++i) {
    content += static_cast<char>(i * 7 % 251);
  }
  const int64_t kept = kHashOnThreadFrom + 777;
  struct Case {
    const char *name;
    int64_t keepBytes;
    bool startAgain;
  };
  for (const Case &c :
       {Case{"new", 0, false}, Case{"resumed", kept, false}, Case{"started again", kept, true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string name = dir.folder() + "f.bin";
    const std::string partial = name + ".part";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(partial, content.substr(0, kept), error)) << error;
    AtomicFileWriter writer(name);
    writer.UsePartialFile(partial, c.keepBytes);
    ASSERT_TRUE(writer.Open(error)) << error;
    if (c.startAgain) {
      ASSERT_TRUE(writer.Write(content.data() + kept, 5000, error));
      ASSERT_TRUE(writer.StartAgain(error)) << error;
    }
    const size_t from = c.startAgain ? 0 : static_cast<size_t>(c.keepBytes);
    const size_t halfway = from + (content.size() - from) / 2;
    // Pieces of many lengths, 16 KiB the commonest, as the HTTP client hands them over.
    size_t at = from;
    for (size_t piece = 0; at < content.size(); ++piece) {
      const size_t size =
          std::min<size_t>(piece % 5 == 0 ? 1 + piece % 4093 : 16384, content.size() - at);
      ASSERT_TRUE(writer.Write(content.data() + at, size, error)) << error;
      at += size;
      if (at >= halfway && at - size < halfway) {
        EXPECT_EQ(writer.ContentSha256(), Sha256Hex(std::string_view(content).substr(0, at)));
      }
    }
    ASSERT_TRUE(writer.Commit(error)) << error;
    EXPECT_EQ(writer.ContentSha256(), Sha256Hex(content));
    EXPECT_EQ(Sha256OfFile(name), Sha256Hex(content));
  }
}

} // namespace
} // namespace kestrawl
