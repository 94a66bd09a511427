/*
 * Tests the run plan's walks. ChooseNumericWalk maps two check boxes and a priority flag to a walk
 * kind. NumericWalk yields pairs of values from one or two inclusive integer ranges, read through
 * reader callbacks. ListWalk yields indexed, trimmed lines of a list. The ValueBoxes and UrlList
 * fixtures hand out lambdas that count every reading, so tests can change values between Next
 * calls and check both the items that follow and when each reader runs.
 */
#include "engine/run_plan.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace kestrawl {

// Lets gtest print items as pairs in failure messages; it sits in the item's namespace so gtest
// finds it by argument-dependent lookup.
void PrintTo(const PlanItem &item, std::ostream *os) {
  *os << "(" << item.value1 << "," << item.value2 << ")";
}

void PrintTo(const ListItem &item, std::ostream *os) {
  *os << "(" << item.index << ",'" << item.address << "')";
}

namespace {

// The four value boxes of the window, with a count of every reading, which tests change
// between items the way a user does while the run handles events.
struct ValueBoxes {
  // Aggregate order matters: ValueBoxes{a, b, c, d} fills these four fields in this order, and the
  // read counters start at zero.
  int32_t start1 = 0, finish1 = 0, start2 = 0, finish2 = 0;
  int reads1 = 0, reads2 = 0;

  SequenceReaders Sequence1() {
    // The comma operator counts the read, then returns the field's value at call time, so edits
    // made between Next calls are what the walk sees.
    return {[this] { return ++reads1, start1; }, [this] { return ++reads1, finish1; }};
  }
  SequenceReaders Sequence2() {
    return {[this] { return ++reads2, start2; }, [this] { return ++reads2, finish2; }};
  }
};

// Every item of a walk; a walk that runs on past the limit is a failure, not a hang.
std::vector<PlanItem> AllItems(NumericWalk &walk, size_t limit = 1000) {
  std::vector<PlanItem> items;
  while (const auto item = walk.Next()) {
    items.push_back(*item);
    // The check comes after the push, so with the default limit the 1001st item triggers the
    // failure.
    if (items.size() > limit) {
      ADD_FAILURE() << "the walk does not end";
      break;
    }
  }
  return items;
}

// One row of the choice table: the three check-box states and the walk kind they must give.
struct ChoiceCase {
  bool chk1, chk2, chk2HasPriority;
  NumericWalkKind kind;
};

void PrintTo(const ChoiceCase &c, std::ostream *os) {
  *os << "chk1 " << c.chk1 << ", chk2 " << c.chk2 << ", priority " << c.chk2HasPriority;
}

class ChooseNumericWalkCase : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseNumericWalkCase, FollowsTheCheckBoxes) {
  const ChoiceCase &c = GetParam();
  EXPECT_EQ(ChooseNumericWalk(c.chk1, c.chk2, c.chk2HasPriority), c.kind);
}

// With the second box checked, the priority flag picks the outer sequence whatever the first box
// says: true gives Sequence1Outer, false gives Sequence2Outer. With only the first box checked the
// kind is OneSequence, and with neither it is None.
INSTANTIATE_TEST_SUITE_P(
    CheckBoxes, ChooseNumericWalkCase,
    ::testing::Values(ChoiceCase{true, true, true, NumericWalkKind::Sequence1Outer},
                      ChoiceCase{false, true, true, NumericWalkKind::Sequence1Outer},
                      ChoiceCase{true, true, false, NumericWalkKind::Sequence2Outer},
                      ChoiceCase{false, true, false, NumericWalkKind::Sequence2Outer},
                      ChoiceCase{true, false, true, NumericWalkKind::OneSequence},
                      ChoiceCase{true, false, false, NumericWalkKind::OneSequence},
                      ChoiceCase{false, false, true, NumericWalkKind::None},
                      ChoiceCase{false, false, false, NumericWalkKind::None}));

// A walk kind, both ranges as inclusive start and finish, and the exact items expected, in order.
struct WalkCase {
  NumericWalkKind kind;
  int32_t start1, finish1, start2, finish2;
  std::vector<PlanItem> items;
};

void PrintTo(const WalkCase &c, std::ostream *os) {
  *os << "walk " << static_cast<int>(c.kind) << ", sequence 1 " << c.start1 << ".." << c.finish1
      << ", sequence 2 " << c.start2 << ".." << c.finish2;
}

class NumericWalkCase : public ::testing::TestWithParam<WalkCase> {};

TEST_P(NumericWalkCase, VisitsTheItemsInOrder) {
  const WalkCase &c = GetParam();
  ValueBoxes boxes{c.start1, c.finish1, c.start2, c.finish2};
  NumericWalk walk(c.kind, boxes.Sequence1(), boxes.Sequence2());
  EXPECT_EQ(AllItems(walk), c.items);
  EXPECT_FALSE(walk.Next()); // and it stays ended
}

constexpr int32_t kMax = INT32_MAX;
constexpr int32_t kMin = INT32_MIN;
using K = NumericWalkKind;

// In Sequence1Outer value1 changes slowest, and in Sequence2Outer value2 does. OneSequence gives 0
// as value2 and ignores sequence 2, so 9..9 still yields three items. A finish below its start
// makes a range empty, and an empty range on either side leaves no items.
INSTANTIATE_TEST_SUITE_P(
    Walks, NumericWalkCase,
    ::testing::Values(
        WalkCase{K::Sequence1Outer, 1, 2, 1, 3, {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}},
        WalkCase{K::Sequence2Outer, 1, 2, 1, 3, {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}}},
        WalkCase{K::Sequence2Outer, 3, 3, 5, 6, {{3, 5}, {3, 6}}},
        WalkCase{K::Sequence1Outer, -1, 0, 7, 7, {{-1, 7}, {0, 7}}},
        WalkCase{K::OneSequence, 1, 3, 9, 9, {{1, 0}, {2, 0}, {3, 0}}},
        WalkCase{K::OneSequence, 4, 4, 0, 0, {{4, 0}}}, WalkCase{K::OneSequence, 5, 2, 0, 0, {}},
        WalkCase{K::None, 1, 3, 1, 3, {}}, WalkCase{K::Sequence1Outer, 2, 1, 1, 3, {}},
        WalkCase{K::Sequence2Outer, 1, 3, 2, 1, {}}, WalkCase{K::Sequence1Outer, 1, 3, 5, 4, {}}));

// Ranges ending at INT32_MAX must stop after it rather than wrap, so kMax - 1..kMax yields exactly
// two items. kMax..kMin is empty like any reversed range.
INSTANTIATE_TEST_SUITE_P(
    LimitsOf32Bits, NumericWalkCase,
    ::testing::Values(
        WalkCase{K::OneSequence, kMax - 1, kMax, 0, 0, {{kMax - 1, 0}, {kMax, 0}}},
        WalkCase{K::OneSequence, kMax, kMax, 0, 0, {{kMax, 0}}},
        WalkCase{K::OneSequence, kMin, kMin + 1, 0, 0, {{kMin, 0}, {kMin + 1, 0}}},
        WalkCase{K::Sequence1Outer, kMax - 1, kMax, kMax, kMax, {{kMax - 1, kMax}, {kMax, kMax}}},
        WalkCase{K::Sequence2Outer, kMax, kMax, kMax - 1, kMax, {{kMax, kMax - 1}, {kMax, kMax}}},
        WalkCase{K::Sequence2Outer, kMin, kMin, kMin, kMin + 1, {{kMin, kMin}, {kMin, kMin + 1}}},
        WalkCase{K::Sequence1Outer, kMax, kMin, 1, 1, {}},
        WalkCase{K::Sequence1Outer, 1, 1, kMax, kMin, {}}));

// kMin..kMax holds 2^32 values, more than int32_t can count, yet it must read as non-empty. Only
// the first two items are checked, so the test stays short.
TEST(NumericWalk, TheWhole32BitRangeIsAValidRange) {
  for (const K kind : {K::OneSequence, K::Sequence1Outer, K::Sequence2Outer}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ValueBoxes boxes{kMin, kMax, kMin, kMax};
    NumericWalk walk(kind, boxes.Sequence1(), boxes.Sequence2());
    const auto first = walk.Next();
    const auto second = walk.Next();
    ASSERT_TRUE(first && second);
    if (kind == K::OneSequence) {
      EXPECT_EQ(*second, (PlanItem{kMin + 1, 0}));
    } else {
      EXPECT_EQ(*first, (PlanItem{kMin, kMin}));
      const PlanItem expected =
          kind == K::Sequence1Outer ? PlanItem{kMin, kMin + 1} : PlanItem{kMin + 1, kMin};
      EXPECT_EQ(*second, expected);
    }
  }
}

// Sequence1Outer reads sequence 1's start and finish once, in the constructor: reads1 is 2 and
// reads2 is 0 before any Next. Later edits to those boxes therefore leave the outer range at 1..2.
TEST(NumericWalk, ReadsTheOuterRangeOnlyWhenItBegins) {
  ValueBoxes boxes{1, 2, 1, 2};
  NumericWalk walk(K::Sequence1Outer, boxes.Sequence1(), boxes.Sequence2());
  EXPECT_EQ(boxes.reads1, 2);
  EXPECT_EQ(boxes.reads2, 0);
  ASSERT_EQ(walk.Next(), (PlanItem{1, 1}));
  boxes.start1 = -5;
  boxes.finish1 = 9;
  EXPECT_EQ(AllItems(walk), (std::vector<PlanItem>{{1, 2}, {2, 1}, {2, 2}}));
  EXPECT_EQ(boxes.reads1, 2);
}

// Here sequence 1 is the inner range, read with two reads as each outer step begins. The edit made
// after the first item takes effect only at outer value 2, giving (7,2) and (8,2) and 4 reads in
// all; the outer range is read just twice.
TEST(NumericWalk, ReadsTheInnerRangeAtEveryOuterStep) {
  ValueBoxes boxes{1, 2, 1, 2};
  NumericWalk walk(K::Sequence2Outer, boxes.Sequence1(), boxes.Sequence2());
  ASSERT_EQ(walk.Next(), (PlanItem{1, 1}));
  EXPECT_EQ(boxes.reads1, 2);
  // Changed during the first outer step: that step keeps the range it read.
  boxes.start1 = 7;
  boxes.finish1 = 8;
  ASSERT_EQ(walk.Next(), (PlanItem{2, 1}));
  EXPECT_EQ(AllItems(walk), (std::vector<PlanItem>{{7, 2}, {8, 2}}));
  EXPECT_EQ(boxes.reads1, 4);
  EXPECT_EQ(boxes.reads2, 2);
}

// The constructor reads only the start (reads1 is 1), and each Next reads the finish again: 1 + 3
// = 4 after three calls. Once Next has returned empty the walk reads nothing, so raising the
// finish to 10 does not revive it.
TEST(NumericWalk, ReadsTheOneSequenceFinishBeforeEveryItem) {
  ValueBoxes boxes{1, 1, 0, 0};
  NumericWalk walk(K::OneSequence, boxes.Sequence1(), {});
  EXPECT_EQ(boxes.reads1, 1);
  ASSERT_EQ(walk.Next(), (PlanItem{1, 0}));
  boxes.start1 = 50; // read once only
  boxes.finish1 = 3;
  ASSERT_EQ(walk.Next(), (PlanItem{2, 0}));
  boxes.finish1 = 2;
  EXPECT_FALSE(walk.Next());
  EXPECT_EQ(boxes.reads1, 4);
  boxes.finish1 = 10;
  EXPECT_FALSE(walk.Next());
  EXPECT_EQ(boxes.reads1, 4);
}

// Once the inner range reads empty, every later outer step would read it empty as well; the
// walk ends instead of stepping through two thousand million of them.
TEST(NumericWalk, AnInnerRangeEmptiedDuringTheRunEndsTheWalk) {
  ValueBoxes boxes{1, kMax, 1, 1};
  NumericWalk walk(K::Sequence1Outer, boxes.Sequence1(), boxes.Sequence2());
  ASSERT_EQ(walk.Next(), (PlanItem{1, 1}));
  boxes.finish2 = 0;
  EXPECT_FALSE(walk.Next());
  // Two reads of 1..1 come at the first item and two reads of 1..0 at outer step 2; no further
  // steps follow.
  EXPECT_EQ(boxes.reads2, 4);
}

// None needs neither reader and OneSequence does not need the second, so default-constructed
// readers are accepted where unused. twoSequences() reports false for both kinds.
TEST(NumericWalk, UnusedReadersMayBeEmpty) {
  NumericWalk none(K::None, {}, {});
  EXPECT_FALSE(none.Next());
  EXPECT_FALSE(none.twoSequences());

  ValueBoxes boxes{3, 4, 0, 0};
  NumericWalk one(K::OneSequence, boxes.Sequence1(), {});
  EXPECT_FALSE(one.twoSequences());
  EXPECT_EQ(AllItems(one), (std::vector<PlanItem>{{3, 0}, {4, 0}}));
}

// The URL list of the window, with a count of every reading of its line count.
struct UrlList {
  std::vector<std::string> lines;
  int countReads = 0;

  // The count reader is counted and returns the current line count. The text reader uses at(), so
  // an index past the current end throws std::out_of_range and fails the test.
  ListWalk Walk() {
    return ListWalk([this] { return ++countReads, static_cast<int32_t>(lines.size()); },
                    [this](int32_t index) { return lines.at(static_cast<size_t>(index)); });
  }
};

// This helper has no limit, unlike the numeric one: every list here is finite, and the line count
// read before each item ends the walk.
std::vector<ListItem> AllItems(ListWalk &walk) {
  std::vector<ListItem> items;
  while (const auto item = walk.Next()) items.push_back(*item);
  return items;
}

// Leading and trailing spaces, tabs and carriage returns are trimmed, and an all-blank line still
// yields an item with an empty address. The count is read five times, once per item and once for
// the Next that ends the walk.
TEST(ListWalk, GivesEveryLineTrimmedAndEmptyOnesWithoutAddress) {
  UrlList list{{"u1", "", "  \t ", " u2\r"}};
  ListWalk walk = list.Walk();
  EXPECT_EQ(AllItems(walk), (std::vector<ListItem>{{0, "u1"}, {1, ""}, {2, ""}, {3, "u2"}}));
  EXPECT_EQ(list.countReads, 5);
}

// Each Next reads the count afresh, so appended or edited lines are seen. Shrinking below the next
// index ends the walk, which then stays ended without reading the count again; hence 2 reads.
TEST(ListWalk, ReadsTheLineCountBeforeEveryItem) {
  UrlList list{{"a", "b"}};
  ListWalk walk = list.Walk();
  ASSERT_EQ(walk.Next(), (ListItem{0, "a"}));
  list.lines.push_back("c");
  list.lines[1] = "B";
  EXPECT_EQ(AllItems(walk), (std::vector<ListItem>{{1, "B"}, {2, "c"}}));

  UrlList shrinking{{"a", "b", "c"}};
  ListWalk shortened = shrinking.Walk();
  ASSERT_EQ(shortened.Next(), (ListItem{0, "a"}));
  shrinking.lines.resize(1);
  EXPECT_FALSE(shortened.Next());
  shrinking.lines = {"a", "b", "c"};
  EXPECT_FALSE(shortened.Next()); // an ended walk stays ended
  EXPECT_EQ(shrinking.countReads, 2);
}

// A count of zero or below yields nothing, and the text reader is never called.
TEST(ListWalk, AnEmptyListHasNoItems) {
  int textReads = 0;
  ListWalk empty([] { return 0; }, [&](int32_t) { return ++textReads, std::string("x"); });
  EXPECT_FALSE(empty.Next());
  ListWalk negative([] { return -3; }, [&](int32_t) { return ++textReads, std::string("x"); });
  EXPECT_FALSE(negative.Next());
  EXPECT_EQ(textReads, 0);
}

} // namespace
} // namespace kestrawl
