// Names that must not lead the file routines out of their folder or onto another file: brackets
// and numbers in the folder part of a unique name, and NUL bytes in a name to be written.

#include "support/file_writer.hpp"
#include "support/unique_file_name.hpp"

#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;

// A taken name in a folder whose own name holds what the continued number looks for.
struct FolderCase {
  std::string folder; // below the temporary folder
  std::string taken;  // the wanted name, already a file in that folder
  std::string style;
  std::string result; // in that folder
};

void PrintTo(const FolderCase &c, std::ostream *os) {
  *os << "'" << c.folder << "/" << c.taken << "', style '" << c.style << "'";
}

class UniqueNameInBracketedFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UniqueNameInBracketedFolder, NeverCutsTheFolderPart) {
  const FolderCase &c = GetParam();
  const test::TempDir dir;
  const std::string folder = dir.folder() + c.folder + "/";
  dir.write(c.folder + "/" + c.taken);

  EXPECT_EQ(MakeUniqueFileName(folder + c.taken, c.style, 0), folder + c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UniqueNameInBracketedFolder,
    ::testing::Values(
        // The number read with its ")" left out is "12"; "(12" stands only in the folder.
        FolderCase{"d (12", "y (1)2)", "(", "y (1)2) (13)"},
        FolderCase{"d (12)", "y (1)2).png", "(", "y (1)2) (13).png"},
        FolderCase{"d [34", "p [3]4]", "[", "p [3]4] [35]"},
        // The number in the file name is still continued with such a folder.
        FolderCase{"d (7)", "pic (7).jpg", "(", "pic (8).jpg"},
        FolderCase{"d (12", "pic (12).jpg", "(", "pic (13).jpg"}));

TEST(WriteFileAtomically, RefusesANameWithANulByte) {
  const test::TempDir dir;
  // The system would read the name only up to the NUL and write over "keep.bin".
  const std::string kept = dir.write("keep.bin", "old content");
  const std::string name = kept + std::string("\0.sh", 4);
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(name, "new content", error));
  EXPECT_EQ(error, "Cannot create file \"" + name + "\". Invalid argument");
  EXPECT_EQ(test::ReadWholeFile(kept), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace kestrawl
