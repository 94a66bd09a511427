/*
 * Tests ShellTargetUrl, which keeps text with a web or ftp scheme as it stands and turns anything
 * else into a file URL. A relative name is resolved against the current directory, and % and # are
 * escaped. The tests also cover ShellExecuteOpen refusing an empty or missing target, and
 * RecordedShell, which while alive records each target and gives its fixed answer, the newest
 * instance taking precedence.
 */
#include "platform/shell.hpp"

#include "fixtures/temp_dir.hpp"

#include <QDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kestrawl {
namespace {

// target is the text given; url is the expected string form of the result.
struct UrlCase {
  const char *target;
  std::string url;
};

void PrintTo(const UrlCase &c, std::ostream *os) {
  *os << '"' << c.target << '"';
}

class ShellTarget : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ShellTarget, IsAWebAddressAsItStandsOrALocalFile) {
  EXPECT_EQ(ShellTargetUrl(GetParam().target).toString().toStdString(), GetParam().url);
}

// In "/srv/50%#1", % and # become %25 and %23. "downloads" is resolved against the current
// directory as it is when the cases are built, and the empty target gives an empty URL.
INSTANTIATE_TEST_SUITE_P(
    Targets, ShellTarget,
    ::testing::Values(UrlCase{"https://www.example.com/", "https://www.example.com/"},
                      UrlCase{"http://example.org/a?b=1", "http://example.org/a?b=1"},
                      UrlCase{"ftp://example.net/pub", "ftp://example.net/pub"},
                      UrlCase{"/home/ann/My Pictures/", "file:///home/ann/My Pictures/"},
                      UrlCase{"/srv/50%#1", "file:///srv/50%25%231"},
                      UrlCase{"downloads",
                              "file://" + QDir::currentPath().toStdString() + "/downloads"},
                      UrlCase{"", ""}));

TEST(ShellExecuteOpen, RefusesAnEmptyTargetAndAMissingPath) {
  // The temporary directory exists, but its "missing" child is never created, so the second call
  // names a path that is not there.
  kestrawl::test::TempDir dir;
  EXPECT_FALSE(ShellExecuteOpen(""));
  EXPECT_FALSE(ShellExecuteOpen((dir.path() / "missing").string()));
}

TEST(RecordedShell, RecordsEachTargetAndTheNewestAnswers) {
  RecordedShell outer(true);
  {
    // While inner lives it answers false for every open and records the target; once it is gone,
    // outer's true answer applies again.
    RecordedShell inner(false);
    EXPECT_FALSE(ShellExecuteOpen("https://www.example.com/"));
    ASSERT_EQ(inner.Opened().size(), 1u);
    EXPECT_EQ(inner.Opened()[0], "https://www.example.com/");
  }
  EXPECT_TRUE(ShellExecuteOpen("/tmp/"));
  ASSERT_EQ(outer.Opened().size(), 1u);
  EXPECT_EQ(outer.Opened()[0], "/tmp/");
}

} // namespace
} // namespace kestrawl
