#include "engine/file_naming.hpp"

#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <ostream>
#include <string>

namespace kestrawl {
namespace {

struct SequenceCase {
  SequenceNameSettings settings;
  int32_t value1;
  int32_t value2;
  std::string extension;
  std::string name;
};

void PrintTo(const SequenceCase &c, std::ostream *os) {
  const SequenceNameSettings &s = c.settings;
  *os << "folder '" << s.destFolder << "', prefix '" << s.filePrefix << "', alphabet " << s.alphabet
      << ", widths " << s.digitCount1 << "/" << s.digitCount2 << ", chk1 " << s.chk1 << ", chk2 "
      << s.chk2 << ", values " << c.value1 << "/" << c.value2 << ", extension '" << c.extension
      << "'";
}

class BuildSequenceFileNameCase : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(BuildSequenceFileNameCase, NamesTheItemAfterItsValues) {
  const SequenceCase &c = GetParam();
  EXPECT_EQ(BuildSequenceFileName(c.settings, c.value1, c.value2, c.extension), c.name);
}

const std::string kFolder = "/srv/Downloads";

INSTANTIATE_TEST_SUITE_P(
    Names, BuildSequenceFileNameCase,
    ::testing::Values(
        SequenceCase{{kFolder, "File_", atNumbers, 4, 1, true, false},
                     7,
                     0,
                     ".jpg",
                     "/srv/Downloads/File_0007.jpg"},
        SequenceCase{{kFolder, "File_", atNumbers, 4, 2, true, true},
                     7,
                     3,
                     ".jpg",
                     "/srv/Downloads/File_0007_03.jpg"},
        SequenceCase{{kFolder, "File_", atNumbers, 4, 2, false, true},
                     7,
                     3,
                     ".jpg",
                     "/srv/Downloads/File_0007_03.jpg"},
        SequenceCase{{kFolder, "File_", atAllAlphabet, 1, 1, true, false},
                     27,
                     0,
                     ".jpg",
                     "/srv/Downloads/File_a_27.jpg"},
        SequenceCase{{kFolder, "File_", atAllAlphabet, 1, 1, true, false},
                     1,
                     0,
                     ".jpg",
                     "/srv/Downloads/File_A_1.jpg"},
        SequenceCase{{kFolder, "File_", atAlphaNum, 1, 1, true, true},
                     11,
                     2,
                     ".jpg",
                     "/srv/Downloads/File_A_1_11_2.jpg"},
        SequenceCase{{kFolder, "File_", atAlphaNum, 3, 1, true, false},
                     5,
                     0,
                     ".png",
                     "/srv/Downloads/File_004_5.png"},
        SequenceCase{{kFolder, "File_", atLowerAlpha, 1, 1, true, false},
                     27,
                     0,
                     ".jpg",
                     "/srv/Downloads/File_aa.jpg"},
        SequenceCase{{kFolder, "File_", atUpperAlpha, 1, 1, true, true},
                     27,
                     1,
                     ".jpg",
                     "/srv/Downloads/File_AA_A.jpg"},
        SequenceCase{{kFolder, "File_", atNumbers, 4, 1, true, false},
                     -5,
                     0,
                     "",
                     "/srv/Downloads/File_00-5"},
        SequenceCase{{kFolder, "File_", atNumbers, 1, 1, true, false},
                     7,
                     0,
                     ".php?id=5",
                     "/srv/Downloads/File_7.php?id=5"},
        // The folder text is trimmed and gets a "/" unless it ends in one; a final "\" is
        // part of the folder's name.
        SequenceCase{{" /srv/x/ ", "File_", atNumbers, 4, 1, true, false},
                     7,
                     0,
                     ".jpg",
                     "/srv/x/File_0007.jpg"},
        SequenceCase{{"/srv/x\\", "File_", atNumbers, 1, 1, true, false},
                     7,
                     0,
                     ".jpg",
                     "/srv/x\\/File_7.jpg"},
        SequenceCase{{"", "File_", atNumbers, 4, 1, true, false}, 7, 0, ".jpg", "File_0007.jpg"},
        // The prefix is used exactly as typed.
        SequenceCase{{kFolder, " 50% ", atNumbers, 2, 1, true, false},
                     7,
                     0,
                     ".jpg",
                     "/srv/Downloads/ 50% 07.jpg"},
        SequenceCase{{kFolder, "File_", atNumbers, 4, 1, false, false}, 7, 0, ".jpg", ""},
        SequenceCase{{kFolder, "File_", atNumbers, INT32_MAX, 1, true, false}, 7, 0, ".jpg", ""},
        // Sequence 2's width does not matter while sequence 2 is not in use.
        SequenceCase{{kFolder, "File_", atNumbers, 1, INT32_MAX, true, false},
                     7,
                     0,
                     ".jpg",
                     "/srv/Downloads/File_7.jpg"}));

struct ExtensionCase {
  std::string address;
  std::string extension;
};

void PrintTo(const ExtensionCase &c, std::ostream *os) {
  *os << "'" << c.address << "'";
}

class ExtractURLExtensionCase : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtractURLExtensionCase, TakesTheTextFromTheLastDot) {
  EXPECT_EQ(ExtractURLExtension(GetParam().address), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ExtractURLExtensionCase,
    ::testing::Values(ExtensionCase{"http://h/a/b.png", ".png"},
                      ExtensionCase{"http://h/x.tar.gz", ".gz"},
                      ExtensionCase{"http://h/get.php?id=5", ".php?id=5"},
                      ExtensionCase{"http://h/file.", "."},
                      // Nothing after the last dot may lead into another folder.
                      ExtensionCase{"http://example.com/gallery/0001", ""},
                      ExtensionCase{"http://h/get.php?path=a/b", ""},
                      ExtensionCase{"http://example.com:8080", ""}, ExtensionCase{"a.b\\c", ""},
                      ExtensionCase{"http://h/a.b?t=1:2", ""}, ExtensionCase{"noext", ""},
                      ExtensionCase{"", ""}));

struct ListCase {
  std::string address;
  std::string prefix;
  std::vector<std::string> existing; // files already in the folder
  std::string name;                  // relative to the folder
};

void PrintTo(const ListCase &c, std::ostream *os) {
  *os << "'" << c.address << "', prefix '" << c.prefix << "', " << c.existing.size()
      << " existing file(s)";
}

class BuildListFileNameCase : public ::testing::TestWithParam<ListCase> {};

TEST_P(BuildListFileNameCase, NamesTheItemInsideTheFolder) {
  const ListCase &c = GetParam();
  const test::TempDir dir;
  for (const std::string &f : c.existing) dir.write(f);

  const std::string name = BuildListFileName(dir.path().string(), c.prefix, c.address);

  EXPECT_EQ(name, dir.folder() + c.name);
  EXPECT_FALSE(std::filesystem::is_regular_file(name));
  // Whatever the address, the name stays directly inside the folder.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(name);
  EXPECT_EQ(resolved.parent_path(), std::filesystem::canonical(dir.path())) << resolved;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BuildListFileNameCase,
    ::testing::Values(
        ListCase{"http://h/a/b.png", "P_", {}, "P_b.png"},
        ListCase{"http://h/a/b.png", "P_", {"P_b.png"}, "P_b (2).png"},
        ListCase{"http://h/a/b.png", "P_", {"P_b.png", "P_b (2).png"}, "P_b (3).png"},
        ListCase{"http://h/a/b.png", "", {}, "b.png"}, ListCase{"http://h/dir/", "P_", {}, "P_"},
        ListCase{"http://h/get.php?id=5", "P_", {}, "P_get.php?id=5"},
        ListCase{"plain", "P_", {}, "P_plain"},
        // "/", "\" and ":" all end the last part, whatever the platform.
        ListCase{"http://h/a\\..\\..\\x.png", "P_", {}, "P_x.png"},
        ListCase{"C:\\x\\y.png", "P_", {}, "P_y.png"}, ListCase{"ftp:evil", "P_", {}, "P_evil"},
        ListCase{"http://h/a/b.png?u=../../x", "P_", {}, "P_x"},
        // A last part of "." or ".." names no file, like an address ending in "/".
        ListCase{"http://h/a/..", "P_", {}, "P_"}, ListCase{"http://h/a/.", "P_", {}, "P_"},
        ListCase{"http://h/a/...", "P_", {}, "P_..."}));

TEST(BuildListFileName, ADotLastPartWithoutPrefixNeverNamesTheParentFolder) {
  const test::TempDir dir;
  for (const char *address : {"http://h/a/..", "http://h/..", "..", "http://h/a/."}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(BuildListFileName(dir.path().string(), "", address), dir.folder());
  }
}

TEST(BuildListFileName, AFinalBackslashIsPartOfTheFolderName) {
  const test::TempDir dir;
  const std::string folder = dir.folder() + "pics\\";
  std::filesystem::create_directory(folder);
  dir.write("pics\\P_b.png"); // beside the folder, where a "\" separator would have led
  EXPECT_EQ(BuildListFileName(" " + folder + " ", "P_", "http://h/b.png"), folder + "/P_b.png");
  dir.write("pics\\/P_b.png");
  EXPECT_EQ(BuildListFileName(folder, "P_", "http://h/b.png"), folder + "/P_b (2).png");
}

TEST(BuildListFileName, TrimsTheFolderText) {
  const test::TempDir dir;
  EXPECT_EQ(BuildListFileName("  " + dir.path().string() + "\t", "P_", "http://h/b.png"),
            dir.folder() + "P_b.png");
}

} // namespace
} // namespace kestrawl

namespace kestrawl {
namespace {

TEST(BuildListFileName, AFolderNameNamesOnlyAnAddressEndingInASlash) {
  const test::TempDir dir;
  const std::string index = "index.html";
  EXPECT_EQ(BuildListFileName(dir.path().string(), "P_", "http://h/dir/", {}, index),
            dir.folder() + "P_index.html");
  dir.write("P_index.html");
  EXPECT_EQ(BuildListFileName(dir.path().string(), "P_", "http://h/", {}, index),
            dir.folder() + "P_index (2).html");
  // Other addresses without a last part keep their names.
  EXPECT_EQ(BuildListFileName(dir.path().string(), "P_", "http://h/a/..", {}, index),
            dir.folder() + "P_");
  EXPECT_EQ(BuildListFileName(dir.path().string(), "P_", "http://h:", {}, index),
            dir.folder() + "P_");
  EXPECT_EQ(ListFileNameBeforeUnique(dir.path().string(), "", "http://h/x/", index),
            dir.folder() + "index.html");
}

// The user information of an address ("user:password@") is never part of a name.
TEST(NamesWithoutUserInformation, APasswordNeverBecomesPartOfAName) {
  EXPECT_EQ(
      ListFileNameBeforeUnique("/d/", "File_", "http://user:secretpw@plain.test", "index.html"),
      "/d/File_plain.test");
  EXPECT_EQ(ListFileNameBeforeUnique("/d/", "File_", "http://user:secret.pw@plain", "index.html"),
            "/d/File_plain");
  EXPECT_EQ(ListFileNameBeforeUnique("/d/", "File_", "http://user:pw@host/a/b.jpg", "index.html"),
            "/d/File_b.jpg");
  EXPECT_EQ(ExtractURLExtension("http://user:secret.pw@host"), "");
  EXPECT_EQ(ExtractURLExtension("http://user:pw@host/a.jpg"), ".jpg");
}

} // namespace
} // namespace kestrawl
