#include "support/unique_file_name.hpp"

#include "fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

namespace fs = std::filesystem;

// Names are relative to a fresh temporary folder; an empty result stays empty.
struct UniqueCase {
  std::vector<std::string> files;   // existing files
  std::vector<std::string> folders; // existing folders
  std::string wanted;
  std::string style;
  int32_t digitCount;
  std::string result;
};

void PrintTo(const UniqueCase &c, std::ostream *os) {
  *os << "'" << c.wanted << "', style '" << c.style << "', " << c.digitCount << " digits, with";
  for (const std::string &f : c.files) *os << " '" << f << "'";
  for (const std::string &f : c.folders) *os << " folder '" << f << "'";
}

class MakeUniqueFileNameCase : public ::testing::TestWithParam<UniqueCase> {};

TEST_P(MakeUniqueFileNameCase, GivesTheFirstFreeCandidate) {
  const UniqueCase &c = GetParam();
  const test::TempDir dir;
  for (const std::string &f : c.files) dir.write(f);
  for (const std::string &f : c.folders) fs::create_directories(dir.path() / f);

  const std::string result = MakeUniqueFileName(dir.folder() + c.wanted, c.style, c.digitCount);

  EXPECT_EQ(result, c.result.empty() ? std::string() : dir.folder() + c.result);
  if (!result.empty()) {
    EXPECT_FALSE(fs::is_regular_file(result));
  }
}

INSTANTIATE_TEST_SUITE_P(
    RoundBrackets, MakeUniqueFileNameCase,
    ::testing::Values(
        UniqueCase{{}, {}, "d/pic.jpg", "(", 0, "d/pic.jpg"},
        UniqueCase{{"d/pic.jpg"}, {}, "d/pic.jpg", "(", 0, "d/pic (2).jpg"},
        UniqueCase{{"d/pic.jpg", "d/pic (2).jpg"}, {}, "d/pic.jpg", "(", 0, "d/pic (3).jpg"},
        UniqueCase{{"d/pic (7).jpg"}, {}, "d/pic (7).jpg", "(", 0, "d/pic (8).jpg"},
        UniqueCase{{"d/pic(7).jpg"}, {}, "d/pic(7).jpg", "(", 0, "d/pic (8).jpg"},
        UniqueCase{
            {"d/pic (7).jpg", "d/pic (8).jpg"}, {}, "d/pic (7).jpg", "(", 0, "d/pic (9).jpg"},
        UniqueCase{{"d/pic (0).jpg"}, {}, "d/pic (0).jpg", "(", 0, "d/pic (0) (2).jpg"},
        UniqueCase{{"d/pic (x).jpg"}, {}, "d/pic (x).jpg", "(", 0, "d/pic (x) (2).jpg"},
        // The number is read as StrToIntDef reads one, hexadecimal included.
        UniqueCase{{"d/pic ($A).jpg"}, {}, "d/pic ($A).jpg", "(", 0, "d/pic (11).jpg"},
        UniqueCase{{"d (2)/pic (2).jpg"}, {}, "d (2)/pic (2).jpg", "(", 0, "d (2)/pic (3).jpg"},
        UniqueCase{{"d (3)/pic.jpg"}, {}, "d (3)/pic.jpg", "(", 0, "d (3)/pic (2).jpg"},
        UniqueCase{{"d/readme"}, {}, "d/readme", "(", 0, "d/readme (2)"},
        UniqueCase{{"d.x/pic"}, {}, "d.x/pic", "(", 0, "d.x/pic (2)"},
        UniqueCase{{"d/pic (20000000).jpg"}, {}, "d/pic (20000000).jpg", "(", 0, ""},
        UniqueCase{
            {"d/pic (19999999).jpg"}, {}, "d/pic (19999999).jpg", "(", 0, "d/pic (20000000).jpg"},
        // Every candidate taken: the empty text, never the name of an existing file.
        UniqueCase{{"d/pic (19999999).jpg", "d/pic (20000000).jpg"},
                   {},
                   "d/pic (19999999).jpg",
                   "(",
                   0,
                   ""},
        // A folder of the name is not a file.
        UniqueCase{{"d/pic.jpg"}, {"d/pic (2).jpg"}, "d/pic.jpg", "(", 0, "d/pic (2).jpg"},
        UniqueCase{{}, {"d/pic.jpg"}, "d/pic.jpg", "(", 0, "d/pic.jpg"}));

INSTANTIATE_TEST_SUITE_P(
    OtherStyles, MakeUniqueFileNameCase,
    ::testing::Values(
        UniqueCase{{"d/pic [4].jpg"}, {}, "d/pic [4].jpg", "[", 0, "d/pic [5].jpg"},
        UniqueCase{{"d/pic.jpg"}, {}, "d/pic.jpg", "[", 0, "d/pic [2].jpg"},
        UniqueCase{{"d/pic_4.jpg"}, {}, "d/pic_4.jpg", "_", 0, "d/pic_5.jpg"},
        // No spaces are removed for a style other than a bracket.
        UniqueCase{{"d/pic _4.jpg"}, {}, "d/pic _4.jpg", "_", 0, "d/pic _5.jpg"},
        UniqueCase{{"d/pic.jpg"}, {}, "d/pic.jpg", "", 0, "d/pic2.jpg"},
        UniqueCase{{"d/pic.jpg", "d/pic2.jpg"}, {}, "d/pic.jpg", "", 0, "d/pic3.jpg"},
        // An empty style continues no number.
        UniqueCase{{"d/pic5.jpg"}, {}, "d/pic5.jpg", "", 0, "d/pic52.jpg"},
        // A style of two characters never finds its number: the walk takes the whole stem.
        UniqueCase{{"d/pic--4.jpg"}, {}, "d/pic--4.jpg", "--", 0, "d/pic--4--2.jpg"}));

INSTANTIATE_TEST_SUITE_P(
    DigitCounts, MakeUniqueFileNameCase,
    ::testing::Values(UniqueCase{{}, {}, "d/pic.jpg", "(", 3, "d/pic (001).jpg"},
                      UniqueCase{{"d/pic.jpg"}, {}, "d/pic.jpg", "(", 3, "d/pic (001).jpg"},
                      UniqueCase{{"d/pic (001).jpg"}, {}, "d/pic.jpg", "(", 3, "d/pic (002).jpg"},
                      // With a digit count no existing number is continued.
                      UniqueCase{
                          {"d/pic (7).jpg"}, {}, "d/pic (7).jpg", "(", 3, "d/pic (7) (001).jpg"},
                      UniqueCase{{}, {}, "d/pic.jpg", "[", 2, "d/pic [01].jpg"},
                      UniqueCase{{}, {}, "d/pic.jpg", "_", 2, "d/pic_01.jpg"},
                      UniqueCase{{"d/pic-09.jpg"}, {}, "d/pic.jpg", "-", 2, "d/pic-01.jpg"},
                      UniqueCase{{"d/pic-01.jpg"}, {}, "d/pic.jpg", "-", 2, "d/pic-02.jpg"},
                      UniqueCase{{}, {}, "d/pic.jpg", "(", 1, "d/pic (1).jpg"},
                      UniqueCase{{}, {}, "d/pic.jpg", "(", -2, "d/pic (1).jpg"},
                      UniqueCase{{}, {}, "d/pic.jpg", "(", kMostUniqueDigits + 1, ""}));

// Changes the working folder for one test, so that names without a folder part are real.
class WorkingFolder {
public:
  explicit WorkingFolder(const fs::path &folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolder() { fs::current_path(saved_); }
  WorkingFolder(const WorkingFolder &) = delete;
  WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
  fs::path saved_;
};

TEST(MakeUniqueFileName, ReadsAWholeStemWithoutFolderAsTheNumber) {
  const test::TempDir dir;
  const WorkingFolder here(dir.path());
  dir.write("7.jpg");
  dir.write("plain.jpg");
  EXPECT_EQ(MakeUniqueFileName("7.jpg", "(", 0), "7 (8).jpg");
  EXPECT_EQ(MakeUniqueFileName("plain.jpg", "(", 0), "plain (2).jpg");
  EXPECT_EQ(MakeUniqueFileName("free.jpg", "(", 0), "free.jpg");
}

// A link that leads nowhere is taken: a file written to its name would land elsewhere.
TEST(MakeUniqueFileName, TakesALinkThatLeadsNowhereAsAnExistingFile) {
  const test::TempDir dir;
  fs::create_symlink(dir.path() / "missing" / "target", dir.path() / "pic.jpg");
  EXPECT_EQ(MakeUniqueFileName(dir.folder() + "pic.jpg", "(", 0), dir.folder() + "pic (2).jpg");
}

TEST(MakeUniqueFileName, CountsANameThatCannotBeCheckedAsFree) {
  const test::TempDir dir;
  const std::string tooLong = dir.folder() + std::string(300, 'n') + ".jpg";
  EXPECT_EQ(MakeUniqueFileName(tooLong, "(", 0), tooLong);
}

} // namespace
} // namespace kestrawl
