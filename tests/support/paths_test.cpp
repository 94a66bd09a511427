#include "support/paths.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kestrawl {
namespace {

struct SlashCase {
  std::string path;
  std::string result;
};

void PrintTo(const SlashCase &c, std::ostream *os) {
  *os << "'" << c.path << "'";
}

class AddTrailingSlashCase : public ::testing::TestWithParam<SlashCase> {};

TEST_P(AddTrailingSlashCase, TrimsAndEndsInASeparator) {
  EXPECT_EQ(AddTrailingSlash(GetParam().path), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, AddTrailingSlashCase,
    ::testing::Values(SlashCase{"  /files  ", "/files/"}, SlashCase{"/files/", "/files/"},
                      SlashCase{"/files\\", "/files\\/"}, SlashCase{" /srv/x/ ", "/srv/x/"},
                      SlashCase{"\t/srv/x\r\n", "/srv/x/"}, SlashCase{"relative", "relative/"},
                      SlashCase{"/", "/"}, SlashCase{"   ", ""}, SlashCase{"", ""},
                      // Only "/" separates here: a final "\" belongs to the folder's name.
                      SlashCase{" /srv/pics\\ ", "/srv/pics\\/"},
                      SlashCase{"/srv/pics\\/", "/srv/pics\\/"}, SlashCase{"\\", "\\/"}));

struct SplitCase {
  std::string path;
  std::string folder;
  std::string name;
  std::string extension;
  std::string baseName;
};

void PrintTo(const SplitCase &c, std::ostream *os) {
  *os << "'" << c.path << "'";
}

class SplitPath : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPath, GivesFolderNameExtensionAndBaseName) {
  const SplitCase &c = GetParam();
  EXPECT_EQ(ExtractFilePath(c.path), c.folder);
  EXPECT_EQ(ExtractFileName(c.path), c.name);
  EXPECT_EQ(ExtractFileExt(c.path), c.extension);
  EXPECT_EQ(ExtractFileBaseName(c.path), c.baseName);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPath,
    ::testing::Values(SplitCase{"/a.b/file.tar.gz", "/a.b/", "file.tar.gz", ".gz", "file.tar"},
                      SplitCase{"/a.b/file", "/a.b/", "file", "", "file"},
                      SplitCase{"/dir/.jpg", "/dir/", ".jpg", ".jpg", ""},
                      SplitCase{"file.txt", "", "file.txt", ".txt", "file"},
                      SplitCase{"dir/", "dir/", "", "", ""}, SplitCase{"", "", "", "", ""},
                      SplitCase{"/d/name.", "/d/", "name.", ".", "name"},
                      // "/" is the only separator: a backslash or a colon is part of the name.
                      SplitCase{"C:\\a\\b.txt", "", "C:\\a\\b.txt", ".txt", "C:\\a\\b"},
                      SplitCase{"/x/a:b.c", "/x/", "a:b.c", ".c", "a:b"}));

} // namespace
} // namespace kestrawl
