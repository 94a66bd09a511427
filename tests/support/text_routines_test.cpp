/*
 * Table-driven checks of the text routines. Each case struct holds the inputs and the expected
 * output, and its PrintTo overload names the row in failure messages. Each TEST_P runs the routine
 * once per row of its INSTANTIATE table. The rows pin down the edges: counts below zero and past
 * the end, empty and missing parts, ASCII-only case folding, non-overlapping replacement, and
 * which bytes count as blanks. One plain test switches LC_CTYPE to C.UTF-8 to check folding
 * outside ASCII, then switches it back.
 */
#include "support/text_routines.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>

namespace kestrawl {
namespace {

using Cut = std::string (*)(const std::string &, int32_t);

// The routine name is kept only for PrintTo, since the function pointer beside it would print as
// an address.
struct CutCase {
  const char *routine;
  Cut cut;
  std::string text;
  int32_t count;
  std::string result;
};

void PrintTo(const CutCase &c, std::ostream *os) {
  *os << c.routine << "('" << c.text << "', " << c.count << ")";
}

class CutText : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutText, KeepsTheRightPart) {
  const CutCase &c = GetParam();
  EXPECT_EQ(c.cut(c.text, c.count), c.result);
}

// For 'abc', DropLeft removes up to count leading characters, so 1 gives 'bc' and 5 gives ''.
// KeepLeft keeps up to count, so 0 gives '' and 5 gives 'abc'. A negative count drops nothing for
// DropLeft but keeps the whole text for KeepLeft.
INSTANTIATE_TEST_SUITE_P(DropLeftAndKeepLeft, CutText,
                         ::testing::Values(CutCase{"DropLeft", DropLeft, "abc", 0, "abc"},
                                           CutCase{"DropLeft", DropLeft, "abc", -1, "abc"},
                                           CutCase{"DropLeft", DropLeft, "abc", 1, "bc"},
                                           CutCase{"DropLeft", DropLeft, "abc", 3, ""},
                                           CutCase{"DropLeft", DropLeft, "abc", 5, ""},
                                           CutCase{"DropLeft", DropLeft, "", 1, ""},
                                           CutCase{"KeepLeft", KeepLeft, "abc", 0, ""},
                                           CutCase{"KeepLeft", KeepLeft, "abc", -1, "abc"},
                                           CutCase{"KeepLeft", KeepLeft, "abc", 2, "ab"},
                                           CutCase{"KeepLeft", KeepLeft, "abc", 3, "abc"},
                                           CutCase{"KeepLeft", KeepLeft, "abc", 5, "abc"},
                                           CutCase{"KeepLeft", KeepLeft, "", -1, ""}));

// The emptyIfMissing flag chooses between '' and the whole text when the part is not found, as the
// '---' rows show for both directions.
struct AroundCase {
  bool after; // TextAfter, else TextBefore
  std::string text;
  std::string part;
  bool emptyIfMissing;
  std::string result;
};

void PrintTo(const AroundCase &c, std::ostream *os) {
  *os << (c.after ? "TextAfter" : "TextBefore") << "('" << c.text << "', '" << c.part << "', "
      << c.emptyIfMissing << ")";
}

class TextAround : public ::testing::TestWithParam<AroundCase> {};

// Matching ignores ASCII case. For example, 'last: ' is found in 'Last: 0042', leaving '0042', and
// '%S' cuts 'image%s.jpg' before '%s', leaving 'image'.
TEST_P(TextAround, CutsAtTheFirstOccurrence) {
  const AroundCase &c = GetParam();
  const std::string result = c.after ? TextAfter(c.text, c.part, c.emptyIfMissing)
                                     : TextBefore(c.text, c.part, c.emptyIfMissing);
  EXPECT_EQ(result, c.result);
}

// An empty part counts as missing, and so does a part longer than the text. In 'a-b-c' only the
// first '-' cuts, giving 'b-c' after it and 'a' before it.
INSTANTIATE_TEST_SUITE_P(BeforeAndAfter, TextAround,
                         ::testing::Values(AroundCase{true, "Last: 0042", "last: ", false, "0042"},
                                           AroundCase{true, "---", "Last: ", false, "---"},
                                           AroundCase{true, "---", "Last: ", true, ""},
                                           AroundCase{true, "a-b-c", "-", true, "b-c"},
                                           AroundCase{true, "abc", "C", true, ""},
                                           AroundCase{true, "abc", "", false, "abc"},
                                           AroundCase{true, "abc", "", true, ""},
                                           AroundCase{true, "ab", "abc", false, "ab"},
                                           // Only ASCII letters fold: "é" and "É" differ.
                                           AroundCase{true, "x\xC3\x89y", "\xC3\xA9", true, ""},
                                           AroundCase{false, "image%s.jpg", "%S", false, "image"},
                                           AroundCase{false, "a-b-c", "-", false, "a"},
                                           AroundCase{false, "---", "Last: ", false, "---"},
                                           AroundCase{false, "---", "Last: ", true, ""},
                                           AroundCase{false, "abc", "A", true, ""}));

struct ReplaceCase {
  std::string text;
  std::string oldPart;
  std::string newPart;
  bool caseSensitive;
  std::string result;
};

void PrintTo(const ReplaceCase &c, std::ostream *os) {
  *os << "'" << c.text << "': '" << c.oldPart << "' -> '" << c.newPart << "'"
      << (c.caseSensitive ? " case-sensitive" : " any case");
}

class ReplaceTextCase : public ::testing::TestWithParam<ReplaceCase> {};

// A replacement is not searched again, so replacing '{~1}' with '{~1}{~1}' ends with two copies
// instead of looping.
TEST_P(ReplaceTextCase, ReplacesEveryOccurrenceOnce) {
  const ReplaceCase &c = GetParam();
  EXPECT_EQ(ReplaceText(c.text, c.oldPart, c.newPart, c.caseSensitive), c.result);
}

// Matches do not overlap. In 'aaa' the first 'aa' is replaced and the last 'a' stays, giving 'ba'.
// An empty old part changes nothing. Without case sensitivity, 'ab' also matches 'aB', turning
// 'aBab' into 'xx'.
INSTANTIATE_TEST_SUITE_P(
    Replacements, ReplaceTextCase,
    ::testing::Values(
        ReplaceCase{"aBab", "ab", "x", true, "aBx"}, ReplaceCase{"aBab", "ab", "x", false, "xx"},
        ReplaceCase{"{~1}", "{~1}", "{~1}{~1}", true, "{~1}{~1}"},
        ReplaceCase{"{~1}", "{~1}", "{~1}{~1}", false, "{~1}{~1}"},
        ReplaceCase{"abc", "", "x", true, "abc"}, ReplaceCase{"abc", "", "x", false, "abc"},
        ReplaceCase{"aaa", "aa", "b", true, "ba"}, ReplaceCase{"aaa", "AA", "b", false, "ba"},
        ReplaceCase{"a-b-c", "-", "", true, "abc"},
        ReplaceCase{"XyZxyz", "Y", "-", false, "X-Zx-z"}, ReplaceCase{"", "a", "b", false, ""},
        // Bytes that are no UTF-8 character match only themselves.
        ReplaceCase{"a\xFF"
                    "b\xFE",
                    "\xFF"
                    "B",
                    "x", false, "ax\xFE"}));

// Without the exact flag, letters fold as the current locale upper-cases them; the program
// runs in the user's locale, which is a UTF-8 one on any current desktop.
TEST(ReplaceText, FoldsAccentedLettersThroughAUtf8Locale) {
  // The current name is copied into a std::string before switching, because the pointer setlocale
  // returns may be overwritten by the next call.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  // The folding under test depends on this locale, so a host without C.UTF-8 skips the test
  // instead of failing it.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::string cafe = "caf\xC3\xA9 CAF\xC3\x89";
  const std::string folded = ReplaceText(cafe, "\xC3\xA9", "e", false);
  const std::string exact = ReplaceText(cafe, "\xC3\xA9", "e", true);
  // Both calls run under C.UTF-8 and the locale is restored before any check, so later tests in
  // the process see the previous locale.
  std::setlocale(LC_CTYPE, saved.c_str());
  // Folded, the pattern also matches the two-byte letter of the second word, so both words end in
  // 'e'. Exact, the second word keeps its two bytes.
  EXPECT_EQ(folded, "cafe CAFe");
  EXPECT_EQ(exact, "cafe CAF\xC3\x89");
}

struct SearchCase {
  std::string part;
  std::string text;
  bool contains;
  int32_t count;
};

void PrintTo(const SearchCase &c, std::ostream *os) {
  *os << "'" << c.part << "' in '" << c.text << "'";
}

class SearchText : public ::testing::TestWithParam<SearchCase> {};

// The part comes first and the text second, the reverse of the argument order of TextAfter and
// TextBefore.
TEST_P(SearchText, FindsAndCountsIgnoringAsciiCase) {
  const SearchCase &c = GetParam();
  EXPECT_EQ(ContainsText(c.part, c.text), c.contains);
  EXPECT_EQ(CountText(c.part, c.text), c.count);
}

// Unlike ReplaceText, counting includes overlapping matches: 'aa' occurs 3 times in 'aaaa', at 0,
// 1 and 2. An empty part is never found, and the last row keeps two different two-byte letters
// apart.
INSTANTIATE_TEST_SUITE_P(
    ContainsAndCount, SearchText,
    ::testing::Values(SearchCase{"%S", "image%s.jpg", true, 1}, SearchCase{"%s", "a%sb%s", true, 2},
                      SearchCase{"aa", "aaaa", true, 3}, SearchCase{"AB", "abAbaB", true, 3},
                      SearchCase{"", "abc", false, 0}, SearchCase{"a", "", false, 0},
                      SearchCase{"{~1}", "x{~2}", false, 0}, SearchCase{"abc", "ab", false, 0},
                      SearchCase{"\xC3\xA9", "\xC3\x89", false, 0}));

struct TrimCase {
  std::string text;
  std::string set;
  bool fromLeft;
  bool fromRight;
  std::string result;
};

void PrintTo(const TrimCase &c, std::ostream *os) {
  *os << "'" << c.text << "' of '" << c.set << "', left " << c.fromLeft << ", right "
      << c.fromRight;
}

class TrimCharSetCase : public ::testing::TestWithParam<TrimCase> {};

// Whenever the right end is trimmed, the row is also run through the shortcut routine, so
// TrimCharSetBoth and TrimCharSetRight must agree with TrimCharSet.
TEST_P(TrimCharSetCase, TrimsOnlyTheAskedEnds) {
  const TrimCase &c = GetParam();
  const CharSet set = MakeCharSet(c.set);
  EXPECT_EQ(TrimCharSet(c.text, set, c.fromLeft, c.fromRight), c.result);
  if (c.fromRight) {
    EXPECT_EQ(c.fromLeft ? TrimCharSetBoth(c.text, set) : TrimCharSetRight(c.text, set), c.result);
  }
}

// Trimming stops at the first byte outside the set, so 'xyaxbyx' with 'xy' keeps the inner 'x' of
// 'axb'. A text made only of set bytes becomes '', an empty set removes nothing, and the byte 0xFF
// works as a set member.
INSTANTIATE_TEST_SUITE_P(Sets, TrimCharSetCase,
                         ::testing::Values(TrimCase{"xyaxbyx", "xy", true, true, "axb"},
                                           TrimCase{"xyaxbyx", "xy", true, false, "axbyx"},
                                           TrimCase{"xyaxbyx", "xy", false, true, "xyaxb"},
                                           TrimCase{"xyaxbyx", "xy", false, false, "xyaxbyx"},
                                           TrimCase{"xyyx", "xy", true, true, ""},
                                           TrimCase{"xyyx", "xy", false, true, ""},
                                           TrimCase{"  a  ", " ", false, true, "  a"},
                                           TrimCase{"", " ", true, true, ""},
                                           TrimCase{"\xFF"
                                                    "a\xFF",
                                                    "\xFF", true, true, "a"},
                                           TrimCase{"abc", "", true, true, "abc"}));

struct TrimTextCase {
  std::string text;
  std::string result;
};

void PrintTo(const TrimTextCase &c, std::ostream *os) {
  *os << "'" << c.text << "'";
}

class TrimTextTable : public ::testing::TestWithParam<TrimTextCase> {};

TEST_P(TrimTextTable, RemovesBlanksAtBothEnds) {
  EXPECT_EQ(TrimText(GetParam().text), GetParam().result);
}

// The second row passes an explicit length of 5 so that the leading NUL byte stays in the text.
// Bytes 0 through 32 are removed, but DEL and 0xA0 are kept.
INSTANTIATE_TEST_SUITE_P(
    Blanks, TrimTextTable,
    ::testing::Values(TrimTextCase{"\t a b\r\n", "a b"},
                      TrimTextCase{std::string("\0\x01x\x1F ", 5), "x"},
                      TrimTextCase{" \t\r\n", ""}, TrimTextCase{"", ""},
                      // Only codes 0 to 32 are blanks: "!", DEL and high bytes stay.
                      TrimTextCase{"!x!", "!x!"}, TrimTextCase{"\x7Fx\xA0", "\x7Fx\xA0"}));

// Only the empty text takes the default. A single space is returned untouched, not trimmed.
TEST(DefaultIfEmpty, TakesTheDefaultOnlyForAnEmptyText) {
  EXPECT_EQ(DefaultIfEmpty("", "File_"), "File_");
  EXPECT_EQ(DefaultIfEmpty(" ", "File_"), " ");
  EXPECT_EQ(DefaultIfEmpty("x", "File_"), "x");
}

} // namespace
} // namespace kestrawl
