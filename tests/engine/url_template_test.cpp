/*
 * Checks the URL template functions against tables of expected results. FormatURLTemplate is a
 * printf-like formatter that accepts only "s" conversions, with an optional index, width,
 * precision and "*". ExpandURLTemplate picks its arguments from the two sequence flags, formats
 * the template, and then replaces the "{~1}" and "{~2}" markers. BuildURL first turns two values
 * into text from the settings. GetListURL, SequencesInTemplate and FindTemplateFault are also
 * covered. Each parameterised suite pairs a case struct with a PrintTo overload, so a failing case
 * is reported by its template.
 */
#include "engine/url_template.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrawl {
namespace {

// One FormatURLTemplate call, with the template, the arguments in order and the expected address.
// A missing address means the call must return no value at all, which is not the same as an empty
// string: "%" and "" both give "".
struct FormatCase {
  std::string webSite;
  std::vector<std::string> arguments;
  std::optional<std::string> address; // nothing: formatting fails
};

// gtest calls this to name a failing parameter. Only the template and the argument count are
// printed, so the 40000-character arguments in HugeCounts do not swamp the output.
void PrintTo(const FormatCase &c, std::ostream *os) {
  *os << "'" << c.webSite << "' with " << c.arguments.size() << " argument(s)";
}

class FormatURLTemplateCase : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatURLTemplateCase, FormatsOrFails) {
  const FormatCase &c = GetParam();
  // The optionals are compared whole, so an empty result and a failure are told apart.
  EXPECT_EQ(FormatURLTemplate(c.webSite, c.arguments), c.address);
}

// Left empty, so it compares equal only to a failed formatting.
const std::optional<std::string> kFails;

// Traces: "%5s" pads "ab" on the left to five characters and "%-5s" pads it on the right. A width
// below the length cuts nothing, so "%1s" on "abc" keeps "abc", while the precision does cut:
// "%.1s" gives "a" and "%.s" gives nothing. "%S" works like "%s". An index "n:" picks argument n,
// counting from 0, and the next plain conversion goes on after it, so the last "%s" in
// "%1:s-%0:s-%s" takes "b". Extra arguments are ignored, but too few make the call fail.
INSTANTIATE_TEST_SUITE_P(
    Conversions, FormatURLTemplateCase,
    ::testing::Values(
        FormatCase{"a%sb", {"007"}, "a007b"}, FormatCase{"x%s/y%s", {"a", "ab"}, "xa/yab"},
        FormatCase{"img%S.jpg", {"7"}, "img7.jpg"}, FormatCase{"plain", {"7"}, "plain"},
        FormatCase{"p%s", {"a", "b"}, "pa"}, FormatCase{"x%s/y%s", {"1"}, kFails},
        FormatCase{"%5s", {"ab"}, "   ab"}, FormatCase{"%-5s|", {"ab"}, "ab   |"},
        FormatCase{"%1s", {"abc"}, "abc"}, FormatCase{"%.1s", {"abc"}, "a"},
        FormatCase{"%5.2s", {"abc"}, "   ab"}, FormatCase{"%-4.2s|", {"abc"}, "ab  |"},
        FormatCase{"%.s", {"abc"}, ""}, FormatCase{"%-s", {"a"}, "a"},
        FormatCase{"%1:s-%0:s-%s", {"a", "b"}, "b-a-b"}, FormatCase{"%0:s%0:s", {"a", "b"}, "aa"},
        FormatCase{"%2:s", {"a", "b"}, kFails}, FormatCase{"%1:5s", {"a", "b"}, "    b"},
        // "*" uses up an argument and counts as 0.
        FormatCase{"%*s", {"abc", "d"}, "d"}, FormatCase{"%.*s", {"abc", "d"}, ""},
        FormatCase{"%*s", {"abc"}, kFails}));

// A "%" that starts neither "%%" nor an "s" conversion fails the whole call, as "%20f" inside
// "my%20file%s" and "%2F" do. "%%" writes one "%", and "%:s" fails because no index stands before
// the colon.
INSTANTIATE_TEST_SUITE_P(Percents, FormatURLTemplateCase,
                         ::testing::Values(FormatCase{"my%20file%s", {"7"}, kFails},
                                           FormatCase{"my%%20file%s", {"7"}, "my%20file7"},
                                           FormatCase{"a%2F%s", {"7"}, kFails},
                                           FormatCase{"%d", {"7"}, kFails},
                                           FormatCase{"%:s", {"7"}, kFails},
                                           FormatCase{"%%", {}, "%"},
                                           FormatCase{"%%%s", {"a"}, "%a"},
                                           // A template that ends inside a conversion drops it.
                                           FormatCase{"img%s.jpg%", {"7"}, "img7.jpg"},
                                           FormatCase{"img%s.jpg%5", {"7"}, "img7.jpg"},
                                           FormatCase{"img%s%1:", {"7", "8"}, "img7"},
                                           FormatCase{"img%s%-3.", {"7"}, "img7"},
                                           FormatCase{"%", {}, ""}, FormatCase{"", {}, ""}));

// The results show a limit of 65536 characters. "%65536s" on "1" gives 65536 characters and
// passes, while one extra leading character in "a%65536s" fails. "%s%s" over 40000 and 30000
// characters, 70000 in all, also fails. Widths and indexes too large to hold fail, but an overlong
// precision only cuts, so it still gives "img1".
INSTANTIATE_TEST_SUITE_P(
    HugeCounts, FormatURLTemplateCase,
    ::testing::Values(FormatCase{"img%2000000000s", {"1"}, kFails},
                      FormatCase{"img%99999999999999999999s", {"1"}, kFails},
                      FormatCase{"img%-2000000000s", {"1"}, kFails},
                      FormatCase{"img%99999999999999999999:s", {"1"}, kFails},
                      FormatCase{"img%.99999999999999999999s", {"1"}, "img1"},
                      FormatCase{"%65536s", {"1"}, std::string(65535, ' ') + "1"},
                      FormatCase{"a%65536s", {"1"}, kFails},
                      FormatCase{
                          "%s%s", {std::string(40000, 'a'), std::string(30000, 'b')}, kFails}));

// One ExpandURLTemplate call. chk1 and chk2 say which sequences are in use, t1 and t2 are their
// value texts, and an empty address means the call gave nothing.
struct ExpandCase {
  std::string webSite;
  bool chk1;
  bool chk2;
  std::string t1;
  std::string t2;
  std::string address;
};

void PrintTo(const ExpandCase &c, std::ostream *os) {
  *os << "'" << c.webSite << "', chk1 " << c.chk1 << ", chk2 " << c.chk2 << ", T1 '" << c.t1
      << "', T2 '" << c.t2 << "'";
}

class ExpandURLTemplateCase : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandURLTemplateCase, FormatsThenReplacesTheMarkers) {
  const ExpandCase &c = GetParam();
  EXPECT_EQ(ExpandURLTemplate(c.webSite, c.chk1, c.chk2, c.t1, c.t2), c.address);
}

// Traces: with chk1 alone there is one argument, so "x%s/y%s" fails. With neither flag, even
// "{~1}" gives "". chk2 alone still fills "%s" with T1. Each marker is replaced whatever the
// flags, so "{~2}/%s/{~1}{~1}" with T1 "7" and T2 "00" gives "00/7/77". In "%%{~1}%s", formatting
// first gives "%{~1}1" and the marker then makes it "%11".
INSTANTIATE_TEST_SUITE_P(
    Templates, ExpandURLTemplateCase,
    ::testing::Values(ExpandCase{"a%sb", true, false, "007", "0000", "a007b"},
                      ExpandCase{"x%s/y%s", true, true, "a", "ab", "xa/yab"},
                      ExpandCase{"p%s/{~1}", true, false, "05", "00", "p05/05"},
                      ExpandCase{"p%s-{~2}", true, true, "1", "2", "p1-2"},
                      ExpandCase{"{~2}/%s/{~1}{~1}", true, false, "7", "00", "00/7/77"},
                      ExpandCase{"x%s/y%s", true, false, "1", "2", ""},
                      ExpandCase{"a%s", false, false, "1", "2", ""},
                      ExpandCase{"{~1}", false, false, "1", "2", ""},
                      ExpandCase{"a%s", false, true, "1", "2", "a1"},
                      // Markers are matched exactly and only after the formatting.
                      ExpandCase{"%s{~ 1}{~1 }", true, false, "1", "2", "1{~ 1}{~1 }"},
                      ExpandCase{"my%20{~1}%s", true, false, "1", "2", ""},
                      ExpandCase{"%%{~1}%s", true, false, "1", "2", "%11"}));

TEST(ExpandURLTemplate, MarkersThatWouldMakeTheAddressTooLongFail) {
  std::string firsts;
  std::string seconds;
  // Ten thousand markers of four characters each, 40000 characters before "%s" is added.
  for (int i = 0; i < 10000; ++i) firsts += "{~1}", seconds += "{~2}";
  // 40002 characters before the markers are replaced, 100002 after.
  EXPECT_EQ(ExpandURLTemplate(firsts + "%s", true, false, "1234567890", "2"), "");
  // The "{~2}" markers are replaced even with chk2 false, and ten characters each make the address
  // too long.
  EXPECT_EQ(ExpandURLTemplate(seconds + "%s", true, false, "1", "1234567890"), "");
  // Six characters a marker give 10000 × 6 + 6 = 60006 characters, which the call still returns.
  EXPECT_EQ(ExpandURLTemplate(firsts + "%s", true, false, "123456", "2").size(), 60006u);
}

// One BuildURL call. The alphabet and digitCount1/digitCount2 say how value1 and value2 become
// text, and the address is "" when none is made.
struct BuildCase {
  TemplateSettings settings;
  int32_t value1;
  int32_t value2;
  std::string address;
};

void PrintTo(const BuildCase &c, std::ostream *os) {
  const TemplateSettings &s = c.settings;
  *os << "'" << s.webSite << "', chk1 " << s.chk1 << ", chk2 " << s.chk2 << ", alphabet "
      << s.alphabet << ", widths " << s.digitCount1 << "/" << s.digitCount2 << ", values "
      << c.value1 << "/" << c.value2;
}

class BuildURLCase : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildURLCase, GivesTheItemsAddress) {
  const BuildCase &c = GetParam();
  EXPECT_EQ(BuildURL(c.settings, c.value1, c.value2), c.address);
}

// Traces: with atNumbers, 7 at three digits becomes "007" and 9 at three digits becomes "009". An
// alphabet of -1 still writes decimal digits, giving "n07". A digit count of INT32_MAX fails the
// call only when that sequence's text enters the address: "n%s" with it on digitCount1 fails,
// while "plain" and an unused sequence 2 do not.
INSTANTIATE_TEST_SUITE_P(
    Items, BuildURLCase,
    ::testing::Values(
        BuildCase{{"a%sb", true, false, atNumbers, 3, 1}, 7, 0, "a007b"},
        BuildCase{{"x%s/y%s", true, true, atLowerAlpha, 1, 2}, 1, 2, "xa/yab"},
        BuildCase{{"p%s/{~1}", true, false, atNumbers, 2, 1}, 5, 0, "p05/05"},
        BuildCase{{"p%s-{~2}", true, true, atNumbers, 1, 3}, 4, 9, "p4-009"},
        // The value text of sequence 2 is made also when only sequence 1 is in use.
        BuildCase{{"{~2}/%s", true, false, atNumbers, 1, 2}, 7, 0, "00/7"},
        BuildCase{{"img%S.jpg", true, false, atNumbers, 1, 1}, 3, 0, "img3.jpg"},
        BuildCase{{"img%s.jpg%", true, false, atNumbers, 1, 1}, 3, 0, "img3.jpg"},
        BuildCase{{"my%20file%s", true, false, atNumbers, 1, 1}, 3, 0, ""},
        BuildCase{{"my%%20file%s", true, false, atNumbers, 1, 1}, 3, 0, "my%20file3"},
        BuildCase{{"a%s", false, false, atNumbers, 1, 1}, 3, 0, ""},
        BuildCase{{"x%s/y%s", true, false, atNumbers, 1, 1}, 1, 2, ""},
        BuildCase{{"n%s", true, false, -1, 2, 1}, 7, 0, "n07"},
        BuildCase{{"n%s", true, false, atAlphaNum, 1, 1}, 11, 0, "nA"},
        BuildCase{{"img%2000000000s", true, false, atNumbers, 1, 1}, 1, 0, ""},
        // Absurd digit counts: no address holds such a text, and no memory is spent on it.
        BuildCase{{"n%s", true, false, atNumbers, INT32_MAX, 1}, 1, 0, ""},
        BuildCase{{"plain", true, false, atNumbers, INT32_MAX, INT32_MAX}, 1, 0, "plain"},
        BuildCase{{"n%s", true, false, atNumbers, 1, INT32_MAX}, 1, 0, "n1"}));

// Leading and trailing blanks, tabs, line ends and other control characters are removed, while the
// blank inside "a b" stays. A line holding nothing else gives "".
TEST(GetListURL, TrimsBlanksAndControlCharacters) {
  EXPECT_EQ(GetListURL("  http://h/u1 \r"), "http://h/u1");
  EXPECT_EQ(GetListURL("\t\x01http://h/a b\x1F"), "http://h/a b");
  EXPECT_EQ(GetListURL(" \t\r\n"), "");
}

struct SequencesCase {
  std::string webSite;
  bool seq1;
  bool seq2;
};

void PrintTo(const SequencesCase &c, std::ostream *os) {
  *os << "'" << c.webSite << "'";
}

class SequencesInTemplateCase : public ::testing::TestWithParam<SequencesCase> {};

TEST_P(SequencesInTemplateCase, FollowsTheInsertionsAndMarkers) {
  const SequencesCase &c = GetParam();
  const TemplateSequences inUse = SequencesInTemplate(c.webSite);
  EXPECT_EQ(inUse.seq1, c.seq1);
  EXPECT_EQ(inUse.seq2, c.seq2);
}

// One "%s" or "%S", or a "{~1}", marks sequence 1; a second "%s" or a "{~2}" marks sequence 2. The
// check goes by the text "%s" itself, so "%%s", which formats as a literal "%s", still marks
// sequence 1, while "%0:s" adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Templates, SequencesInTemplateCase,
    ::testing::Values(SequencesCase{"http://h/img.jpg", false, false},
                      SequencesCase{"http://h/img%s.jpg", true, false},
                      SequencesCase{"http://h/img%S.jpg", true, false},
                      SequencesCase{"http://h/%s/img%s.jpg", true, true},
                      SequencesCase{"http://h/%s/%S", true, true},
                      SequencesCase{"http://h/{~1}.jpg", true, false},
                      SequencesCase{"http://h/%s/{~2}.jpg", true, true},
                      // Sequence 2 alone still counts: the run then asks for a "%s".
                      SequencesCase{"http://h/{~2}.jpg", false, true},
                      // Only a plain "%s" is an insertion; the longer forms are not counted.
                      SequencesCase{"http://h/%s/%0:s", true, false},
                      SequencesCase{"http://h/%%s", true, false}));

} // namespace
} // namespace kestrawl

namespace kestrawl {
namespace {

struct TemplateFaultCase {
  std::string webSite;
  // Nothing expected: every item expands.
  std::optional<TemplateFault> fault;
};

void PrintTo(const TemplateFaultCase &c, std::ostream *os) {
  *os << c.webSite;
}

class FindTemplateFaultCase : public ::testing::TestWithParam<TemplateFaultCase> {};

TEST_P(FindTemplateFaultCase, NamesTheFirstConversionNoItemExpands) {
  const TemplateFaultCase &c = GetParam();
  const std::optional<TemplateFault> fault = FindTemplateFault(c.webSite);
  // ASSERT stops here, so the fields of an empty optional are never read.
  ASSERT_EQ(fault.has_value(), c.fault.has_value());
  if (fault) {
    EXPECT_EQ(fault->position, c.fault->position);
    EXPECT_EQ(fault->text, c.fault->text);
    EXPECT_EQ(fault->problem, c.fault->problem);
  } else {
    // A template without a fault expands for every item, as the run makes the address.
    const TemplateSequences inUse = SequencesInTemplate(c.webSite);
    EXPECT_NE(ExpandURLTemplate(c.webSite, inUse.seq1, inUse.seq2, "1", "2"), "");
  }
}

// Traces: "%20d" at 12 ends in a letter other than "s". The third "%s" at 16 finds no sequence
// left to take, and "%*s" at 10 reports the same. A template ending after "%" or "%5" is reported
// here, though FormatURLTemplate drops such an ending silently.
INSTANTIATE_TEST_SUITE_P(
    Templates, FindTemplateFaultCase,
    ::testing::Values(
        TemplateFaultCase{"http://h/%s.jpg", std::nullopt},
        TemplateFaultCase{"http://h/my%%20dir/%s/%S.jpg", std::nullopt},
        TemplateFaultCase{"http://h/%-3.2s/%1:s{~2}", std::nullopt},
        TemplateFaultCase{"http://h/my%20dir/%s.jpg", TemplateFault{12, "%20d", "is not %s"}},
        TemplateFaultCase{"http://h/%s%d", TemplateFault{12, "%d", "is not %s"}},
        TemplateFaultCase{"http://h/%s/%s/%s",
                          TemplateFault{16, "%s", "has no sequence left to take"}},
        TemplateFaultCase{"http://h/%*s", TemplateFault{10, "%*s", "has no sequence left to take"}},
        TemplateFaultCase{"http://h/img%s%", TemplateFault{15, "%", "ends before its letter"}},
        TemplateFaultCase{"http://h/img%s%5", TemplateFault{15, "%5", "ends before its letter"}}));

} // namespace
} // namespace kestrawl
