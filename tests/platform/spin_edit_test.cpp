/*
 * Tests SpinEdit, a spin box whose bounds of 0 and 0 mean the whole 32-bit range. Helpers reach
 * the inner QLineEdit to write and read text directly. The cases show how Value reads the text,
 * how SetValue and stepping clamp, when the arrows are on, which signals fire, and what Qt's
 * accessibility interface reports. Reading accepts a sign, a leading space and hexadecimal written
 * with $, 0x or x. Any other text gives the lower bound as set, and no bounds are applied.
 */
#include "platform/spin_edit.hpp"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace kestrawl {
namespace {

// The ends of the range that bounds of 0 and 0 stand for.
constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

// Lets the test ask which arrows are on.
class ArrowsSpinEdit : public SpinEdit {
public:
  using SpinEdit::stepEnabled;
};

// The tests take the first QLineEdit found among the box's children to be its text field.
QLineEdit *TextField(SpinEdit &spin) {
  return spin.findChild<QLineEdit *>();
}

// Writes into the field in one step, not keystroke by keystroke.
void SetText(SpinEdit &spin, const char *text) {
  TextField(spin)->setText(QString::fromUtf8(text));
}

std::string Text(SpinEdit &spin) {
  return TextField(spin)->text().toStdString();
}

// text is written into the field, min and max are passed to SetBounds, and value is what Value
// should return.
struct ReadCase {
  const char *text;
  int32_t min;
  int32_t max;
  int32_t value;
};

void PrintTo(const ReadCase &c, std::ostream *os) {
  *os << '"' << c.text << "\" in " << c.min << ".." << c.max;
}

class SpinEditValue : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SpinEditValue, IsTheTextReadOrTheLowerBound) {
  const ReadCase &c = GetParam();
  SpinEdit spin;
  spin.SetBounds(c.min, c.max);
  SetText(spin, c.text);
  EXPECT_EQ(spin.Value(), c.value);
}

// Examples: "$1F" and "x1f" both read as 31, "0x10" as 16. "12 " and "1.5" fail and fall back to
// the lower bound, as does "2147483648", one past the int32 maximum. With bounds 0 and 0 that
// fallback is 0, not INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    Texts, SpinEditValue,
    ::testing::Values(ReadCase{"abc", 0, 0, 0}, ReadCase{"abc", 1, 30, 1},
                      ReadCase{"", 5, 500000, 5}, ReadCase{" 12", 0, 0, 12},
                      ReadCase{"12 ", 1, 30, 1}, ReadCase{"$1F", 0, 0, 31},
                      ReadCase{"0x10", 0, 0, 16}, ReadCase{"x1f", 0, 0, 31},
                      ReadCase{"-5", 0, 0, -5}, ReadCase{"+7", 1, 30, 7},
                      ReadCase{"2147483647", 0, 0, kMax}, ReadCase{"-2147483648", 0, 0, kMin},
                      ReadCase{"2147483648", 0, 0, 0}, ReadCase{"2147483648", 1, 30, 1},
                      ReadCase{"1.5", 5, 500000, 5},
                      // Reading does not apply the bounds: a number typed past them stands.
                      ReadCase{"50", 1, 30, 50}, ReadCase{"0", 1, 30, 0}));

// min and max are passed to SetBounds, value to SetValue, and text is the field content expected
// afterwards.
struct SetCase {
  int32_t min;
  int32_t max;
  int32_t value;
  const char *text;
};

void PrintTo(const SetCase &c, std::ostream *os) {
  *os << c.value << " in " << c.min << ".." << c.max;
}

class SpinEditSetValue : public ::testing::TestWithParam<SetCase> {};

TEST_P(SpinEditSetValue, LimitsToTheBoundsUnlessTheyAreBothZero) {
  const SetCase &c = GetParam();
  SpinEdit spin;
  spin.SetBounds(c.min, c.max);
  spin.SetValue(c.value);
  EXPECT_EQ(Text(spin), c.text);
}

// With bounds 1..30, 0 becomes "1" and 31 becomes "30"; with 0..0, both int32 extremes are kept as
// given.
INSTANTIATE_TEST_SUITE_P(Values, SpinEditSetValue,
                         ::testing::Values(SetCase{0, 0, kMin, "-2147483648"},
                                           SetCase{0, 0, kMax, "2147483647"},
                                           SetCase{1, 30, 0, "1"}, SetCase{1, 30, 31, "30"},
                                           SetCase{1, 30, 15, "15"}, SetCase{5, 500000, -7, "5"},
                                           SetCase{5, 500000, 500001, "500000"}));

// text is read as the starting value, then stepBy(steps) runs and after is the expected text.
struct StepCase {
  int32_t min;
  int32_t max;
  const char *text;
  int steps;
  const char *after;
};

void PrintTo(const StepCase &c, std::ostream *os) {
  *os << '"' << c.text << "\" in " << c.min << ".." << c.max << " stepped by " << c.steps;
}

class SpinEditStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(SpinEditStep, StaysWithinTheBoundsAndTheRange) {
  const StepCase &c = GetParam();
  SpinEdit spin;
  spin.SetBounds(c.min, c.max);
  SetText(spin, c.text);
  spin.stepBy(c.steps);
  EXPECT_EQ(Text(spin), c.after);
}

// Stepping stops at the end instead of wrapping: "2147483640" plus 10 gives "2147483647". "abc" in
// 1..30 reads as 1, so one step up gives "2". "50", above 30, steps down to "30", not to "49".
INSTANTIATE_TEST_SUITE_P(
    Arrows, SpinEditStep,
    ::testing::Values(StepCase{0, 0, "0", 1, "1"}, StepCase{0, 0, "0", -1, "-1"},
                      StepCase{0, 0, "2147483647", 1, "2147483647"},
                      StepCase{0, 0, "-2147483648", -1, "-2147483648"},
                      StepCase{0, 0, "2147483640", 10, "2147483647"},
                      StepCase{1, 30, "30", 1, "30"}, StepCase{1, 30, "1", -1, "1"},
                      StepCase{1, 30, "abc", 1, "2"}, StepCase{1, 30, "50", -1, "30"}));

TEST(SpinEdit, ArrowsAreOffAtTheEndsOfTheRange) {
  // No bounds are set, so the ends checked first are the int32 limits; after SetBounds(1, 30), 30
  // is an end.
  ArrowsSpinEdit spin;
  SetText(spin, "2147483647");
  EXPECT_EQ(spin.stepEnabled(), QAbstractSpinBox::StepDownEnabled);
  SetText(spin, "-2147483648");
  EXPECT_EQ(spin.stepEnabled(), QAbstractSpinBox::StepUpEnabled);
  spin.SetBounds(1, 30);
  SetText(spin, "15");
  EXPECT_EQ(spin.stepEnabled(),
            QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
  SetText(spin, "30");
  EXPECT_EQ(spin.stepEnabled(), QAbstractSpinBox::StepDownEnabled);
}

TEST(SpinEdit, UpAndDownKeysStep) {
  SpinEdit spin;
  spin.SetBounds(1, 30);
  spin.SetValue(5);
  // The arrow keys go through the same stepping: 5 up gives 6, and two steps down give 4.
  QTest::keyClick(&spin, Qt::Key_Up);
  EXPECT_EQ(spin.Value(), 6);
  QTest::keyClick(&spin, Qt::Key_Down);
  QTest::keyClick(&spin, Qt::Key_Down);
  EXPECT_EQ(spin.Value(), 4);
}

TEST(SpinEdit, AcceptsAnyTypedTextAndSignalsEachChange) {
  SpinEdit spin;
  spin.SetBounds(1, 30);
  QSignalSpy changed(&spin, &SpinEdit::Changed);
  QSignalSpy clicked(&spin, &SpinEdit::Click);
  // Four changes follow: clearing the starting "0", the keys a and b, and SetValue(7). The text
  // "ab" is kept as typed while Value reads the lower bound 1. None of these emits Click.
  TextField(spin)->clear();
  QTest::keyClicks(TextField(spin), "ab");
  EXPECT_EQ(Text(spin), "ab");
  EXPECT_EQ(spin.Value(), 1);
  spin.SetValue(7);
  EXPECT_EQ(changed.count(), 4);
  EXPECT_EQ(clicked.count(), 0);
}

TEST(SpinEdit, SignalsAClickOnAPressInTheTextField) {
  SpinEdit spin;
  QSignalSpy clicked(&spin, &SpinEdit::Click);
  // Only a left button press in the field emits Click; the right-button click leaves the count at
  // 1.
  QTest::mouseClick(TextField(spin), Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  QTest::mouseClick(TextField(spin), Qt::RightButton);
  EXPECT_EQ(clicked.count(), 1);
}

TEST(SpinEdit, StartsAtZeroWithNoLimits) {
  SpinEdit spin;
  EXPECT_EQ(Text(spin), "0");
  // Bounds of 0 and 0 impose no limit, so INT32_MIN is kept.
  spin.SetValue(kMin);
  EXPECT_EQ(spin.Value(), kMin);
}

// What a screen reader reads and sets, through Qt's own accessibility interfaces.
struct AccessibleCase {
  const char *text;
  int32_t min;
  int32_t max;
  int32_t value; // as the box reads it
  int32_t lower; // the bounds in force
  int32_t upper;
};

void PrintTo(const AccessibleCase &c, std::ostream *os) {
  *os << "'" << c.text << "' in " << c.min << ".." << c.max;
}

class SpinEditAccessible : public ::testing::TestWithParam<AccessibleCase> {};

// The current value is what Value reads, and the bounds reported are those in force, so bounds of
// 0 and 0 show as INT32_MIN..INT32_MAX.
TEST_P(SpinEditAccessible, ReportsItsValueBoundsAndStep) {
  const AccessibleCase &c = GetParam();
  SpinEdit spin;
  spin.SetBounds(c.min, c.max);
  SetText(spin, c.text);
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&spin);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::SpinBox);
  QAccessibleValueInterface *value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue(), QVariant(c.value));
  EXPECT_EQ(value->minimumValue(), QVariant(c.lower));
  EXPECT_EQ(value->maximumValue(), QVariant(c.upper));
  EXPECT_EQ(value->minimumStepSize(), QVariant(1));
}

// With bounds 0 and 0, empty text reads as 0, the lower bound as set, while the lower bound
// reported is INT32_MIN.
INSTANTIATE_TEST_SUITE_P(Boxes, SpinEditAccessible,
                         ::testing::Values(AccessibleCase{"30", 5, 500000, 30, 5, 500000},
                                           AccessibleCase{"-7", 0, 0, -7, kMin, kMax},
                                           AccessibleCase{"2147483647", 0, 0, kMax, kMin, kMax},
                                           // Text that is no number reads as the lower bound.
                                           AccessibleCase{"abc", 1, 30, 1, 1, 30},
                                           AccessibleCase{"", 0, 0, 0, kMin, kMax}));

TEST(SpinEditAccessible, TakesAValueSetThroughItWithinTheBounds) {
  SpinEdit spin;
  spin.SetBounds(1, 30);
  QAccessibleValueInterface *value = QAccessible::queryAccessibleInterface(&spin)->valueInterface();
  ASSERT_NE(value, nullptr);
  // Values set this way are clamped like SetValue: 45 in 1..30 becomes 30. A double of 7.0 is
  // converted to 7.
  value->setCurrentValue(12);
  EXPECT_EQ(Text(spin), "12");
  // Assistive tools may send a number of another type.
  value->setCurrentValue(7.0);
  EXPECT_EQ(spin.Value(), 7);
  value->setCurrentValue(45);
  EXPECT_EQ(spin.Value(), 30);
  EXPECT_EQ(value->currentValue(), QVariant(30));
}

} // namespace
} // namespace kestrawl
